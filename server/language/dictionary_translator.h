#pragma once

#include "language/dictionary_catalog.h"
#include "language/frequent_words.h"
#include "language/given_names.h"
#include "language/shown_sense.h"
#include "language/translator.h"
#include "language/verb_index.h"
#include "language/word_grammar.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tavro::server {

/// The result of looking a word up: the headword that matched and the cleaned senses.
struct DictionaryHit {
    std::string headword;
    std::vector<std::string> senses;
};

/// Everything the reply says about one tapped word, before it is written as JSON.
struct WordAnswer {
    std::string headword;        ///< the entry that answered, as the dictionary writes it
    std::string baseForm;        ///< the dictionary form, where the word is another form of it
    WordGrammar grammar;
    std::string plural;          ///< a German noun's plural ("Häuser"), where the dictionaries list it
    std::string grammarLine;     ///< "der Rücken, -", "la maison", "noun" …, for the sheet to show apart
    std::vector<ShownSense> senses;
    bool guess = false;          ///< read from the word's parts, not found as a whole
};

/// Meanings from the installed dictd dictionaries and conjugations from the conjugation indexes
/// (one file per language, "<code>.conjugations", made by tavro-verb-index); works offline.
/// First names come from the German name list ("deu.names") beside the indexes.
/// The indexes and lists are opened at construction: missing or damaged ones are reported in one
/// log line for the indexes and one for the list; a language without its index answers
/// {"isVerb": false}, and without the list names stay unanswered.
class DictionaryTranslator final : public Translator {
public:
    explicit DictionaryTranslator(std::filesystem::path dictionaryDirectory,
                                  const std::filesystem::path &languageDataDirectory = defaultLanguageDataDirectory());

    std::string meaning(const MeaningRequest &request) override;
    /// The meaning with its grammar and senses apart; curated answers for the most frequent
    /// words (frequent_words.h) come before the dictionaries.
    Json meaningReply(const MeaningRequest &request) override;
    Json conjugation(const std::string &word, const std::string &sourceLanguage) override;

    /// TAVRO_LANGUAGE_DATA when set, else "language-data" beside the directory of the running
    /// program (build/bin/tavro-server -> build/language-data, where the build puts the indexes),
    /// else share/tavro/language-data under the prefix the program is installed in.
    static std::filesystem::path defaultLanguageDataDirectory();

    /// Looks `word` up as given, lower-cased, under the infinitives of the verbs it is a form of,
    /// then by base-form guesses; each form in every dictionary in order before the next form.
    /// A capitalised word that none of the first three finds and that `names` lists (or its German
    /// genitive "Gregors") is answered before the guesses as a name, described in the learner's
    /// `ownLanguage` (ISO 639-3): headword "Gregor", sense "a man's name".
    /// When no form has an entry, a word that begins a paired expression answers with it
    /// (headword "zwar …, aber …"), and a word made of listed words (a German compound, a
    /// hyphenated word) with its parts: headword "fenster + scheibe", one sense "window + pane".
    /// Nothing when neither finds an entry with a usable sense.
    static std::optional<DictionaryHit> lookUp(const std::vector<const DictdDictionary *> &dictionaries,
                                               const std::string &word, const std::string &languageCode,
                                               const VerbIndex *verbs = nullptr, const GivenNames *names = nullptr,
                                               std::string_view ownLanguage = "eng");
    static std::optional<DictionaryHit> lookUp(const DictdDictionary &dictionary, const std::string &word,
                                               const std::string &languageCode)
    {
        return lookUp(std::vector<const DictdDictionary *>{&dictionary}, word, languageCode);
    }

    /// The conjugation reply for `word` from `verbs`: the preferred verb among those that have
    /// the form, or {"isVerb": false}.
    static Json conjugationOf(const VerbIndex &verbs, const std::string &word, const std::string &languageCode);

    /// The senses of raw dictd entries: translation lines without pronunciation, grammar tags,
    /// examples, notes and cross-references; duplicates removed, plain senses first, the plain
    /// ones most senses agree on before the others.
    static std::vector<std::string> cleanSenses(const std::vector<std::string> &entries);

    /// `answer` as the reply of "/api/translate/word" (docs/http_api.md).
    static Json replyOf(const WordAnswer &answer);

private:
    /// meaningReply for the word as the request spells it.
    Json meaningReplyAsWritten(const MeaningRequest &request);
    std::optional<WordAnswer> curatedAnswer(const MeaningRequest &request, const std::string &languageCode);
    WordAnswer dictionaryAnswer(const DictionaryHit &hit, const MeaningRequest &request, const std::string &from,
                                const std::string &to);
    /// The grammar of `hit`'s headword from the dictionaries out of `from` that tag their
    /// entries; for a German noun its article and plural too.
    void addGrammar(WordAnswer &answer, const std::string &word, const std::string &from, const std::string &to);
    /// Whether a compound part found as `hit` is of a class compounds are made of: every part a
    /// noun, verb, adjective or numeral, and the last a noun, as listed or with a case ending.
    static bool plausibleCompoundPart(const std::vector<const DictdDictionary *> &dictionaries,
                                      const DictionaryHit &hit, const std::string &form, bool last);
    static void putWidelySharedFirst(std::vector<std::string> &plain, const std::vector<std::string> &labelled);
    static std::optional<DictionaryHit> lookUpWhole(const std::vector<const DictdDictionary *> &dictionaries,
                                                    const std::string &word, const std::string &languageCode,
                                                    const VerbIndex *verbs, const GivenNames *names,
                                                    std::string_view ownLanguage);
    /// The entry of a paired expression that the lower-case `word` begins ("zwar …, aber …",
    /// "sowohl … als auch"), for a word the dictionaries list only so.
    static std::optional<DictionaryHit> pairedExpressionOf(const std::vector<const DictdDictionary *> &dictionaries,
                                                           const std::string &word);
    /// The entry of exactly `form` in the first dictionary that has one with a usable sense; of
    /// entries whose headwords differ only in case, those spelt as `written` come first.
    /// `senses` of one dictionary with those whose first word another of `others` gives for
    /// `form` first, in their order.
    static void putAgreedFirst(std::vector<std::string> &senses, const std::vector<const DictdDictionary *> &others,
                               const std::string &form);
    static std::optional<DictionaryHit> entryOf(const std::vector<const DictdDictionary *> &dictionaries,
                                                const std::string &form, const std::string &written);
    const VerbIndex *verbsOf(const std::string &languageCode) const;
    const GivenNames *namesOf(const std::string &languageCode) const;

    DictionaryCatalog m_catalog;
    std::map<std::string, std::unique_ptr<const VerbIndex>> m_verbs; ///< fixed after construction
    std::map<std::string, std::unique_ptr<const GivenNames>> m_names; ///< fixed after construction
    FrequentWords m_frequent{builtInFrequentWords()};
};

} // namespace tavro::server
