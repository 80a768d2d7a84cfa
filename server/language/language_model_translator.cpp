#include "language/language_model_translator.h"

#include <httplib.h>

#include <cstdlib>
#include <iostream>

namespace tavro::server {

namespace {

std::string environment(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

/// Splits "https://host:port/path" into the scheme-host-port part and the path.
bool splitUrl(const std::string &url, std::string &origin, std::string &path)
{
    const auto schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos || (url.compare(0, schemeEnd, "http") != 0 && url.compare(0, schemeEnd, "https") != 0))
        return false;
    const auto slash = url.find('/', schemeEnd + 3);
    origin = url.substr(0, slash);
    path = slash == std::string::npos ? "/" : url.substr(slash);
    return origin.size() > schemeEnd + 3;
}

/// Models like to wrap JSON in a Markdown fence; take what is between the outer braces.
std::string jsonPart(const std::string &text)
{
    const auto open = text.find('{');
    const auto close = text.rfind('}');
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
    if (config.url.empty() || config.model.empty())
        return std::nullopt;
    return config;
}

LanguageModelTranslator::LanguageModelTranslator(LanguageModelConfig config, std::unique_ptr<Translator> fallback)
    : m_config(std::move(config)), m_fallback(std::move(fallback))
{
}

std::optional<std::string> LanguageModelTranslator::ask(const std::string &system, const std::string &user, bool json)
{
    std::string origin, path;
    if (!splitUrl(m_config.url, origin, path)) {
        std::cerr << "tavro-server: TAVRO_LLM_URL is not an http(s) address\n";
        return std::nullopt;
    }
    Json body;
    body["model"] = m_config.model;
    body["temperature"] = 0.2;
    body["messages"] = Json::array({Json{{"role", "system"}, {"content", system}}, Json{{"role", "user"}, {"content", user}}});
    if (json)
        body["response_format"] = Json{{"type", "json_object"}};

    httplib::Client client(origin);
    client.set_connection_timeout(std::chrono::seconds(5));
    client.set_read_timeout(m_config.timeout);
    client.set_write_timeout(m_config.timeout);
    httplib::Headers headers;
    if (!m_config.apiKey.empty())
        headers.emplace("Authorization", "Bearer " + m_config.apiKey);
    const httplib::Result result = client.Post(path, headers, body.dump(), "application/json");
    if (!result) {
        std::cerr << "tavro-server: language model unreachable: " << httplib::to_string(result.error()) << '\n';
        return std::nullopt;
    }
    if (result->status != 200) {
        std::cerr << "tavro-server: language model answered status " << result->status << '\n';
        return std::nullopt;
    }
    const Json reply = Json::parse(result->body, nullptr, false);
    const Json *content = nullptr;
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
    if (!out["isVerb"].get<bool>())
        return out;
    if (!reply.contains("infinitive") || !reply["infinitive"].is_string())
        return std::nullopt;
    out["infinitive"] = reply["infinitive"];
    Json tenses = Json::array();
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
        const Json parsed = Json::parse(jsonPart(*text), nullptr, false);
        if (auto valid = validConjugation(parsed))
            return *valid;
        std::cerr << "tavro-server: language model conjugation has the wrong shape\n";
    }
    return m_fallback->conjugation(word, sourceLanguage);
}

} // namespace tavro::server
