/*
 * Wires the JSON API into an httplib server. Each handler is wrapped by guarded, which turns
 * thrown errors into error replies, so handlers signal problems only by throwing. A handler parses
 * the body into a Json object, takes its members through the required and optional readers, calls
 * Storage or TranslationProvider, and answers with sendJson. The storage, translator and limits
 * are captured by reference, so they must outlive the server. routeTable lists the same paths and
 * methods as data of its own and has to be kept in step with registerRoutes.
 */
#include "api_routes.h"

#include "text_utils.h"

#include <iostream>

namespace tavro::server {

namespace {

/// Runs a handler and turns its failures into error replies.
httplib::Server::Handler guarded(std::function<void(const httplib::Request &, httplib::Response &)> handler)
{
    // The handler is moved into the closure, so each wrapper owns its own copy.
    return [handler = std::move(handler)](const httplib::Request &req, httplib::Response &res) {
        // The catch clauses are tried in order: HttpError and StorageError first, then bad_alloc,
        // then anything else derived from std::exception; exceptions of other types are not caught
        // here.
        try {
            handler(req, res);
        } catch (const HttpError &e) {
            // The status and message chosen by the thrower reach the client unchanged.
            sendError(res, e.status(), e.what());
        } catch (const StorageError &e) {
            // Storage details go only to stderr; the client gets a fixed message.
            std::cerr << "tavro-server: storage failure: " << e.what() << '\n';
            sendError(res, 500, "The server could not store or read the data.");
        } catch (const std::bad_alloc &) {
            // Running out of memory while serving a request is answered with 507 instead of the
            // generic 500.
            sendError(res, 507, "The server ran out of memory for this request.");
        } catch (const std::exception &e) {
            std::cerr << "tavro-server: unexpected failure: " << e.what() << '\n';
            sendError(res, 500, "Internal server error.");
        }
    };
}

// Writes all eight fields of an item; GET /api/vocab and POST /api/vocab reply with this same
// shape.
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

// Built once on first use. The pattern "/api/vocab/.+" matches the paths the DELETE handler takes
// with its "(.+)" capture.
const std::vector<RouteSpec> &routeTable()
{
    static const std::vector<RouteSpec> table{
        {"/api/documents/upload", {"POST"}},
        {"/api/translate/word", {"POST"}},
        {"/api/translate/conjugate", {"POST"}},
        {"/api/vocab", {"GET", "POST"}},
        {"/api/vocab/.+", {"DELETE"}},
        {"/api/progress", {"POST"}},
    };
    return table;
}

void registerRoutes(httplib::Server &server, Storage &storage, TranslationProvider &translator,
                    const UploadLimits &limits)
{
    // Body checks and size limits are left to handleUpload.
    server.Post("/api/documents/upload", guarded([&limits](const auto &req, auto &res) {
        sendJson(res, 200, handleUpload(parseObjectBody(req), limits));
    }));

    // context defaults to "" and targetLanguage to "English"; sourceLanguage must be present.
    server.Post("/api/translate/word", guarded([&translator](const auto &req, auto &res) {
        const Json body = parseObjectBody(req);
        MeaningRequest request;
        request.word = requiredText(body, "word");
        request.context = optionalText(body, "context").value_or("");
        request.sourceLanguage = requiredText(body, "sourceLanguage");
        request.targetLanguage = optionalText(body, "targetLanguage").value_or("English");
        // This check rejects a word that is present but empty.
        if (request.word.empty())
            throw HttpError(400, "The member \"word\" is empty.");
        Json reply;
        reply["meaning"] = translator.meaning(request);
        sendJson(res, 200, reply);
    }));

    server.Post("/api/translate/conjugate", guarded([&translator](const auto &req, auto &res) {
        const Json body = parseObjectBody(req);
        const std::string word = requiredText(body, "word");
        const std::string sourceLanguage = requiredText(body, "sourceLanguage");
        sendJson(res, 200, translator.conjugation(word, sourceLanguage));
    }));

    server.Get("/api/vocab", guarded([&storage](const auto &, auto &res) {
        // Starting from an empty array means an empty vocabulary still answers {"items": []}.
        Json items = Json::array();
        for (const VocabItem &item : storage.vocabulary())
            items.push_back(vocabJson(item));
        Json reply;
        reply["items"] = std::move(items);
        sendJson(res, 200, reply);
    }));

    server.Post("/api/vocab", guarded([&storage](const auto &req, auto &res) {
        const Json body = parseObjectBody(req);
        VocabItem item;
        item.word = requiredText(body, "word");
        item.context = optionalText(body, "context").value_or("");
        item.meaning = optionalText(body, "meaning").value_or("");
        item.bookLanguage = optionalText(body, "bookLanguage").value_or("");
        item.nativeLanguage = optionalText(body, "nativeLanguage").value_or("");
        item.sourceTitle = optionalText(body, "sourceTitle").value_or("");
        // The id and the timestamp are always set by the server, whatever the body holds for them.
        item.id = randomUuid();
        item.createdAt = localTimestamp();
        storage.addVocab(item);
        // Answers 201 with the item as stored, so the client learns the new id.
        sendJson(res, 201, vocabJson(item));
    }));

    server.Delete("/api/vocab/(.+)", guarded([&storage](const auto &req, auto &res) {
        // matches[1] is the id captured by "(.+)"; an unknown id gives 404, a successful delete
        // 204 with no body.
        if (!storage.removeVocab(req.matches[1].str()))
            throw HttpError(404, "No vocabulary item has the id \"" + req.matches[1].str() + "\".");
        res.status = 204;
    }));

    server.Post("/api/progress", guarded([&storage](const auto &req, auto &res) {
        const Json body = parseObjectBody(req);
        ProgressItem item;
        item.docId = requiredText(body, "docId");
        item.sentenceIdx = requiredInteger(body, "sentenceIdx");
        item.pageIdx = requiredInteger(body, "pageIdx");
        // totalPages defaults to 0 and percentage to 0.0 when absent.
        item.totalPages = optionalInteger(body, "totalPages", 0);
        item.percentage = optionalNumber(body, "percentage", 0.0);
        if (item.docId.empty())
            throw HttpError(400, "The member \"docId\" is empty.");
        // Checked only after every member has been read, so the values validated here are the ones
        // that get saved.
        if (item.sentenceIdx < 0 || item.pageIdx < 0 || item.totalPages < 0)
            throw HttpError(400, "Positions and page counts cannot be negative.");
        storage.saveProgress(item);
        // Echoes the values that were saved, including the defaults that were filled in.
        Json reply;
        reply["docId"] = item.docId;
        reply["sentenceIdx"] = item.sentenceIdx;
        reply["pageIdx"] = item.pageIdx;
        reply["totalPages"] = item.totalPages;
        reply["percentage"] = item.percentage;
        sendJson(res, 200, reply);
    }));
}

} // namespace tavro::server
