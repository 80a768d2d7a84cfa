#pragma once
// PDF files made in the test: real ones written with cairo's PDF surface, and hand-built ones for
// what cairo cannot write (encryption, hostile files).

#include <string>
#include <vector>

namespace tavro::server::test {

/// One page: lines of body text, each drawn at its own baseline; an empty line leaves a gap of
/// one line, as between paragraphs.
using PageText = std::vector<std::string>;

struct PdfSpec {
    std::vector<PageText> pages;
    std::string runningHeader; ///< drawn at the top of every page when set
    bool pageNumbers = true;   ///< a bare number at the bottom of every page
    std::string title;
    std::string author;
    std::string creator;
};

/// A text PDF written by cairo.
std::string makeTextPdf(const PdfSpec &pdf);
/// A two-page PDF of filled shapes only: no text layer.
std::string makeImageOnlyPdf();
/// A one-page PDF encrypted with a user password that is not empty, so it cannot be opened.
std::string makeEncryptedPdf();

/// Small files that cost a reader much: one page with a line of text, and
enum class HostilePdf {
    hugeMediaBox,   ///< a page 1,000,000 points wide
    compressedBomb, ///< a content stream compressed twice that inflates to 512 MiB
    hugeImage,      ///< a 20,000 x 20,000 RGB image drawn on the page
};
std::string makeHostilePdf(HostilePdf kind);

} // namespace tavro::server::test
