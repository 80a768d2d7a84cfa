#pragma once
// Meanings and conjugations from an OpenAI-compatible chat-completions endpoint, with the offline
// provider behind it for every failure (no connection, time-out, a reply of the wrong shape).

#include "language/chat_transport.h"
#include "language/translator.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace tavro::server {

struct LanguageModelConfig {
    std::string url;    ///< the full chat-completions address, http:// or https://
    std::string model;
    std::string apiKey; ///< sent as a bearer token; never logged
    std::chrono::seconds timeout{12};
};

/// TAVRO_LLM_URL, TAVRO_LLM_MODEL and TAVRO_LLM_API_KEY; nothing unless the first two are set.
std::optional<LanguageModelConfig> languageModelConfigFromEnvironment();

class LanguageModelTranslator final : public Translator {
public:
    /// Asks the model through `transport`, and `fallback` whenever that gives no usable answer.
    LanguageModelTranslator(LanguageModelConfig config, ChatTransport transport, std::unique_ptr<Translator> fallback);

    std::string meaning(const MeaningRequest &request) override;
    Json conjugation(const std::string &word, const std::string &sourceLanguage) override;

    /// The conjugation object checked member by member; nothing when its shape is wrong.
    static std::optional<Json> validConjugation(const Json &reply);

private:
    /// The assistant's message text, or nothing (the reason is logged) on any failure.
    std::optional<std::string> ask(const std::string &system, const std::string &user, bool json);

    LanguageModelConfig m_config;
    ChatTransport m_transport;
    std::unique_ptr<Translator> m_fallback;
};

} // namespace tavro::server
