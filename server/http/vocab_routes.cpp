// GET, POST /api/vocab and DELETE /api/vocab/<id>: the reader's saved words.

#include "http/api_routes.h"

#include "common/ids.h"
#include "http/json_request.h"

#include <optional>
#include <string>

namespace tavro::server {

namespace {

/// The longest id or time the client may choose, in bytes: the app's store keys are no longer.
constexpr std::size_t maxClientTextBytes = 255;

// An id travels back in a URL path and a time is shown in lists, so both are kept to one line of
// printable text: no ASCII or C1 control characters (nlohmann has already checked the UTF-8).
bool printableLine(const std::string &text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F)
            return false;
        if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0)
            return false; // U+0080..U+009F
    }
    return true;
}

/// A member the client may set and the server otherwise fills in: absent means `fallback()`.
template <typename Fallback>
std::string clientChosen(const Json &body, const char *key, Fallback fallback)
{
    const std::optional<std::string> text = optionalText(body, key);
    if (!text)
        return fallback();
    if (text->empty() || text->size() > maxClientTextBytes || !printableLine(*text))
        throw HttpError(400, std::string("\"") + key + "\" must be one line of printable text of 1 to "
                                 + std::to_string(maxClientTextBytes) + " bytes.");
    return *text;
}

/// The item from the request body; the id and the time of saving are the client's when it sends
/// them (a word saved on the desktop keeps one identity on both sides), otherwise made here.
VocabItem vocabItemFromBody(const Json &body)
{
    VocabItem item;
    item.word = requiredText(body, "word");
    if (item.word.empty())
        throw HttpError(400, "The member \"word\" is empty."); // a list entry with nothing to learn
    item.context = optionalText(body, "context").value_or("");
    item.meaning = optionalText(body, "meaning").value_or("");
    item.bookLanguage = optionalText(body, "bookLanguage").value_or("");
    item.nativeLanguage = optionalText(body, "nativeLanguage").value_or("");
    item.sourceTitle = optionalText(body, "sourceTitle").value_or("");
    item.id = clientChosen(body, "id", randomUuid);
    item.createdAt = clientChosen(body, "createdAt", localTimestamp);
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
             // A repeated save (a retry, an undone removal sent twice) finds the first copy.
             if (storage.addVocab(item))
                 sendJson(res, 201, vocabJson(item));
             else
                 sendJson(res, 200, vocabJson(storage.vocabItem(item.id).value_or(item)));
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
