#pragma once
// An uploaded file made a document: its bytes decoded and checked, its type decided, and the
// document read in a parse child after waiting in line for one.

#include "documents/imported_document.h"
#include "documents/parse_queue.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace tavro::server {

struct UploadLimits {
    std::size_t maxBytes = 64u * 1024 * 1024; ///< decoded file size; larger files are refused
    /// Wall time of one document's reading, PDF or text; the reading child is killed after it.
    std::chrono::milliseconds timeLimit{60'000};
    std::size_t memoryBytes = std::size_t(1) << 30; ///< address space of the reading child
    std::filesystem::path parseProgram;             ///< empty: tavro-parse beside the server
    /// Where uploads wait for a reading child. Copies of these limits share it, so all the
    /// uploads of one server wait in one line.
    std::shared_ptr<ParseQueue> queue = std::make_shared<ParseQueue>(ParseQueue::defaultParallel(), 16);
};

struct UploadedDocument {
    DocumentKind kind;
    ImportedDocument document; ///< titled after the file name when the file names no title
};

/// Reads the file `fileName`, declared as `mimeType` (any case, may be empty) and carried as
/// `base64Data`. The bytes decide the type over the declaration and the name. The document is
/// read in a sandboxed child process (parse_child.h), after waiting in line for one; the calling
/// thread blocks meanwhile.
/// Throws ImportError: busy (the line is full), tooLarge, badEncoding (not Base64), empty,
/// unsupportedType (neither PDF, EPUB nor text) or unreadable.
UploadedDocument readUpload(const std::string &fileName, std::string_view mimeType, std::string_view base64Data,
                            const UploadLimits &limits);

/// The page texts in one, a blank line between pages.
std::string fullText(const ImportedDocument &document);

} // namespace tavro::server
