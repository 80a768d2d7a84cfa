// GET, POST /api/vocab and DELETE /api/vocab/<id>: the reader's saved words.

#include "http/api_routes.h"

#include "common/ids.h"
#include "http/json_request.h"

namespace tavro::server {

namespace {

/// A new item from the request body, with a fresh id and the time of saving.
VocabItem vocabItemFromBody(const Json &body)
{
    VocabItem item;
    item.word = requiredText(body, "word");
    item.context = optionalText(body, "context").value_or("");
    item.meaning = optionalText(body, "meaning").value_or("");
    item.bookLanguage = optionalText(body, "bookLanguage").value_or("");
    item.nativeLanguage = optionalText(body, "nativeLanguage").value_or("");
    item.sourceTitle = optionalText(body, "sourceTitle").value_or("");
    item.id = randomUuid();
    item.createdAt = localTimestamp();
    return item;
}

Json vocabJson(const VocabItem &item)
{
    Json json;
    json["id"] = item.id;
    json["word"] = item.word;
    json["context"] = item.context;
    json["meaning"] = item.meaning;
    json["bookLanguage"] = item.bookLanguage;
    json["nativeLanguage"] = item.nativeLanguage;
    json["sourceTitle"] = item.sourceTitle;
    json["createdAt"] = item.createdAt;
    return json;
}

Json vocabListJson(const std::vector<VocabItem> &items)
{
    Json list = Json::array();
    for (const VocabItem &item : items)
        list.push_back(vocabJson(item));
    Json reply;
    reply["items"] = std::move(list);
    return reply;
}

} // namespace

std::vector<Route> vocabRoutes(Storage &storage)
{
    return {
        {"GET", "/api/vocab", 0, [&storage](const Request &, Response &res) {
             sendJson(res, 200, vocabListJson(storage.vocabulary()));
         }},
        {"POST", "/api/vocab", maxJsonBodyBytes, [&storage](const Request &req, Response &res) {
             const VocabItem item = vocabItemFromBody(parseObjectBody(req));
             storage.addVocab(item);
             sendJson(res, 201, vocabJson(item));
         }},
        {"DELETE", "/api/vocab/(.+)", 0, [&storage](const Request &req, Response &res) {
             const std::string &id = req.matches[1];
             if (!storage.removeVocab(id))
                 throw HttpError(404, "No vocabulary item has the id \"" + excerpt(id) + "\".");
             res.status = 204;
         }},
    };
}

} // namespace tavro::server
