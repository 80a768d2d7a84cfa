#pragma once

#include "storage.h"
#include "translation_provider.h"
#include "upload_handler.h"

#include <httplib.h>

#include <string>
#include <vector>

namespace tavro::server {

/// One route: a path pattern (ECMAScript regex, whole path) and the methods it answers.
struct RouteSpec {
    std::string pattern;
    std::vector<std::string> methods;
};

/// Every route the server answers; the server answers 405 for other methods on these paths.
const std::vector<RouteSpec> &routeTable();

/// Registers the API handlers. Every handler answers JSON, errors as {"error": "..."}.
void registerRoutes(httplib::Server &server, Storage &storage, TranslationProvider &translator,
                    const UploadLimits &limits);

} // namespace tavro::server
