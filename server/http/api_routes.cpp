/*
 * Builds the one route table from every area's routes, wrapping each handler so whatever it throws
 * becomes an error reply.
 */
#include "http/api_routes.h"

#include "http/error_replies.h"

namespace tavro::server {

std::vector<Route> apiRoutes(Storage &storage, Translator &translator, const UploadLimits &limits,
                             bool translatorCallsOut)
{
    std::vector<Route> routes;
    for (std::vector<Route> area : {documentRoutes(limits), translateRoutes(translator, translatorCallsOut),
                                    vocabRoutes(storage), progressRoutes(storage)}) {
        for (Route &route : area) {
            // Unwrapped, a throw would reach the listener's catch-all and become a bare 500.
            route.handler = guarded(std::move(route.handler));
            routes.push_back(std::move(route));
        }
    }
    return routes;
}

} // namespace tavro::server
