#pragma once
// Italian imperatives with their pronouns written on ("guardami", "prendilo", "dimmi", "diteglielo"):
// the verbs such a word is the imperative of. A word ending in a pronoun is often no imperative at
// all ("amici" is not "ami" + "ci", though "ami" is a form of amare), so a guess counts only when the
// verb's own table has the rest of the word in a place an imperative takes.

#include "language/verb_index.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::server {

/// The verbs of `verbs` whose imperative the lower-case `word` is, with pronouns attached; the
/// most likely first, empty when it is none (or `code` is not "ita").
std::vector<IndexedVerb> imperativeVerbsOf(const VerbIndex &verbs, std::string_view word, std::string_view code);

/// The meaning of an Italian preposition joined with the article ("alla" -> "to the, at the (a + la)",
/// "dell" -> "of the (di + l')"), which dictionaries list under other senses ("alla" as in "alla
/// fine"); nothing for another word or language.
std::optional<std::string> joinedPrepositionMeaning(std::string_view word, std::string_view code);

} // namespace tavro::server
