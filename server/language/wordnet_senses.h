#pragma once
// The entries of WordNet in dictd form (Debian's dict-wn): definitions in English, not
// translations, grouped by part of speech and numbered ("n 1: a member of the genus Canis ...").

#include <string>
#include <string_view>
#include <vector>

namespace tavro::server {

/// Whether a dictd entry is WordNet's: its first sense line starts with a part of speech and a
/// sense number or colon ("n 1:", "adj :").
bool isWordNetEntry(std::string_view entry);

/// The first senses of a WordNet entry as a learner reads them: "noun: a member of the genus
/// Canis ...", at most two of each part of speech and `maxSenses` in all, without the examples,
/// the synonym lists and the cross-references, each cut at `maxChars` characters.
std::vector<std::string> wordNetSenses(std::string_view entry, std::size_t maxSenses, std::size_t maxChars);

} // namespace tavro::server
