#pragma once

#include "documents/imported_document.h"

#include <string_view>

namespace tavro::server {

/// Reads a PDF with poppler: one shaped text per page, the document info, and the first page
/// rendered as a PNG about 600 pixels high (and at most 1,200 wide). Throws ImportError (unreadable)
/// for encrypted, damaged and image-only files. Runs in the parse child (parse_child.h), which
/// bounds its time and memory.
ImportedDocument extractPdf(std::string_view bytes);

/// True when the bytes start like a PDF file ("%PDF-" within the first kilobyte).
bool looksLikePdf(std::string_view bytes);

} // namespace tavro::server
