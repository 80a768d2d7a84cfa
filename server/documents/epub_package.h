#pragma once
// An EPUB's package as the import needs it: where the package document is (META-INF/container.xml),
// its metadata, its reading order and the documents that name its cover and table of contents.
// EPUB 2 and EPUB 3 differ in where the cover and the table of contents are named; both are read.

#include "documents/epub_archive.h"

#include <string>
#include <vector>

namespace tavro::server {

struct EpubPackage {
    std::string title;
    std::vector<std::string> authors;
    std::string language;    ///< as the package states it ("de", "en-GB"); empty when it does not
    bool rightToLeft = false; ///< the spine's page progression
    std::vector<std::string> spine; ///< entry names of the content documents, in reading order
    std::string coverEntry;  ///< the cover image's entry; empty when none is named
    std::string navEntry;    ///< EPUB 3 navigation document; empty when none
    std::string ncxEntry;    ///< EPUB 2 NCX; empty when none
};

/// Reads the container and the package document, and checks that every document of the spine is
/// in the archive. Throws ImportError (unreadable): a missing or malformed container or package,
/// an empty spine, a spine naming an item the manifest lacks or a file the archive lacks, a link
/// out of the book; and with protectedBookMessage when content other than fonts is encrypted.
EpubPackage readEpubPackage(EpubArchive &archive);

} // namespace tavro::server
