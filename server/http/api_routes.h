#pragma once

#include "http/router.h"
#include "http/upload_handler.h"
#include "language/translator.h"
#include "storage/storage.h"

#include <vector>

namespace tavro::server {

/// Every route the server answers, one entry each: method, path, body limit, handler. Every
/// handler answers JSON, errors as {"error": "..."}. `translatorCallsOut`: the translator asks
/// another server (so its routes may take seconds).
std::vector<Route> apiRoutes(Storage &storage, Translator &translator, const UploadLimits &limits,
                             bool translatorCallsOut);

} // namespace tavro::server
