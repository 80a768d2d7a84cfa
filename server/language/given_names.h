#pragma once
// The first names of one book language, as a list of given names by language records them, so
// that a capitalised word no dictionary knows ("Gregor") can be answered as a man's or a woman's
// name in the learner's own language.
//
// File "<code>.names" in the language-data directory, written by the build from the name lists
// (scripts/fetch-language-data.sh): UTF-8 text, one name a line, "<lower-case name>\t<kind>\n",
// kind "m" (a man's name), "f" (a woman's name) or "b" (both), the names strictly increasing in
// byte order so that a lookup is a binary search.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::server {

enum class NameKind { Male, Female, Both };

/// A listed name and how the learner's language describes it: {"Gregor", "a man's name"}.
struct NameAnswer {
    std::string name;        ///< as the book writes it, without a genitive ending
    std::string description;
};

/// One language's list, read whole at construction (a few hundred KiB); lookups are thread-safe.
class GivenNames {
public:
    /// Reads and checks `file`; throws std::runtime_error naming the fault when it is missing,
    /// holds a line of another shape or is out of order.
    explicit GivenNames(const std::filesystem::path &file);

    /// The kind of the lower-case `name`, or nothing when the list lacks it.
    std::optional<NameKind> kindOf(std::string_view name) const;
    /// The capitalised `word` of a book in `languageCode` as a listed name: itself or, in German,
    /// its genitive ("Gregors", "Gregor's"), described in `ownLanguage` (ISO 639-3). Nothing for
    /// a lower-case word, an unlisted one, or an own language without the phrase.
    std::optional<NameAnswer> nameIn(const std::string &word, std::string_view languageCode,
                                     std::string_view ownLanguage) const;

private:
    std::string_view nameAt(std::size_t i) const;

    std::string m_text;
    std::vector<std::uint32_t> m_lineStarts;
};

} // namespace tavro::server
