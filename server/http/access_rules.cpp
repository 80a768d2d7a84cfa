#include "http/access_rules.h"

#include "http/json_request.h"

#include <algorithm>

namespace tavro::server {

namespace {

std::string_view trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool isDigits(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<Response> refusal(int status, const std::string &message)
{
    Response response;
    sendError(response, status, message);
    return response;
}

/// A browser sends Origin with every cross-site request it lets a page make, and with its own
/// page's same-site writes; curl and Tavro send none. The only page allowed is one served under
/// the very name and port the request is addressed to.
bool isOwnOrigin(std::string_view origin, const Authority &host)
{
    for (const std::string_view scheme : {"http://", "https://"}) {
        if (origin.size() < scheme.size() || !equalIgnoringAsciiCase(origin.substr(0, scheme.size()), scheme))
            continue;
        const auto authority = parseAuthority(origin.substr(scheme.size()));
        return authority && equalIgnoringAsciiCase(authority->name, host.name) && authority->port == host.port;
    }
    return false;
}

/// The media type of a Content-Type value, without its parameters ("; charset=utf-8").
std::string_view mediaType(std::string_view contentType)
{
    return trimmed(contentType.substr(0, contentType.find(';')));
}

} // namespace

std::optional<Authority> parseAuthority(std::string_view text)
{
    Authority authority;
    std::string_view rest;
    if (text.starts_with('[')) {
        const auto end = text.find(']');
        if (end == std::string_view::npos)
            return std::nullopt;
        authority.name = std::string(text.substr(1, end - 1));
        rest = text.substr(end + 1);
    } else {
        const auto colon = text.find(':');
        authority.name = std::string(text.substr(0, colon));
        rest = colon == std::string_view::npos ? std::string_view() : text.substr(colon);
    }
    if (!rest.empty()) {
        if (rest.front() != ':' || rest.size() == 1 || !isDigits(rest.substr(1)))
            return std::nullopt;
        authority.port = std::string(rest.substr(1));
    }
    if (authority.name.empty() || authority.name.find_first_of(" \t/@") != std::string::npos)
        return std::nullopt;
    return authority;
}

bool isLoopbackName(std::string_view name)
{
    return name.starts_with("127.") || name == "::1" || equalIgnoringAsciiCase(name, "localhost");
}

bool constantTimeEquals(const std::string &a, const std::string &b)
{
    // Every byte of the longer text is looked at, so the time does not tell how much matched.
    const std::size_t n = std::max(a.size(), b.size());
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        diff |= static_cast<unsigned char>(x ^ y);
    }
    return diff == 0;
}

AccessRules::AccessRules(AccessConfig config)
    : m_config(std::move(config)),
      m_acceptsAnyName(!isLoopbackName(m_config.boundHost) && m_config.allowedHosts.empty())
{
}

bool AccessRules::acceptsHostName(std::string_view name) const
{
    // Loopback names are always safe to answer: a rebinding page's requests carry its own name.
    if (m_acceptsAnyName || isLoopbackName(name) || equalIgnoringAsciiCase(name, m_config.boundHost))
        return true;
    return std::any_of(m_config.allowedHosts.begin(), m_config.allowedHosts.end(),
                       [&](const std::string &allowed) { return equalIgnoringAsciiCase(name, allowed); });
}

std::optional<Response> AccessRules::check(const Request &head, const RequestPolicy &policy) const
{
    if (auto refused = checkHost(head))
        return refused;
    if (auto refused = checkToken(head))
        return refused;
    // A page may send a form or plain text anywhere without asking; JSON it may send only with the
    // server's leave, which this server never gives.
    if (policy.takesJson && !equalIgnoringAsciiCase(mediaType(head.header("Content-Type")), "application/json"))
        return refusal(415, "The request body must be sent as JSON (Content-Type: application/json).");
    return std::nullopt;
}

std::optional<Response> AccessRules::checkHost(const Request &head) const
{
    // The listener has made sure that an HTTP/1.1 request names exactly one host.
    const std::string_view hostValue = head.header("Host");
    const auto host = parseAuthority(hostValue);
    if (!hostValue.empty() && !host)
        return refusal(400, "The Host header is malformed.");
    if (host && !acceptsHostName(host->name))
        return refusal(421, "This server does not answer to the name \"" + excerpt(host->name) + "\".");
    if (headerCount(head.headers, "Origin") == 0)
        return std::nullopt;
    if (!host || headerCount(head.headers, "Origin") > 1 || !isOwnOrigin(head.header("Origin"), *host))
        return refusal(403, "Requests from other web sites are not accepted.");
    return std::nullopt;
}

std::optional<Response> AccessRules::checkToken(const Request &head) const
{
    if (m_config.token.empty())
        return std::nullopt;
    // The scheme's name is case-insensitive; the token itself is not.
    const std::string_view authorization = trimmed(head.header("Authorization"));
    const auto space = authorization.find(' ');
    const bool bearer = space != std::string_view::npos
        && equalIgnoringAsciiCase(authorization.substr(0, space), "Bearer");
    if (bearer && constantTimeEquals(std::string(trimmed(authorization.substr(space))), m_config.token))
        return std::nullopt;
    auto refused = refusal(401, "Missing or wrong access token.");
    refused->setHeader("WWW-Authenticate", "Bearer");
    return refused;
}

} // namespace tavro::server
