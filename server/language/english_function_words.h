#pragma once
// Short learner's definitions of the English words a general dictionary leaves out or answers
// with something else: articles, pronouns, prepositions, conjunctions, auxiliaries, contractions
// and the older forms of Shakespeare's English.

#include <optional>
#include <string_view>

namespace tavro::server {

/// The definition of a function word, "part of speech: meaning", for the lower-cased `word`
/// (a typographic apostrophe counts as "'"); nothing for any other word. WordNet knows "he" only
/// as helium and "us" as the United States: these words are answered from here, before it.
std::optional<std::string_view> functionWordSense(std::string_view word);

} // namespace tavro::server
