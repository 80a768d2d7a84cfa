#pragma once

#include "json_request.h"

#include <chrono>
#include <cstddef>

namespace tavro::server {

struct UploadLimits {
    std::size_t maxBytes = 64u * 1024 * 1024; ///< decoded file size; larger uploads get 413
    std::chrono::milliseconds pdfTimeLimit{60'000};
};

/// Turns an upload request ({"fileName", "mimeType", "base64Data"}) into the document reply.
/// Throws HttpError for bad input (400), too large files (413), unsupported types (415) and
/// unreadable documents (422).
Json handleUpload(const Json &request, const UploadLimits &limits);

} // namespace tavro::server
