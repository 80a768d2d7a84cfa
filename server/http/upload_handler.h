#pragma once

#include "documents/parse_queue.h"
#include "http/json_request.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>

namespace tavro::server {

struct UploadLimits {
    std::size_t maxBytes = 64u * 1024 * 1024; ///< decoded file size; larger uploads get 413
    /// Wall time of one document's reading, PDF or text; the reading child is killed after it.
    std::chrono::milliseconds timeLimit{60'000};
    std::size_t memoryBytes = std::size_t(1) << 30; ///< address space of the reading child
    std::filesystem::path parseProgram;             ///< empty: tavro-parse beside the server
    /// Where uploads wait for a reading child. Copies of these limits share it, so all the
    /// uploads of one server wait in one line.
    std::shared_ptr<ParseQueue> queue = std::make_shared<ParseQueue>(ParseQueue::defaultParallel(), 16);
};

/// Turns an upload request ({"fileName", "mimeType", "base64Data"}) into the document reply. The
/// document is read in a sandboxed child process (parse_child.h), after waiting in line for one.
/// Throws HttpError for bad input (400), too large files (413), unsupported types (415),
/// unreadable documents (422) and a full line of waiting uploads (503).
Json handleUpload(const Json &request, const UploadLimits &limits);

} // namespace tavro::server
