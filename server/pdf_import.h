#pragma once

#include "imported_document.h"

#include <chrono>
#include <string>

namespace tavro::server {

/// Reads a PDF with poppler: one shaped text per page, the document info, and the first page
/// rendered as a PNG about 600 pixels high. Throws HttpError 422 for encrypted, damaged and
/// image-only files and when the work takes longer than `timeLimit` (the stray parse is left to
/// finish on its own thread; at most a few may run at once, beyond that 503).
ImportedDocument importPdf(std::string bytes, std::chrono::milliseconds timeLimit);

/// The same work without the time limit, on the calling thread.
ImportedDocument extractPdf(const std::string &bytes);

/// True when the bytes start like a PDF file ("%PDF-" within the first kilobyte).
bool looksLikePdf(const std::string &bytes);

} // namespace tavro::server
