#pragma once
// Routing: one table of routes, from which a request finds its handler, its body limit, and the
// 404 and 405 answers.

#include "http/http_listener.h"
#include "http/message.h"

#include <cstddef>
#include <functional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::server {

using RouteHandler = std::function<void(const Request &, Response &)>;

/// One route. The pattern is an ECMAScript expression matched against the whole decoded path; its
/// groups reach the handler as `req.matches`.
/// A route with a body (maxBodyBytes above 0) takes a JSON object.
struct Route {
    std::string method;
    std::string pattern;
    std::size_t maxBodyBytes;
    RouteHandler handler;
    bool runsLong = false; ///< may take seconds: kept off the threads that serve connections
};

class Router {
public:
    /// The body limit of requests that match no route (they are answered 404 or 405).
    static constexpr std::size_t unroutedBodyLimit = 64 * 1024;

    explicit Router(std::vector<Route> routes);

    RequestPolicy policy(std::string_view method, std::string_view path) const;
    /// Runs the matching handler, or answers 405 (with "Allow") when the path has routes for other
    /// methods, or 404.
    void handle(Request &req, Response &res) const;

private:
    struct Entry {
        Route route;
        std::regex pattern;
    };
    std::vector<Entry> m_entries;
};

} // namespace tavro::server
