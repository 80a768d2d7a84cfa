#pragma once
// The answers behind "/api/translate/word" and "/api/translate/conjugate".

#include "common/json.h"

#include <string>

namespace tavro::server {

/// One word-meaning question, as the desktop program sends it.
struct MeaningRequest {
    std::string word;
    std::string context;
    std::string sourceLanguage; ///< the book's speech locale, e.g. "de-DE"
    std::string targetLanguage; ///< the reader's own language by name, e.g. "English"
};

/// A source of meanings and conjugations. Implementations are safe to call from several threads
/// and report failures as LookupError (language/lookup_error.h): `notFound` when the word is
/// unknown.
class Translator {
public:
    virtual ~Translator() = default;

    /// The meaning in the target language, as a few readable lines.
    virtual std::string meaning(const MeaningRequest &request) = 0;

    /// The whole reply of "/api/translate/word": {"meaning": ...} and, where the translator knows
    /// them, the grammar and the senses apart (docs/http_api.md). This one holds the text alone.
    virtual Json meaningReply(const MeaningRequest &request)
    {
        Json reply;
        reply["meaning"] = meaning(request);
        return reply;
    }

    /// The conjugation object: {"isVerb": false} or {"isVerb": true, "infinitive", "tenses"}.
    virtual Json conjugation(const std::string &word, const std::string &sourceLanguage) = 0;
};

} // namespace tavro::server
