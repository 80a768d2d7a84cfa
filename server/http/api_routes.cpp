#include "http/api_routes.h"

#include "common/ids.h"
#include "common/utf8_text.h"
#include "http/error_replies.h"
#include "http/json_request.h"

namespace tavro::server {

namespace {

/// A word longer than this is in no dictionary; refusing it spares the lookup its cost.
constexpr std::size_t maxWordChars = 100;

std::string requiredWord(const Json &body)
{
    std::string word = requiredText(body, "word");
    if (codePointCount(word) > maxWordChars)
        throw HttpError(400, "The member \"word\" is longer than " + std::to_string(maxWordChars) + " characters.");
    return word;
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

} // namespace

std::vector<Route> apiRoutes(Storage &storage, Translator &translator, const UploadLimits &limits,
                             bool translatorCallsOut)
{
    std::vector<Route> routes = documentRoutes(limits);

    routes.push_back({"POST", "/api/translate/word", maxJsonBodyBytes, [&translator](const auto &req, auto &res) {
        const Json body = parseObjectBody(req);
        MeaningRequest request;
        request.word = requiredWord(body);
        request.context = optionalText(body, "context").value_or("");
        request.sourceLanguage = requiredText(body, "sourceLanguage");
        request.targetLanguage = optionalText(body, "targetLanguage").value_or("English");
        if (request.word.empty())
            throw HttpError(400, "The member \"word\" is empty.");
        Json reply;
        reply["meaning"] = translator.meaning(request);
        sendJson(res, 200, reply);
    }, translatorCallsOut});

    routes.push_back({"POST", "/api/translate/conjugate", maxJsonBodyBytes, [&translator](const auto &req, auto &res) {
        const Json body = parseObjectBody(req);
        const std::string word = requiredWord(body);
        const std::string sourceLanguage = requiredText(body, "sourceLanguage");
        sendJson(res, 200, translator.conjugation(word, sourceLanguage));
    }, translatorCallsOut});

    routes.push_back({"GET", "/api/vocab", 0, [&storage](const auto &, auto &res) {
        Json items = Json::array();
        for (const VocabItem &item : storage.vocabulary())
            items.push_back(vocabJson(item));
        Json reply;
        reply["items"] = std::move(items);
        sendJson(res, 200, reply);
    }});

    routes.push_back({"POST", "/api/vocab", maxJsonBodyBytes, [&storage](const auto &req, auto &res) {
        const Json body = parseObjectBody(req);
        VocabItem item;
        item.word = requiredText(body, "word");
        item.context = optionalText(body, "context").value_or("");
        item.meaning = optionalText(body, "meaning").value_or("");
        item.bookLanguage = optionalText(body, "bookLanguage").value_or("");
        item.nativeLanguage = optionalText(body, "nativeLanguage").value_or("");
        item.sourceTitle = optionalText(body, "sourceTitle").value_or("");
        item.id = randomUuid();
        item.createdAt = localTimestamp();
        storage.addVocab(item);
        sendJson(res, 201, vocabJson(item));
    }});

    routes.push_back({"DELETE", "/api/vocab/(.+)", 0, [&storage](const auto &req, auto &res) {
        if (!storage.removeVocab(req.matches[1]))
            throw HttpError(404, "No vocabulary item has the id \"" + excerpt(req.matches[1]) + "\".");
        res.status = 204;
    }});

    routes.push_back({"POST", "/api/progress", maxJsonBodyBytes, [&storage](const auto &req, auto &res) {
        const Json body = parseObjectBody(req);
        ProgressItem item;
        item.docId = requiredText(body, "docId");
        item.sentenceIdx = requiredInteger(body, "sentenceIdx");
        item.pageIdx = requiredInteger(body, "pageIdx");
        item.totalPages = optionalInteger(body, "totalPages", 0);
        item.percentage = optionalNumber(body, "percentage", 0.0);
        if (item.docId.empty())
            throw HttpError(400, "The member \"docId\" is empty.");
        if (item.sentenceIdx < 0 || item.pageIdx < 0 || item.totalPages < 0)
            throw HttpError(400, "Positions and page counts cannot be negative.");
        storage.saveProgress(item);
        Json reply;
        reply["docId"] = item.docId;
        reply["sentenceIdx"] = item.sentenceIdx;
        reply["pageIdx"] = item.pageIdx;
        reply["totalPages"] = item.totalPages;
        reply["percentage"] = item.percentage;
        sendJson(res, 200, reply);
    }});
    for (Route &route : routes)
        route.handler = guarded(std::move(route.handler));
    return routes;
}

} // namespace tavro::server
