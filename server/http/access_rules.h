#pragma once
// Who may use the server, judged from a request's head before its body is read: the name it was
// addressed by (Host), the page that sent it (Origin), the access token, and the body's type.
//
// A server on the loopback address is reachable from every web page the user opens: a page can
// send it requests (a form or a text/plain POST needs no permission from the server), and a name
// that the page's site makes resolve to 127.0.0.1 lets it read the replies too. Requests addressed
// by a foreign name, sent from a foreign page, or carrying JSON under another type are refused.

#include "http/http_listener.h"
#include "http/message.h"

#include <optional>
#include <string>
#include <vector>

namespace tavro::server {

struct AccessConfig {
    std::string boundHost;                 ///< the address listened on
    std::vector<std::string> allowedHosts; ///< further names the server is addressed by
    std::string token;                     ///< when set, requests need "Authorization: Bearer <token>"
};

/// Immutable after construction; safe to use from every connection's thread at once.
class AccessRules {
public:
    explicit AccessRules(AccessConfig config);

    /// The refusal of a request whose head breaks a rule, or nothing when it may be read on.
    std::optional<Response> check(const Request &head, const RequestPolicy &policy) const;

    /// True when `name` (without a port) is one this server answers to. Bound to another address
    /// than loopback with no names given, every name is: a server on a network is addressed by
    /// names it cannot know.
    bool acceptsHostName(std::string_view name) const;

private:
    std::optional<Response> checkHost(const Request &head) const;
    std::optional<Response> checkToken(const Request &head) const;

    AccessConfig m_config;
    bool m_acceptsAnyName = false;
};

/// A Host value or an origin's authority split into name and port (the port empty when absent);
/// an IPv6 address loses its brackets. Nothing when it is not of that form.
struct Authority {
    std::string name;
    std::string port;
};
std::optional<Authority> parseAuthority(std::string_view text);

/// True for 127.0.0.0/8, ::1 and localhost.
bool isLoopbackName(std::string_view name);

/// Compares two texts in time that depends only on their lengths, not on where they differ.
bool constantTimeEquals(const std::string &a, const std::string &b);

} // namespace tavro::server
