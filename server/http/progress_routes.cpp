// POST /api/progress: the reading position of a document.

#include "http/api_routes.h"

#include "http/json_request.h"

namespace tavro::server {

namespace {

// Reads a ProgressItem from a parsed JSON object. docId, sentenceIdx and pageIdx are required;
// totalPages and percentage default to 0. A missing or mistyped member throws from the helpers,
// and the checks below run only after every member has been read.
ProgressItem progressFromBody(const Json &body)
{
    ProgressItem item;
    item.docId = requiredText(body, "docId");
    item.sentenceIdx = requiredInteger(body, "sentenceIdx");
    item.pageIdx = requiredInteger(body, "pageIdx");
    item.totalPages = optionalInteger(body, "totalPages", 0);
    item.percentage = optionalNumber(body, "percentage", 0.0);
    if (item.docId.empty())
        throw HttpError(400, "The member \"docId\" is empty.");
    // Only the three counts are checked for sign; percentage is taken as sent.
    if (item.sentenceIdx < 0 || item.pageIdx < 0 || item.totalPages < 0)
        throw HttpError(400, "Positions and page counts cannot be negative.");
    return item;
}

Json progressJson(const ProgressItem &item)
{
    Json json;
    json["docId"] = item.docId;
    json["sentenceIdx"] = item.sentenceIdx;
    json["pageIdx"] = item.pageIdx;
    json["totalPages"] = item.totalPages;
    json["percentage"] = item.percentage;
    return json;
}

} // namespace

std::vector<Route> progressRoutes(Storage &storage)
{
    return {
        {"POST", "/api/progress", maxJsonBodyBytes, [&storage](const Request &req, Response &res) {
             // A throw while parsing or checking reaches no save. The reply echoes the checked
             // item as the client sent it.
             const ProgressItem item = progressFromBody(parseObjectBody(req));
             storage.saveProgress(item);
             sendJson(res, 200, progressJson(item));
         }},
    };
}

} // namespace tavro::server
