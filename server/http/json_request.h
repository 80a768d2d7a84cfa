#pragma once
// Reading JSON request bodies member by member, with a clear message for every way they can be
// wrong, and the one error reply form every route shares.

#include "common/json.h"
#include "common/utf8_text.h" // excerpt, for the messages that quote a request
#include "http/message.h"

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tavro::server {

/// A request the routes refuse, with its status and an "error" text. Only the code of http/
/// throws it: the rooms below report their own errors, which error_replies.h turns into statuses.
class HttpError : public std::runtime_error {
public:
    HttpError(int status, const std::string &message) : std::runtime_error(message), m_status(status) {}
    int status() const { return m_status; }

private:
    int m_status;
};

/// Writes {"error": message} with `status`.
void sendError(Response &res, int status, const std::string &message);
void sendJson(Response &res, int status, const Json &body);

/// The largest body of a route that takes a JSON object (every route but the upload).
inline constexpr std::size_t maxJsonBodyBytes = 1024 * 1024;
/// Arrays and objects nested deeper than this are refused before parsing: the parser's cost grows
/// far faster with depth than with size.
inline constexpr std::size_t maxJsonDepth = 64;

/// Parses the body as a JSON object, or throws HttpError 400.
Json parseObjectBody(const Request &req);

/// Member readers: absent or null gives nothing (or the fallback); another kind throws HttpError 400
/// naming the member and the expected kind.
std::optional<std::string> optionalText(const Json &object, const char *key);
std::string requiredText(const Json &object, const char *key);
std::int64_t requiredInteger(const Json &object, const char *key);
std::int64_t optionalInteger(const Json &object, const char *key, std::int64_t fallback);
double optionalNumber(const Json &object, const char *key, double fallback);

} // namespace tavro::server
