#pragma once

#include "documents/imported_document.h"

#include <string_view>

namespace tavro::server {

/// Reads an EPUB 2 or EPUB 3 book held in memory: the content documents in the spine's order as
/// paragraphs, cut into pages as plain text is; title, authors and language from the package;
/// the cover image drawn as a cover. Nothing is written to disk.
/// Throws ImportError (unreadable): not a ZIP, a broken container or package, a missing chapter,
/// a link out of the book, hostile XML, an archive that unpacks past its limits (epub_archive.h),
/// no text at all; with protectedBookMessage when its content is encrypted. Runs in the parse
/// child (parse_child.h), which bounds its time and memory.
ImportedDocument importEpub(std::string_view bytes);

/// True when the bytes are a ZIP archive whose first entry says it is an EPUB, as the format
/// requires ("mimetype", stored, "application/epub+zip").
bool looksLikeEpub(std::string_view bytes);

} // namespace tavro::server
