/*
 * Parses request bodies as JSON objects and writes JSON replies, including the shared {"error":
 * ...} form. A cheap bracket scan refuses deeply nested text before the parser sees it. Member
 * readers treat an absent member and a null one alike, and throw HttpError 400 naming the member
 * when its kind is wrong.
 */
#include "http/json_request.h"

#include "common/utf8_text.h"

#include <cmath>
#include <limits>

namespace tavro::server {

void sendJson(Response &res, int status, const Json &body)
{
    res.status = status;
    res.contentType = "application/json";
    // No indentation and no ASCII escaping; invalid UTF-8 in strings is replaced instead of making
    // dump throw.
    res.body = body.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void sendError(Response &res, int status, const std::string &message)
{
    Json body;
    body["error"] = message;
    sendJson(res, status, body);
}

namespace {

// Counts bracket depth without parsing, skipping strings so brackets inside text do not count; a
// backslash skips the next character, so \" does not end a string. Example with limit 1: "[[1]]"
// reaches depth 2 at the second '[' and returns true.
bool nestedDeeperThan(std::string_view json, std::size_t limit)
{
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

} // namespace

Json parseObjectBody(const Request &req)
{
    if (nestedDeeperThan(req.body, maxJsonDepth))
        throw HttpError(400, "The request body is nested more than " + std::to_string(maxJsonDepth) + " levels deep.");
    // With no callback and exceptions off, bad JSON yields a discarded value instead of throwing.
    Json body = Json::parse(req.body, nullptr, false);
    if (body.is_discarded())
        throw HttpError(400, "The request body is not valid JSON.");
    if (!body.is_object())
        throw HttpError(400, "The request body must be a JSON object.");
    return body;
}

namespace {

[[noreturn]] void wrongKind(const char *key, const char *kind)
{
    throw HttpError(400, std::string("The member \"") + key + "\" must be " + kind + ".");
}

const Json *member(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

} // namespace

std::optional<std::string> optionalText(const Json &object, const char *key)
{
    const Json *value = member(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        wrongKind(key, "a text");
    return value->get<std::string>();
}

std::string requiredText(const Json &object, const char *key)
{
    auto value = optionalText(object, key);
    if (!value)
        throw HttpError(400, std::string("The member \"") + key + "\" is missing.");
    return *value;
}

std::int64_t optionalInteger(const Json &object, const char *key, std::int64_t fallback)
{
    const Json *value = member(object, key);
    if (!value)
        return fallback;
    if (value->is_number_integer())
        return value->get<std::int64_t>();
    // 3.0 is an integer written with a fraction part; 3.5 is not.
    if (value->is_number_float()) {
        const double d = value->get<double>();
        // The bound stays below 2^53, where every integer is exactly representable: 3.0 gives 3,
        // 3.5 fails the floor test, 1e20 fails the bound.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15)
            return static_cast<std::int64_t>(d);
    }
    wrongKind(key, "an integer");
}

std::int64_t requiredInteger(const Json &object, const char *key)
{
    // Presence is checked first, so the fallback 0 is never returned for an absent or null member.
    if (!member(object, key))
        throw HttpError(400, std::string("The member \"") + key + "\" is missing.");
    return optionalInteger(object, key, 0);
}

double optionalNumber(const Json &object, const char *key, double fallback)
{
    const Json *value = member(object, key);
    if (!value)
        return fallback;
    if (!value->is_number())
        wrongKind(key, "a number");
    // Integer members pass too and are converted to double.
    return value->get<double>();
}

} // namespace tavro::server
