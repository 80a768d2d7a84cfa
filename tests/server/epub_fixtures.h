#pragma once
// EPUB books made in the test: a ZIP written with libzip in memory, and the files of a valid
// EPUB 2 or EPUB 3 book that a test can then take from, add to or spoil.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavro::server::test {

struct ZipEntry {
    std::string name;
    std::string content;
    bool compressed = true; ///< deflated; false stores it (as the "mimetype" entry must be)
};

/// A ZIP archive of `entries`, in their order.
std::string makeZip(const std::vector<ZipEntry> &entries);

struct EpubChapter {
    std::string path;  ///< relative to the package document ("text/one.xhtml")
    std::string title; ///< the document's <title>, and its entry in the table of contents
    std::string body;  ///< the inside of <body>, as XHTML
    /// Further entries of the table of contents inside this document: (title, element id).
    std::vector<std::pair<std::string, std::string>> sections;
};

struct EpubRecipe {
    enum class Cover { none, manifestProperty, metaName };
    int version = 3;                   ///< 2: an NCX and XHTML 1.1; 3: a navigation document
    std::string packagePath = "OEBPS/content.opf";
    std::string title = "Der Sandmann";
    std::vector<std::string> authors{"E. T. A. Hoffmann"};
    std::string language = "de";
    std::vector<EpubChapter> chapters;
    Cover cover = Cover::none;        ///< EPUB 3 "cover-image" property or EPUB 2 <meta name="cover">
    std::string coverImage;           ///< its bytes (coverPng or coverJpeg) and path beside the package
    std::string coverPath = "images/cover.png";
    bool rightToLeft = false;         ///< the spine's page progression (EPUB 3)
};

/// The files of the book: mimetype, container, package, table of contents, chapters, cover.
std::vector<ZipEntry> epubEntries(const EpubRecipe &recipe);
std::string makeEpub(const EpubRecipe &recipe);

/// A whole content document around `body`, as the recipe's version writes it.
std::string xhtmlDocument(int version, const std::string &title, const std::string &body);

/// Pictures of `width` x `height`, a dark frame on a light ground.
std::string coverPng(int width, int height);
std::string coverJpeg(int width, int height);

/// The PNG's size from its header; {0, 0} when it is no PNG.
std::pair<int, int> pngSize(const std::string &png);

/// Runs Debian's epubcheck on the books, all at once (each run starts a Java machine of its own).
/// Returns its complaints, empty when it found none; nothing when epubcheck is not installed.
std::optional<std::string> epubcheckComplaints(const std::vector<std::string> &books);

} // namespace tavro::server::test
