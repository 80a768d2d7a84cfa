// DictionaryTranslator's reply: the curated answers for frequent words, the grammar of a
// dictionary headword, the senses cleaned for showing, and the JSON the route sends.

#include "language/dictionary_translator.h"

#include "common/utf8_text.h"
#include "language/ascii_spelling.h"
#include "language/lookup_error.h"

#include <algorithm>

namespace tavro::server {

namespace {

std::string quoted(const std::string &word) { return "\xE2\x80\x9C" + excerpt(word) + "\xE2\x80\x9D"; }

bool isInfinitiveIn(const VerbIndex *verbs, const std::string &word)
{
    if (!verbs)
        return false;
    const auto found = verbs->verbsOf(word);
    return std::any_of(found.begin(), found.end(), [&](const IndexedVerb &verb) { return verb.infinitive == word; });
}

/// "comfort (consolar)": a sense the machine-made dictionaries give through a verb the word is a
/// form of, named in brackets at the end. The bracket names the base form of every sense, so the
/// verb index decides: "fichier", "heure" and "miroir" end like infinitives but are nouns. Only a
/// language without an index falls back on the infinitive's endings.
bool isThroughAVerb(const std::string &sense, const VerbIndex *verbs)
{
    if (!sense.ends_with(')'))
        return false;
    const std::size_t open = sense.rfind('(');
    if (open == std::string::npos)
        return false;
    const std::string inside = sense.substr(open + 1, sense.size() - open - 2);
    const std::string word = inside.substr(0, inside.find_first_of(";+ "));
    if (verbs)
        return isInfinitiveIn(verbs, word);
    return word.ends_with("ar") || word.ends_with("er") || word.ends_with("ir") || word.ends_with("re")
        || word.ends_with("arse") || word.ends_with("erse") || word.ends_with("irse");
}

/// "l'entrée", "l’uomo": a word that begins with the elided article.
bool hasElidedArticle(std::string_view word)
{
    return word.size() > 2 && (word[0] == 'l' || word[0] == 'L') && (word.substr(1).starts_with("'") || word.substr(1).starts_with("\xE2\x80\x99"));
}

bool isFunctionWordClass(const std::string &partOfSpeech)
{
    return partOfSpeech == "article" || partOfSpeech == "determiner" || partOfSpeech == "preposition";
}

std::string sensesText(const WordAnswer &answer)
{
    std::string text;
    if (answer.guess)
        text = "(guess: " + answer.baseForm + ")\n";
    else if (!answer.baseForm.empty())
        text = "(" + answer.baseForm + ")\n";
    for (const ShownSense &sense : answer.senses) {
        if (&sense != &answer.senses.front())
            text += '\n';
        text += sense.text;
        for (const std::string &label : sense.labels)
            text += " [" + label + "]";
    }
    return text;
}

void putIfKnown(Json &reply, const char *member, const std::string &value)
{
    if (!value.empty())
        reply[member] = value;
}

} // namespace

Json DictionaryTranslator::replyOf(const WordAnswer &answer)
{
    Json reply;
    reply["meaning"] = sensesText(answer);
    reply["headword"] = answer.headword;
    putIfKnown(reply, "baseForm", answer.guess ? "" : answer.baseForm);
    putIfKnown(reply, "partOfSpeech", answer.grammar.partOfSpeech);
    putIfKnown(reply, "gender", answer.grammar.gender);
    const std::string article = germanArticle(answer.grammar.gender);
    if (!article.empty() && answer.grammarLine.starts_with(article + " "))
        reply["article"] = article;
    putIfKnown(reply, "plural", answer.plural);
    putIfKnown(reply, "grammar", answer.grammarLine);
    Json senses = Json::array();
    for (const ShownSense &sense : answer.senses) {
        Json item{{"text", sense.text}, {"labels", sense.labels}};
        putIfKnown(item, "partOfSpeech", sense.partOfSpeech);
        senses.push_back(std::move(item));
    }
    reply["senses"] = std::move(senses);
    reply["guess"] = answer.guess;
    return reply;
}

Json DictionaryTranslator::meaningReply(const MeaningRequest &request)
{
    // "e'" for "è": the sentence shows the accent the keyboard lacked, and "e" alone is "and".
    // "po'" (a little) is a shortened word, not an accent: where no "pò" is known, as written.
    const auto from = languageOfLocale(request.sourceLanguage);
    if (std::string accented = from ? accentWrittenAsApostrophe(request.word, request.context, from->code) : "";
        !accented.empty()) {
        MeaningRequest asAccented = request;
        asAccented.word = std::move(accented);
        try {
            return meaningReplyAsWritten(asAccented);
        } catch (const LookupError &error) {
            if (error.kind() != LookupError::Kind::notFound)
                throw;
        }
    }
    return meaningReplyAsWritten(request);
}

Json DictionaryTranslator::meaningReplyAsWritten(const MeaningRequest &request)
{
    const auto from = languageOfLocale(request.sourceLanguage);
    if (!from)
        throw LookupError(LookupError::Kind::unsupportedLanguage,
                          "Tavro has no dictionaries for books in \"" + excerpt(request.sourceLanguage)
                              + "\". Choose the book's language under Language & Voice.");
    auto to = languageNamed(request.targetLanguage);
    if (!to)
        throw LookupError(LookupError::Kind::unsupportedLanguage,
                          "Tavro has no dictionaries into \"" + excerpt(request.targetLanguage)
                              + "\". Choose your language under Language & Voice.");
    const std::string wanted = from->englishName + "\xE2\x80\x93" + to->englishName;
    auto dictionaries = m_catalog.dictionaries(from->code, to->code);
    std::string note;
    // No dictionary into the learner's language: the nearest Tavro has is the one into English,
    // which most learners read, labelled so that nobody takes it for their own language.
    if (dictionaries.empty() && to->code != "eng") {
        dictionaries = m_catalog.dictionaries(from->code, "eng");
        if (!dictionaries.empty()) {
            note = "Tavro has no " + wanted + " dictionary. In English:\n";
            to = languageNamed("eng");
        }
    }
    if (dictionaries.empty())
        throw LookupError(LookupError::Kind::noDictionary, "Tavro has no " + wanted + " dictionary yet, so "
                                                               + from->englishName + " words have no meanings here.");
    const std::string pair = from->englishName + "\xE2\x80\x93" + to->englishName;
    const auto withNote = [&note](Json reply) {
        if (!note.empty()) {
            reply["meaning"] = note + reply["meaning"].get<std::string>();
            reply["note"] = note.substr(0, note.size() - 1);
        }
        return reply;
    };
    // The curated glosses are English.
    if (to->code == "eng")
        if (auto curated = curatedAnswer(request, from->code))
            return withNote(replyOf(*curated));
    std::vector<const DictdDictionary *> searched;
    for (const auto &dictionary : dictionaries)
        searched.push_back(dictionary.get());
    const auto hit = lookUp(searched, request.word, from->code, verbsOf(from->code), namesOf(from->code), to->code);
    const WordAnswer answer = hit ? dictionaryAnswer(*hit, request, from->code, to->code) : WordAnswer{};
    if (answer.senses.empty())
        throw LookupError(LookupError::Kind::notFound, quoted(request.word) + " is not in the " + pair
                                                           + " dictionary. Try the word's dictionary form, or check "
                                                             "its spelling.");
    return withNote(replyOf(answer));
}

std::optional<WordAnswer> DictionaryTranslator::curatedAnswer(const MeaningRequest &request, const std::string &languageCode)
{
    const VerbIndex *verbs = verbsOf(languageCode);
    const IsVerbForm isVerb = [verbs](const std::string &word) { return verbs && !verbs->verbsOf(word).empty(); };
    std::vector<FrequentRole> roles = m_frequent.rolesOf(request.word, languageCode, request.context, isVerb);
    // "n'y", "l'ha": an elided word before a frequent one is answered by the frequent one, the
    // elided word being the dictionaries' business only when the whole is listed.
    const std::string_view written(request.word);
    for (const std::string_view apostrophe : {"'", "\xE2\x80\x99"}) {
        const std::size_t at = written.find(apostrophe);
        const std::size_t after = at + apostrophe.size();
        if (roles.empty() && at != std::string_view::npos && at <= 3 && after < written.size())
            roles = m_frequent.rolesOf(written.substr(after), languageCode, request.context, isVerb);
    }
    if (roles.empty())
        return std::nullopt;
    WordAnswer answer;
    answer.headword = toLowerUtf8(request.word);
    answer.baseForm = roles.front().baseForm;
    answer.grammar.partOfSpeech = roles.front().partOfSpeech;
    answer.grammarLine = roles.front().partOfSpeech;
    for (const FrequentRole &role : roles)
        answer.senses.push_back(ShownSense{role.gloss, {}, role.partOfSpeech});
    return answer;
}

WordAnswer DictionaryTranslator::dictionaryAnswer(const DictionaryHit &hit, const MeaningRequest &request,
                                                  const std::string &from, const std::string &to)
{
    WordAnswer answer;
    answer.headword = hit.headword;
    answer.guess = hit.headword.find(" + ") != std::string::npos;
    if (answer.guess || (hit.headword != request.word && hit.headword != toLowerUtf8(request.word)))
        answer.baseForm = hit.headword;
    // FreeDict's Spanish-English dictionary lost the spaces of its multi-word items
    // ("giveriseto"); they come back where the headwords of the dictionary out of the learner's
    // language know each piece. Elsewhere a word that dictionary lacks ("impersonate") is whole.
    const auto words = from == "spa" ? m_catalog.dictionary(to, from) : nullptr;
    const WordCheck isWord = words ? WordCheck([words](std::string_view text) { return words->contains(text); }) : WordCheck();
    // After an article or a preposition the word is a noun ("sin consuelo"): the senses the
    // dictionary gives through a verb it is also a form of ("comfort (consolar)") do not apply.
    // Where every sense is a verb's, the word is one after all: "pour inclure", "en utilisant".
    const VerbIndex *verbs = verbsOf(from);
    std::vector<ShownSense> shown;
    for (const std::string &sense : hit.senses)
        if (ShownSense cleaned = shownSense(sense, isWord); !cleaned.text.empty())
            shown.push_back(std::move(cleaned));
    const std::string before = m_frequent.classBefore(request.word, from, request.context);
    // "l'entrée": the elided article, unless a pronoun or "ne" before it makes it the object
    // pronoun ("je l'aime", "il ne l'a pas").
    const bool afterElidedArticle = (from == "fra" || from == "ita") && hasElidedArticle(request.word)
        && before != "pronoun" && before != "adverb";
    const bool afterFunctionWord = afterElidedArticle || (from != "deu" && isFunctionWordClass(before));
    const bool nounByPlace = afterFunctionWord && std::any_of(shown.begin(), shown.end(), [&](const ShownSense &sense) {
        return !isThroughAVerb(sense.text, verbs);
    });
    for (ShownSense &sense : shown)
        if (!(nounByPlace && isThroughAVerb(sense.text, verbs)))
            answer.senses.push_back(std::move(sense));
    if (nounByPlace && answer.baseForm.size() > 0 && !answer.senses.empty())
        answer.baseForm.clear();
    // A form answered under its infinitive ("furono": essere) takes the table's sense of the
    // verb where the table has one: a dictionary may list "essere" as "sit, avail" first.
    if (const auto roles = answer.guess || answer.baseForm.empty() || to != "eng"
                               ? std::vector<FrequentRole>{}
                               : m_frequent.rolesOf(answer.baseForm, from, {}, {});
        !roles.empty() && roles.front().partOfSpeech == "verb" && isInfinitiveIn(verbs, answer.baseForm))
        answer.senses = {ShownSense{roles.front().gloss, {}, "verb"}};
    if (!answer.guess)
        addGrammar(answer, request.word, from, to);
    if (nounByPlace)
        answer.grammar.partOfSpeech = "noun";
    return answer;
}

void DictionaryTranslator::addGrammar(WordAnswer &answer, const std::string &word, const std::string &from, const std::string &to)
{
    // FreeDict's Spanish-German dictionary tags the genders its Spanish-English one leaves out.
    auto sources = m_catalog.dictionaries(from, to);
    if (from != "deu")
        for (auto &dictionary : m_catalog.dictionaries(from, "deu"))
            sources.push_back(std::move(dictionary));
    const EntriesOf entriesOf = [&sources](const std::string &lowerForm) {
        std::vector<std::string> entries;
        for (const auto &dictionary : sources)
            for (std::string &entry : dictionary->entries(lowerForm))
                entries.push_back(std::move(entry));
        return entries;
    };
    const std::string headword = answer.baseForm.empty() ? answer.headword : answer.baseForm;
    std::vector<std::string> entries = entriesOf(toLowerUtf8(headword));
    if (from == "deu")
        entries = entriesInCase(entries, startsUpperCase(word));
    answer.grammar = grammarOfEntries(entries);
    const WordGrammar &grammar = answer.grammar;
    if (grammar.partOfSpeech != "noun") {
        answer.grammarLine = grammar.partOfSpeech;
        return;
    }
    if (from == "deu" && !grammar.gender.empty() && !grammar.pluralOnly) {
        answer.plural = germanPlural(grammar.headword, entries, entriesOf);
        const std::string note = germanPluralNote(grammar.headword, answer.plural, grammar.noPlural);
        answer.grammarLine = germanArticle(grammar.gender) + " " + grammar.headword + (note.empty() ? "" : ", " + note);
        if (toLowerUtf8(grammar.headword) != toLowerUtf8(word))
            answer.baseForm = grammar.headword;
        return;
    }
    answer.grammarLine = grammar.pluralOnly ? "noun, plural" : "noun" + (grammar.gender.empty() ? "" : ", " + grammar.gender);
}

} // namespace tavro::server
