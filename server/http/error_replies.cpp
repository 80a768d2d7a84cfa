/*
 * Turns what a route handler throws into an error reply. guarded() wraps the handler in catch
 * clauses ordered from specific to general. The lookup and import error kinds map to statuses
 * through statusOf, and quoted messages are capped in length before they are sent.
 */
#include "http/error_replies.h"

#include "common/utf8_text.h"
#include "documents/imported_document.h"
#include "http/json_request.h"
#include "language/lookup_error.h"
#include "storage/storage.h"

#include <iostream>

namespace tavro::server {

namespace {

/// Messages quote user input; whatever a module quotes, a reply never carries more than a short
/// message.
std::string boundedMessage(std::string_view message)
{
    constexpr std::size_t maxChars = 300;
    // Counts code points rather than bytes, so a multi-byte character is never split: a
    // 500-character message keeps its first 300 characters, followed by the appended marker.
    return codePointCount(message) <= maxChars ? std::string(message) : utf8Prefix(message, maxChars) + "\xE2\x80\xA6";
}

int statusOf(LookupError::Kind kind)
{
    switch (kind) {
    case LookupError::Kind::unsupportedLanguage:
    case LookupError::Kind::noDictionary:
        return 422;
    case LookupError::Kind::notFound:
        return 404;
    }
    // Reached only for a value outside the named enumerators, since every listed case returns.
    return 500;
}

int statusOf(ImportError::Kind kind)
{
    switch (kind) {
    case ImportError::Kind::badEncoding:
        return 400;
    case ImportError::Kind::tooLarge:
        return 413;
    case ImportError::Kind::unsupportedType:
        return 415;
    case ImportError::Kind::empty:
    case ImportError::Kind::unreadable:
        return 422;
    case ImportError::Kind::busy:
        return 503;
    }
    return 500;
}

/// The documents' message, except where the reply names the request member at fault, which only
/// this side knows.
std::string messageOf(const ImportError &error)
{
    if (error.kind() == ImportError::Kind::badEncoding)
        return "The member \"base64Data\" is not valid Base64.";
    return error.what();
}

} // namespace

RouteHandler guarded(RouteHandler handler)
{
    return [handler = std::move(handler)](const Request &req, Response &res) {
        try {
            handler(req, res);
        } catch (const HttpError &e) {
            sendError(res, e.status(), boundedMessage(e.what()));
        } catch (const LookupError &e) {
            sendError(res, statusOf(e.kind()), boundedMessage(e.what()));
        } catch (const ImportError &e) {
            // Goes through messageOf so that bad Base64 names the request's base64Data member
            // rather than the importer's text.
            sendError(res, statusOf(e.kind()), boundedMessage(messageOf(e)));
        } catch (const StorageError &e) {
            // The storage detail goes only to the log; the client gets a fixed message.
            std::cerr << "tavro-server: storage failure: " << e.what() << '\n';
            sendError(res, 500, "The server could not store or read the data.");
        } catch (const std::bad_alloc &) {
            sendError(res, 507, "The server ran out of memory for this request.");
        } catch (const std::exception &e) {
            std::cerr << "tavro-server: unexpected failure: " << e.what() << '\n';
            sendError(res, 500, "Internal server error.");
        }
    };
}

} // namespace tavro::server
