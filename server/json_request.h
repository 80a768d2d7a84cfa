#pragma once
// Reading JSON request bodies member by member, with a clear message for every way they can be
// wrong, and the one error reply form every route shares.

#include <nlohmann/json.hpp>

#include <httplib.h>

#include <optional>
#include <stdexcept>
#include <string>

namespace tavro::server {

using Json = nlohmann::ordered_json;

/// A failure that maps to one HTTP status and an "error" text.
class HttpError : public std::runtime_error {
public:
    HttpError(int status, const std::string &message) : std::runtime_error(message), m_status(status) {}
    int status() const { return m_status; }

private:
    int m_status;
};

/// Writes {"error": message} with `status`.
void sendError(httplib::Response &res, int status, const std::string &message);
void sendJson(httplib::Response &res, int status, const Json &body);

/// Parses the body as a JSON object, or throws HttpError 400.
Json parseObjectBody(const httplib::Request &req);

/// Member readers: absent or null gives nothing (or the fallback); another kind throws HttpError 400
/// naming the member and the expected kind.
std::optional<std::string> optionalText(const Json &object, const char *key);
std::string requiredText(const Json &object, const char *key);
std::int64_t requiredInteger(const Json &object, const char *key);
std::int64_t optionalInteger(const Json &object, const char *key, std::int64_t fallback);
double optionalNumber(const Json &object, const char *key, double fallback);

} // namespace tavro::server
