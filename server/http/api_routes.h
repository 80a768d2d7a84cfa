#pragma once

#include "http/router.h"
#include "documents/document_upload.h"
#include "language/translator.h"
#include "storage/storage.h"

#include <vector>

namespace tavro::server {

/// Every route the server answers, one entry each: method, path, body limit, handler. Every
/// handler answers JSON, its failures as {"error": "..."} (error_replies.h). `translatorCallsOut`:
/// the translator asks another server (so its routes may take seconds).
std::vector<Route> apiRoutes(Storage &storage, Translator &translator, const UploadLimits &limits,
                             bool translatorCallsOut);

/// The upload route (document_routes.cpp). Its handler throws; apiRoutes() guards it.
std::vector<Route> documentRoutes(const UploadLimits &limits);

} // namespace tavro::server
