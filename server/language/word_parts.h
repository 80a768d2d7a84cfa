#pragma once
// Reads a word that no dictionary lists as parts that it does list: a German compound
// ("Fensterscheibe" -> "fenster" + "scheibe", "Arbeitszimmer" -> "arbeit" + "zimmer" across the
// linking "s") or a hyphenated word ("trois-mâts" -> "trois" + "mâts").

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::server {

/// Whether `form` has a dictionary entry. `last` is true for the final part, which may be
/// inflected ("herren"); earlier parts of a compound must be entries as they stand.
using KnownPart = std::function<bool(const std::string &form, bool last)>;

/// The lower-case parts of `word` for the language `code`, each accepted by `known`, as the forms
/// `known` accepted (a linking element dropped); empty when the word cannot be read so. A
/// hyphenated word splits at its hyphens in every language; a capitalised German word (a noun)
/// also splits into up to three parts of at least three letters, the longest first part first.
std::vector<std::string> knownParts(std::string_view word, std::string_view code, const KnownPart &known);

} // namespace tavro::server
