#include "documents/epub_import.h"

#include "documents/cover_image.h"
#include "documents/epub_archive.h"
#include "documents/epub_package.h"
#include "documents/epub_xml.h"
#include "documents/text_shaping.h"
#include "documents/xhtml_text.h"

#include <iterator>
#include <string>
#include <vector>

namespace tavro::server {

namespace {

std::string joined(const std::vector<std::string> &names)
{
    std::string text;
    for (const std::string &name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

std::vector<std::string> spineParagraphs(EpubArchive &archive, const EpubPackage &package)
{
    std::vector<std::string> paragraphs;
    for (const std::string &entry : package.spine) {
        const std::optional<std::string> bytes = archive.read(entry);
        if (!bytes)
            throw ImportError(ImportError::Kind::unreadable, "The EPUB file is damaged and cannot be read: a chapter it lists (" + entry + ") is missing.");
        const XmlDocument document(*bytes, "one of its chapters (" + entry + ")");
        XhtmlText text = xhtmlText(document.root());
        paragraphs.insert(paragraphs.end(), std::make_move_iterator(text.paragraphs.begin()),
                          std::make_move_iterator(text.paragraphs.end()));
    }
    return paragraphs;
}

std::optional<std::string> cover(EpubArchive &archive, const EpubPackage &package)
{
    if (package.coverEntry.empty())
        return std::nullopt;
    try {
        if (const std::optional<std::string> image = archive.read(package.coverEntry))
            return coverFromImage(*image);
    } catch (const ImportError &) {
        // A cover past the limits is left out, as a damaged one is: the book still reads.
    }
    return std::nullopt;
}

} // namespace

bool looksLikeEpub(std::string_view bytes)
{
    // A local file header is 30 bytes, then the name "mimetype", then the stored content.
    return bytes.starts_with("PK\x03\x04") && bytes.size() >= 58 && bytes.substr(30, 28) == "mimetypeapplication/epub+zip";
}

ImportedDocument importEpub(std::string_view bytes)
{
    EpubArchive archive(bytes);
    const EpubPackage package = readEpubPackage(archive);
    ImportedDocument document;
    document.pageTexts = paginate(spineParagraphs(archive, package), minPageChars, maxPageChars);
    if (document.pageTexts.empty())
        throw ImportError(ImportError::Kind::unreadable, "This book holds no text to read.");
    document.title = package.title;
    document.author = joined(package.authors);
    document.language = package.language;
    document.rightToLeft = package.rightToLeft;
    document.coverPng = cover(archive, package);
    return document;
}

} // namespace tavro::server
