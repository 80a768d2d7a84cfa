/*
 * Compiles each route's pattern once, at construction, and keeps it beside its route in table
 * order. policy and handle both scan in that order, so the first matching route wins. policy gives
 * a request's body limit, whether it runs long, and whether it takes a body at all. handle runs
 * the handler or answers 404 or 405.
 */
#include "http/router.h"

#include "http/json_request.h"

namespace tavro::server {

Router::Router(std::vector<Route> routes)
{
    for (Route &route : routes) {
        // std::regex throws std::regex_error on a bad pattern, so a faulty table fails here rather
        // than on a request.
        std::regex pattern(route.pattern);
        m_entries.push_back({std::move(route), std::move(pattern)});
    }
}

RequestPolicy Router::policy(std::string_view method, std::string_view path) const
{
    for (const Entry &entry : m_entries) {
        if (entry.route.method == method && std::regex_match(path.begin(), path.end(), entry.pattern))
            return {entry.route.maxBodyBytes, entry.route.runsLong, entry.route.maxBodyBytes > 0};
    }
    // A request that matches no route still gets a body limit and is never long-running, so its
    // 404 or 405 can be answered.
    return {unroutedBodyLimit, false};
}

void Router::handle(Request &req, Response &res) const
{
    std::string allow;
    for (const Entry &entry : m_entries) {
        std::smatch matches;
        if (!std::regex_match(req.path, matches, entry.pattern))
            continue;
        if (entry.route.method == req.method) {
            // The smatch refers into req.path. Its groups are copied so the handler reads them as
            // req.matches, with group 0 the whole path.
            req.matches.assign(matches.begin(), matches.end());
            entry.route.handler(req, res);
            return;
        }
        // A path matched by GET and POST routes, asked with DELETE, collects "GET, POST" for the
        // 405.
        allow += (allow.empty() ? "" : ", ") + entry.route.method;
    }
    if (allow.empty()) {
        sendError(res, 404, "No such endpoint: " + excerpt(req.method) + " " + excerpt(req.path));
        return;
    }
    res.setHeader("Allow", allow);
    sendError(res, 405, "The method " + excerpt(req.method) + " is not allowed on " + excerpt(req.path) + "; use "
                            + allow + ".");
}

} // namespace tavro::server
