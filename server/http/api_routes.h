#pragma once
// The route table: each area's routes, from its own handler file, in one list.

#include "documents/document_upload.h"
#include "http/router.h"
#include "language/translator.h"
#include "storage/storage.h"

#include <vector>

namespace tavro::server {

/// Every route the server answers, one entry each: method, path, body limit, handler. Every
/// handler answers JSON, its failures as {"error": "..."} (error_replies.h). `translatorCallsOut`:
/// the translator asks another server (so its routes may take seconds).
std::vector<Route> apiRoutes(Storage &storage, Translator &translator, const UploadLimits &limits,
                             bool translatorCallsOut);

/// The areas' routes (vocab_routes.cpp, progress_routes.cpp, document_routes.cpp,
/// translate_routes.cpp). Their handlers throw; apiRoutes() guards them.
std::vector<Route> vocabRoutes(Storage &storage);
std::vector<Route> progressRoutes(Storage &storage);
std::vector<Route> documentRoutes(const UploadLimits &limits);
std::vector<Route> translateRoutes(Translator &translator, bool callsOut);

} // namespace tavro::server
