// POST /api/translate/word and /api/translate/conjugate: questions for the translator.

#include "http/api_routes.h"

#include "http/json_request.h"
#include "http/word_input.h"
#include "language/dictionary_catalog.h"
#include "language/lookup_error.h"

namespace tavro::server {

namespace {

/// The book's language, refused alike by both routes when the server knows no such language (one
/// it knows but has no data for is answered: no meaning found, not a verb).
std::string requiredSourceLanguage(const Json &body)
{
    std::string language = requiredText(body, "sourceLanguage");
    if (!languageOfLocale(language))
        throw LookupError(LookupError::Kind::unsupportedLanguage, "Tavro has no dictionaries for books in \"" + excerpt(language)
                                                                  + "\". Choose the book's language under Language & Voice.");
    return language;
}

MeaningRequest meaningRequestFromBody(const Json &body)
{
    MeaningRequest request;
    request.word = requiredWord(body);
    request.context = optionalText(body, "context").value_or("");
    request.sourceLanguage = requiredSourceLanguage(body);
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
             const std::string sourceLanguage = requiredSourceLanguage(body);
             sendJson(res, 200, translator.conjugation(word, sourceLanguage));
         }, callsOut},
    };
}

} // namespace tavro::server
