// POST /api/translate/word and /api/translate/conjugate: questions for the translator.

#include "http/api_routes.h"

#include "common/utf8_text.h"
#include "http/json_request.h"

namespace tavro::server {

namespace {

/// A word longer than this is in no dictionary; refusing it spares the lookup its cost.
constexpr std::size_t maxWordChars = 100;

std::string requiredWord(const Json &body)
{
    std::string word = requiredText(body, "word");
    if (word.empty())
        throw HttpError(400, "The member \"word\" is empty.");
    if (codePointCount(word) > maxWordChars)
        throw HttpError(400, "The member \"word\" is longer than " + std::to_string(maxWordChars) + " characters.");
    return word;
}

MeaningRequest meaningRequestFromBody(const Json &body)
{
    MeaningRequest request;
    request.word = requiredWord(body);
    request.context = optionalText(body, "context").value_or("");
    request.sourceLanguage = requiredText(body, "sourceLanguage");
    request.targetLanguage = optionalText(body, "targetLanguage").value_or("English");
    return request;
}

} // namespace

std::vector<Route> translateRoutes(Translator &translator, bool callsOut)
{
    return {
        {"POST", "/api/translate/word", maxJsonBodyBytes, [&translator](const Request &req, Response &res) {
             sendJson(res, 200, translator.meaningReply(meaningRequestFromBody(parseObjectBody(req))));
         }, callsOut},
        {"POST", "/api/translate/conjugate", maxJsonBodyBytes, [&translator](const Request &req, Response &res) {
             const Json body = parseObjectBody(req);
             const std::string word = requiredWord(body);
             const std::string sourceLanguage = requiredText(body, "sourceLanguage");
             sendJson(res, 200, translator.conjugation(word, sourceLanguage));
         }, callsOut},
    };
}

} // namespace tavro::server
