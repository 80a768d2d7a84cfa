#pragma once
// A request as the route handlers see it and the reply they fill in: plain values, so that the
// connection layer alone knows how they travel.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavro::server {

/// Header fields in the order they came; a name may occur more than once.
using HeaderFields = std::vector<std::pair<std::string, std::string>>;

/// The value of the first field named `name` in any case (HTTP names are case-insensitive), or
/// empty.
std::string_view headerValue(const HeaderFields &fields, std::string_view name);
/// How many fields are named `name`, in any case.
std::size_t headerCount(const HeaderFields &fields, std::string_view name);

/// Compares ASCII text regardless of case, as header names, schemes and host names are compared.
bool equalIgnoringAsciiCase(std::string_view a, std::string_view b);

struct Request {
    std::string method;
    std::string target; ///< as sent, with the query
    std::string path;   ///< the target without the query, %XX escapes decoded
    HeaderFields headers;
    std::string body;
    /// The groups of the route's pattern, [0] the whole path; set by the router.
    std::vector<std::string> matches;

    std::string_view header(std::string_view name) const { return headerValue(headers, name); }
};

struct Response {
    int status = 200;
    HeaderFields headers; ///< besides Content-Type and Content-Length
    std::string contentType; ///< empty: no body type is sent
    std::string body;

    void setHeader(std::string name, std::string value) { headers.emplace_back(std::move(name), std::move(value)); }
};

} // namespace tavro::server
