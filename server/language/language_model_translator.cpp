/*
 * Answers meaning and conjugation questions by posting a chat-completions request and handing
 * every failure to the fallback translator. meaning and conjugation each build a system and user
 * prompt and call ask. ask posts through the transport and pulls out the first choice's message
 * text. conjugation then cuts that text to its outer braces and checks its shape with
 * validConjugation. A transport failure, a missing or empty text, or a wrong shape all end in
 * m_fallback.
 */
#include "language/language_model_translator.h"

#include <cstdlib>
#include <iostream>

namespace tavro::server {

namespace {

std::string environment(const char *name)
{
    const char *value = std::getenv(name);
    // getenv gives null for an unset variable, so unset and set-to-empty both read as "".
    return value ? value : "";
}

/// Models like to wrap JSON in a Markdown fence; take what is between the outer braces.
std::string jsonPart(const std::string &text)
{
    const auto open = text.find('{');
    const auto close = text.rfind('}');
    // "```json\n{\"isVerb\":false}\n```" becomes "{\"isVerb\":false}". With no braces, or with the
    // last "}" before the first "{", the whole text is returned and its parse fails later.
    return open == std::string::npos || close == std::string::npos || close < open
        ? text : text.substr(open, close - open + 1);
}

} // namespace

std::optional<LanguageModelConfig> languageModelConfigFromEnvironment()
{
    LanguageModelConfig config;
    config.url = environment("TAVRO_LLM_URL");
    config.model = environment("TAVRO_LLM_MODEL");
    config.apiKey = environment("TAVRO_LLM_API_KEY");
    // An empty apiKey is accepted; ask then sends no Authorization header.
    if (config.url.empty() || config.model.empty())
        return std::nullopt;
    return config;
}

// fallback must not be null, since meaning and conjugation call it unchecked.
LanguageModelTranslator::LanguageModelTranslator(LanguageModelConfig config, ChatTransport transport,
                                                 std::unique_ptr<Translator> fallback)
    : m_config(std::move(config)), m_transport(std::move(transport)), m_fallback(std::move(fallback))
{
}

std::optional<std::string> LanguageModelTranslator::ask(const std::string &system, const std::string &user, bool json)
{
    Json body;
    body["model"] = m_config.model;
    body["temperature"] = 0.2;
    body["messages"] = Json::array({Json{{"role", "system"}, {"content", system}}, Json{{"role", "user"}, {"content", user}}});
    // Asks the endpoint for a reply that is a JSON object; only conjugation sets this.
    if (json)
        body["response_format"] = Json{{"type", "json_object"}};

    ChatPost post;
    post.url = m_config.url;
    if (!m_config.apiKey.empty())
        post.headers.emplace_back("Authorization", "Bearer " + m_config.apiKey);
    post.body = body.dump();
    // The connection wait is fixed at 5 s; the whole request uses the configured timeout, 12 s by
    // default.
    post.connectTimeout = std::chrono::seconds(5);
    post.timeout = m_config.timeout;
    const ChatOutcome outcome = m_transport(post);
    if (const auto *failure = std::get_if<ChatFailure>(&outcome)) {
        std::cerr << "tavro-server: language model gave no answer: " << failure->reason << '\n';
        return std::nullopt;
    }
    const ChatAnswer &answer = std::get<ChatAnswer>(outcome);
    // The false argument asks for no exception: a malformed body yields a value that is not an
    // object, so content stays null.
    const Json reply = Json::parse(answer.body, nullptr, false);
    const Json *content = nullptr;
    // Each member is type-checked before it is read, so a reply of any shape ends in nullopt
    // rather than a throw. Only the first choice is used.
    if (reply.is_object() && reply.contains("choices") && reply["choices"].is_array() && !reply["choices"].empty()) {
        const Json &choice = reply["choices"][0];
        if (choice.is_object() && choice.contains("message") && choice["message"].is_object()
            && choice["message"].contains("content"))
            content = &choice["message"]["content"];
    }
    if (!content || !content->is_string() || content->get<std::string>().empty()) {
        std::cerr << "tavro-server: language model reply has no message text\n";
        return std::nullopt;
    }
    return content->get<std::string>();
}

std::string LanguageModelTranslator::meaning(const MeaningRequest &request)
{
    const std::string system =
        "You explain words to language learners. Answer in " + request.targetLanguage
        + " only, in one to three short lines: the meaning of the word as used in the sentence, then,"
          " if useful, its dictionary form. No introduction, no quotation of the sentence.";
    const std::string user = "Word: " + request.word + "\nSentence: " + request.context
                           + "\nLanguage of the text (locale): " + request.sourceLanguage;
    if (auto text = ask(system, user, false)) {
        // Strips trailing newlines and spaces. A reply made only of these becomes empty and goes
        // to the fallback.
        while (!text->empty() && (text->back() == '\n' || text->back() == ' '))
            text->pop_back();
        if (!text->empty())
            return *text;
    }
    return m_fallback->meaning(request);
}

std::optional<Json> LanguageModelTranslator::validConjugation(const Json &reply)
{
    if (!reply.is_object() || !reply.contains("isVerb") || !reply["isVerb"].is_boolean())
        return std::nullopt;
    Json out;
    out["isVerb"] = reply["isVerb"].get<bool>();
    // {"isVerb": false} comes back alone, whatever else the reply held.
    if (!out["isVerb"].get<bool>())
        return out;
    if (!reply.contains("infinitive") || !reply["infinitive"].is_string())
        return std::nullopt;
    out["infinitive"] = reply["infinitive"];
    Json tenses = Json::array();
    // "tenses" may be absent, giving an empty array. One malformed tense or non-string form
    // rejects the whole reply, and only name and forms are copied.
    if (reply.contains("tenses")) {
        if (!reply["tenses"].is_array())
            return std::nullopt;
        for (const Json &tense : reply["tenses"]) {
            if (!tense.is_object() || !tense.contains("name") || !tense["name"].is_string()
                || !tense.contains("forms") || !tense["forms"].is_array())
                return std::nullopt;
            for (const Json &form : tense["forms"])
                if (!form.is_string())
                    return std::nullopt;
            tenses.push_back(Json{{"name", tense["name"]}, {"forms", tense["forms"]}});
        }
    }
    out["tenses"] = std::move(tenses);
    return out;
}

Json LanguageModelTranslator::conjugation(const std::string &word, const std::string &sourceLanguage)
{
    const std::string system =
        "You conjugate verbs for language learners. Reply with one JSON object and nothing else:"
        " {\"isVerb\": false} when the word is not a verb form, otherwise {\"isVerb\": true,"
        " \"infinitive\": \"...\", \"tenses\": [{\"name\": \"...\", \"forms\": [\"...\"]}]} with the"
        " present, a past tense and the future, each with its six persons including pronouns.";
    const std::string user = "Word: " + word + "\nLanguage (locale): " + sourceLanguage;
    if (const auto text = ask(system, user, true)) {
        // Unparsable text gives a non-object, which validConjugation turns into nullopt, so the
        // fallback answers.
        const Json parsed = Json::parse(jsonPart(*text), nullptr, false);
        if (auto valid = validConjugation(parsed))
            return *valid;
        std::cerr << "tavro-server: language model conjugation has the wrong shape\n";
    }
    return m_fallback->conjugation(word, sourceLanguage);
}

} // namespace tavro::server
