/*
 * Sends a word to the backend's translation endpoints and reads the replies. getWordMeaning
 * accepts only a reply object whose "meaning" is a string. getConjugation passes the object to
 * VerbConjugation::fromJson, which reads the tenses through VerbTense::fromJson. Transport
 * failures and statuses of 400 or above come back as the errors callForObject produces.
 */
#include "services/backend/groq_service.h"

#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;

namespace tavro {

Result<VerbTense> VerbTense::fromJson(const Json &object)
{
    JsonFieldReader read(object, u"tense"_s);
    VerbTense tense;
    tense.name = read.text("name");
    if (const Json *forms = read.array("forms")) {
        for (const Json &form : *forms)
            tense.forms.append(jsonTextForm(form));
    }
    // The reader's error is checked once, after all reads, so a wrong kind in either member fails
    // the whole tense.
    if (auto error = read.error())
        return *error;
    return tense;
}

Result<VerbConjugation> VerbConjugation::fromJson(const Json &object)
{
    const auto isVerb = object.find("isVerb");
    // An absent, non-boolean or false isVerb gives the empty conjugation. For example,
    // {"isVerb":"yes","tenses":5} succeeds as "not a verb" instead of failing, because tenses is
    // never read.
    if (isVerb == object.end() || !isVerb->is_boolean() || !isVerb->get<bool>())
        return VerbConjugation{};

    JsonFieldReader read(object, u"conjugation"_s);
    VerbConjugation conjugation;
    conjugation.isVerb = true;
    conjugation.infinitive = read.text("infinitive");
    const Json *tenses = read.array("tenses");
    // Checked before tenses is walked, so a non-array "tenses" fails before any tense is parsed.
    if (auto error = read.error())
        return *error;
    if (tenses) {
        for (const Json &element : *tenses) {
            // The first tense that is not an object, or that fails to read, fails the whole
            // conjugation; no partial list is returned.
            if (!element.is_object())
                return Error{u"A tense of the conjugation is not an object."_s};
            auto tense = VerbTense::fromJson(element);
            if (!tense)
                return tense.error();
            conjugation.tenses.append(std::move(tense.value()));
        }
    }
    return conjugation;
}

GroqService::GroqService(BackendClient client) : m_client(std::move(client)) {}

QCoro::Task<Result<QString>> GroqService::getWordMeaning(QString word, QString context, QString bookLanguage,
                                                         QString nativeLanguage) const
{
    Json body = Json::object();
    body["word"] = word.toStdString();
    body["context"] = context.toStdString();
    body["sourceLanguage"] = bookLanguage.toStdString();
    body["targetLanguage"] = nativeLanguage.toStdString();

    auto reply = co_await m_client.callForObject("POST", "/api/translate/word", toJsonBytes(body),
                                                 m_client.limits().translate, u"Tavro could not get a meaning for this word. Try again in a moment."_s);
    if (!reply)
        co_return reply.error();
    const Json &object = reply.value();
    const auto meaning = object.find("meaning");
    // A missing or non-string meaning counts as an unreadable reply, even under status 200.
    if (meaning == object.end() || !meaning->is_string())
        co_return Error{unreadableReply()};
    co_return QString::fromStdString(meaning->get_ref<const std::string &>());
}

QCoro::Task<Result<VerbConjugation>> GroqService::getConjugation(QString word, QString bookLanguage) const
{
    Json body = Json::object();
    body["word"] = word.toStdString();
    body["sourceLanguage"] = bookLanguage.toStdString();

    auto reply = co_await m_client.callForObject("POST", "/api/translate/conjugate", toJsonBytes(body),
                                                 m_client.limits().translate, u"Failed to get conjugation"_s);
    if (!reply)
        co_return reply.error();
    co_return VerbConjugation::fromJson(reply.value());
}

} // namespace tavro
