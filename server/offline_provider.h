#pragma once

#include "dictionary_catalog.h"
#include "translation_provider.h"

#include <string>
#include <vector>

namespace tavro::server {

/// The result of looking a word up: the headword that matched and the cleaned senses.
struct DictionaryHit {
    std::string headword;
    std::vector<std::string> senses;
};

/// Meanings from the installed FreeDict dictionaries; works offline. Conjugation is not known
/// offline, so every word is answered {"isVerb": false}.
class OfflineProvider final : public TranslationProvider {
public:
    explicit OfflineProvider(std::filesystem::path dictionaryDirectory);

    std::string meaning(const MeaningRequest &request) override;
    Json conjugation(const std::string &word, const std::string &sourceLanguage) override;

    /// Looks `word` up as given, lower-cased, then by base-form guesses; nothing when no form has
    /// an entry with a usable sense.
    static std::optional<DictionaryHit> lookUp(const DictdDictionary &dictionary, const std::string &word,
                                               const std::string &languageCode);

    /// The senses of raw dictd entries: translation lines without pronunciation, grammar tags,
    /// examples, notes and cross-references; duplicates removed, plain senses first.
    static std::vector<std::string> cleanSenses(const std::vector<std::string> &entries);

private:
    DictionaryCatalog m_catalog;
};

} // namespace tavro::server
