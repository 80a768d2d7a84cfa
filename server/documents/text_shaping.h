#pragma once
// Turning extracted text into what the reader expects: paragraphs of joined lines separated by a
// blank line, without line-break hyphens, ligature characters, running headers or page numbers.

#include <string>
#include <string_view>
#include <vector>

namespace tavro::server {

/// One line of a PDF page with its box in points (y grows downwards).
struct TextLine {
    std::string text;
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
};

using PageLines = std::vector<TextLine>;

/// Replaces U+FB00..U+FB06 with their letters (ﬁ -> fi) and drops soft hyphens inside lines.
std::string expandLigatures(std::string_view text);

/// Joins the lines of one paragraph with spaces; a hyphen at a line end goes away when it only
/// broke a word (a letter before it, a lower-case letter after it), and is kept, without a space,
/// before an upper-case letter ("Ost-" + "West" stays "Ost-West").
std::string joinParagraphLines(const std::vector<std::string> &lines);

/// True for a line that is only a page number ("12", "- 12 -", "Page 12", "xii", "12 / 40").
bool isBarePageNumber(std::string_view line);

/// Removes running headers and footers (lines at the top or bottom edge that repeat, digits
/// aside, on several pages) and bare page numbers at the edges. Works in place.
void dropRunningLines(std::vector<PageLines> &pages);

/// Groups each page's lines into paragraphs (vertical gaps, first-line indents, short closing
/// lines) and returns one text per page, paragraphs separated by a blank line.
std::vector<std::string> shapePdfPages(std::vector<PageLines> pages);

/// Paragraphs of a plain text with normalised line ends: blank-line separated, lines joined.
std::vector<std::string> plainTextParagraphs(std::string_view text);

/// The page size of books whose text flows (plain text, EPUB), in code points.
inline constexpr std::size_t minPageChars = 1500;
inline constexpr std::size_t maxPageChars = 2500;

/// Packs paragraphs into pages of about `minChars`..`maxChars` code points, cutting between
/// paragraphs; a paragraph longer than `maxChars` is cut at sentence ends, else at spaces.
std::vector<std::string> paginate(const std::vector<std::string> &paragraphs, std::size_t minChars,
                                  std::size_t maxChars);

} // namespace tavro::server
