#include "language/dictionary_translator.h"

#include "common/utf8_text.h"
#include "language/clitics.h"
#include "language/english_function_words.h"
#include "language/inflection.h"
#include "language/lookup_error.h"
#include "language/word_parts.h"
#include "language/wordnet_senses.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <iostream>
#include <set>
#include <unistd.h>

namespace tavro::server {

namespace {

constexpr std::size_t maxSenses = 6;
constexpr std::size_t maxSenseChars = 160;
// WordNet's senses are whole definitions, not one-word translations: fewer of them fit a sheet.
constexpr std::size_t maxDefinitions = 4;

std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == ','))
        s.remove_suffix(1);
    return s;
}

bool startsWithAny(std::string_view line, std::initializer_list<std::string_view> prefixes)
{
    return std::any_of(prefixes.begin(), prefixes.end(), [&](auto p) { return line.starts_with(p); });
}

/// Removes <grammar tags>, braces and doubled spaces from one sense line.
std::string stripMarkup(std::string_view line)
{
    std::string out;
    int angle = 0;
    for (const char c : line) {
        if (c == '<') {
            ++angle;
        } else if (c == '>' && angle > 0) {
            // A tag between two words stands for a space: "user <n>DAU" is not "userDAU".
            if (--angle == 0 && !out.empty() && out.back() != ' ')
                out += ' ';
        } else if (angle == 0 && c != '{' && c != '}') {
            if (c == ' ' && (out.empty() || out.back() == ' '))
                continue;
            out += c;
        }
    }
    // Tags removed before a comma or at the end leave " ," and trailing spaces behind.
    for (std::size_t at; (at = out.find(" ,")) != std::string::npos;)
        out.erase(at, 1);
    return std::string(trim(out));
}

bool isBareNumbering(std::string_view line)
{
    return !line.empty() && line.find_first_not_of("0123456789. ") == std::string_view::npos;
}

/// "2. go, ride": digits, a full stop, a space and some text.
bool isNumberedLine(std::string_view line)
{
    std::size_t i = 0;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9')
        ++i;
    return i > 0 && i + 2 < line.size() && line[i] == '.' && line[i + 1] == ' ' && line[i + 2] != ' ';
}

/// "1. maison 2." -> "1. maison": the next sense's number left at the end of a line.
void dropTrailingNumber(std::string &sense)
{
    if (sense.empty() || sense.back() != '.')
        return;
    std::size_t i = sense.size() - 1;
    while (i > 0 && sense[i - 1] >= '0' && sense[i - 1] <= '9')
        --i;
    if (i < sense.size() - 1 && i > 0 && sense[i - 1] == ' ')
        sense = std::string(trim(std::string_view(sense).substr(0, i - 1)));
}

/// A sense cut down to stand beside others: "1. [Br.] window, pane; glass" -> "window".
std::string mainSense(std::string_view sense)
{
    if (isNumberedLine(sense))
        sense.remove_prefix(sense.find(' ') + 1);
    while (sense.starts_with('[') && sense.find(']') != std::string_view::npos)
        sense = trim(sense.substr(sense.find(']') + 1));
    int depth = 0;
    std::size_t end = 0;
    for (; end < sense.size(); ++end) {
        const char c = sense[end];
        depth += c == '(' ? 1 : c == ')' && depth > 0 ? -1 : 0;
        if (depth == 0 && (c == ';' || c == ','))
            break;
    }
    return std::string(trim(sense.substr(0, end)));
}

/// The book languages with conjugation data.
constexpr std::array<const char *, 4> conjugatedLanguages{"deu", "fra", "ita", "spa"};
/// The book languages with a list of first names. The same source's English, French, Spanish and
/// Italian lists also hold places, words and surnames ("Italy", "Bah", "Sacramentos"), which would
/// be answered as names; its German list is first names only.
constexpr std::array<const char *, 1> namedLanguages{"deu"};

Json notAVerb()
{
    Json reply;
    reply["isVerb"] = false;
    return reply;
}

/// The file "<code><extension>" of each language in `codes` that opens as a `Data`. One line for
/// all those that do not: the server is useful without them, so this is a note, not a stop.
template <typename Data, std::size_t N>
std::map<std::string, std::unique_ptr<const Data>> openEach(const std::array<const char *, N> &codes,
                                                            const std::filesystem::path &directory,
                                                            const std::string &extension, std::string_view unavailable)
{
    std::map<std::string, std::unique_ptr<const Data>> opened;
    std::string problems;
    for (const char *code : codes) {
        try {
            opened[code] = std::make_unique<const Data>(directory / (code + extension));
        } catch (const std::exception &e) {
            problems += std::string(problems.empty() ? "" : "; ") + languageNamed(code)->englishName + " " + e.what();
        }
    }
    if (!problems.empty())
        std::cerr << "tavro-server: " << unavailable << ": " << problems << '\n';
    return opened;
}

} // namespace

DictionaryTranslator::DictionaryTranslator(std::filesystem::path dictionaryDirectory,
                                           const std::filesystem::path &languageDataDirectory)
    : m_catalog(std::move(dictionaryDirectory), languageDataDirectory)
    , m_verbs(openEach<VerbIndex>(conjugatedLanguages, languageDataDirectory, ".conjugations",
                                  "offline conjugation unavailable (verbs answer isVerb false)"))
    , m_names(openEach<GivenNames>(namedLanguages, languageDataDirectory, ".names",
                                   "first-name list unavailable (names stay unanswered)"))
{
}

std::filesystem::path DictionaryTranslator::defaultLanguageDataDirectory()
{
    if (const char *dir = std::getenv("TAVRO_LANGUAGE_DATA"); dir && *dir)
        return dir;
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return "language-data";
    // A build keeps the indexes beside bin/; an installation under a prefix keeps them with its
    // other data (/usr/bin/tavro-server -> /usr/share/tavro/language-data).
    const std::filesystem::path prefix = program.parent_path().parent_path();
    const std::filesystem::path built = prefix / "language-data";
    const std::filesystem::path installed = prefix / "share" / "tavro" / "language-data";
    return std::filesystem::is_directory(built, error) || !std::filesystem::is_directory(installed, error) ? built
                                                                                                          : installed;
}

const VerbIndex *DictionaryTranslator::verbsOf(const std::string &languageCode) const
{
    const auto it = m_verbs.find(languageCode);
    return it == m_verbs.end() ? nullptr : it->second.get();
}

const GivenNames *DictionaryTranslator::namesOf(const std::string &languageCode) const
{
    const auto it = m_names.find(languageCode);
    return it == m_names.end() ? nullptr : it->second.get();
}

Json DictionaryTranslator::conjugationOf(const VerbIndex &verbs, const std::string &word, const std::string &languageCode)
{
    // A capitalised German word that is only an infinitive is a noun made from it: "das Leben".
    const bool germanNoun = languageCode == "deu" && startsUpperCase(word);
    for (const std::string &form : verbFormCandidates(word, languageCode)) {
        const std::vector<IndexedVerb> found = verbs.verbsOf(form);
        if (found.empty())
            continue;
        if (germanNoun && found.front().infinitive == form)
            return notAVerb();
        Json reply = Json::parse(found.front().reply, nullptr, false);
        if (reply.is_object())
            return reply;
    }
    for (const IndexedVerb &verb : imperativeVerbsOf(verbs, toLowerUtf8(word), languageCode))
        if (Json reply = Json::parse(verb.reply, nullptr, false); reply.is_object())
            return reply;
    return notAVerb();
}

namespace {

// The content words of a sense, lower-cased and without a plural "s": "[arch.] Windows" -> window.
std::vector<std::string> contentWords(const std::string &sense)
{
    std::vector<std::string> words;
    std::string word;
    int bracketDepth = 0;
    const auto flush = [&] {
        if (word.size() > 3 && word.back() == 's' && word[word.size() - 2] != 's')
            word.pop_back();
        // Two letters make a word too ("go", "do"); the short words of grammar do not count.
        static const std::set<std::string> grammar{"the", "sth", "and", "something", "somebody", "of", "to", "in",
                                                   "on", "at", "by", "an", "as", "or", "is", "it", "up", "be",
                                                   "so", "no", "if", "sb"};
        if (word.size() > 1 && !grammar.contains(word))
            words.push_back(word);
        word.clear();
    };
    for (const char c : sense) {
        if (c == '[' || c == '(')
            ++bracketDepth;
        else if ((c == ']' || c == ')') && bracketDepth > 0)
            --bracketDepth;
        else if (bracketDepth == 0 && (std::isalpha(static_cast<unsigned char>(c)) || (c & 0x80))) {
            word += char(std::tolower(static_cast<unsigned char>(c)));
            continue;
        }
        flush();
    }
    flush();
    return words;
}

// Whether one item of a sense ("vista [poet.]") carries a label of a word seldom met.
bool isUncommonItem(const std::string &item)
{
    static const char *const labels[] = {"[poet.]", "[obs.]", "[archaic]", "[rare]", "[dated]", "[old]", "[literary]",
                                         "[liter.]"};
    return std::any_of(std::begin(labels), std::end(labels),
                       [&](const char *label) { return item.find(label) != std::string::npos; });
}

/// "DAU", "DAT": two or more letters, every one a capital.
bool isWrittenInCapitals(std::string_view word)
{
    std::size_t letters = 0;
    for (std::size_t pos = 0; pos < word.size();) {
        const std::size_t start = pos;
        if (!isLetterOrDigit(nextCodePoint(word, pos)))
            return false;
        const std::string_view letter = word.substr(start, pos - start);
        if (toLowerUtf8(letter) == letter)
            return false;
        ++letters;
    }
    return letters >= 2;
}

/// Whether the first line of `entry` holds `word` as a word of its own: "... User (DAU /dˈaʊ/)".
bool firstLineWrites(std::string_view entry, std::string_view word)
{
    const std::string_view line = entry.substr(0, std::min(entry.find('\n'), entry.size()));
    for (std::size_t at = 0; (at = line.find(word, at)) != std::string_view::npos; ++at) {
        const auto letterAt = [&](std::size_t i) { return std::isalnum(static_cast<unsigned char>(line[i])) || (line[i] & 0x80); };
        const bool startsWord = at == 0 || !letterAt(at - 1);
        const bool endsWord = at + word.size() == line.size() || !letterAt(at + word.size());
        if (startsWord && endsWord)
            return true;
    }
    return false;
}

// The headword of a dictd entry: its first line up to the pronunciation or the word class.
std::string_view headwordOf(std::string_view entry)
{
    const std::string_view header = entry.substr(0, std::min(entry.find('\n'), entry.size()));
    return trim(header.substr(0, header.find_first_of("/<")));
}

} // namespace

// A dictionary may list a headword's rare or technical senses first, and the plural of such a
// sense without its domain label ("Fenster": boxes, windows, [comp.] box, [arch.] window, ...).
// The meaning most of the senses agree on is the one a reader most likely meets, so plain senses
// are ordered by how many other senses share their first word, those whose first word the
// dictionary marks as uncommon last; ties keep the dictionary's order.
void DictionaryTranslator::putWidelySharedFirst(std::vector<std::string> &plain, const std::vector<std::string> &labelled)
{
    // A dictionary that numbers its senses has ordered them itself.
    if (plain.size() < 2 || std::any_of(plain.begin(), plain.end(), [](const std::string &sense) { return isNumberedLine(sense); }))
        return;
    // The content words of every sense, and the words the dictionary marks somewhere as poetic,
    // obsolete or rare ("view, vista [poet.]"): no common meaning, wherever else they stand alone.
    std::vector<std::vector<std::string>> words;
    std::set<std::string> uncommon;
    const auto note = [&](const std::string &sense) {
        words.push_back(contentWords(sense));
        for (std::size_t start = 0; start < sense.size();) {
            const std::size_t end = std::min(sense.find(',', start), sense.size());
            const std::string item = sense.substr(start, end - start);
            if (isUncommonItem(item))
                for (std::string &word : contentWords(item))
                    uncommon.insert(std::move(word));
            start = end + 1;
        }
    };
    for (const std::string &sense : plain)
        note(sense);
    for (const std::string &sense : labelled)
        note(sense);
    // A sense is judged by its first word, its headline: a long list of near-synonyms shares
    // some word with almost every other sense without being the common meaning.
    std::vector<std::pair<int, std::string>> scored;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        int score = 0;
        if (!words[i].empty()) {
            const std::string &headline = words[i].front();
            if (uncommon.contains(headline))
                score = -1;
            else
                for (std::size_t j = 0; j < words.size(); ++j)
                    score += j != i && std::find(words[j].begin(), words[j].end(), headline) != words[j].end() ? 1 : 0;
        }
        scored.emplace_back(score, std::move(plain[i]));
    }
    std::stable_sort(scored.begin(), scored.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    for (std::size_t i = 0; i < plain.size(); ++i)
        plain[i] = std::move(scored[i].second);
}

std::vector<std::string> DictionaryTranslator::cleanSenses(const std::vector<std::string> &entries)
{
    if (!entries.empty() && isWordNetEntry(entries.front())) {
        std::vector<std::string> definitions;
        for (const std::string &entry : entries)
            for (std::string &definition : wordNetSenses(entry, maxDefinitions, maxSenseChars))
                if (definitions.size() < maxDefinitions)
                    definitions.push_back(std::move(definition));
        return definitions;
    }
    // Plain senses first, then those with a domain label ("[adm.] ..."), then those of entries for
    // a word part ("Haus… /.../": compounds, not the word itself).
    std::vector<std::string> plain, labelled, parts;
    const auto known = [&](const std::string &sense) {
        for (const auto *bucket : {&plain, &labelled, &parts})
            if (std::find(bucket->begin(), bucket->end(), sense) != bucket->end())
                return true;
        return false;
    };
    for (const std::string &entry : entries) {
        const std::string_view text(entry);
        const std::size_t headerEnd = std::min(text.find('\n'), text.size());
        const bool wordPart = headwordOf(text).ends_with("\xE2\x80\xA6");

        std::vector<std::string_view> lines;
        for (std::size_t start = headerEnd; start < text.size();) {
            std::size_t end = text.find('\n', start + 1);
            if (end == std::string_view::npos)
                end = text.size();
            lines.push_back(trim(text.substr(start + 1, end - start - 1)));
            start = end;
        }
        // Some dictionaries number their translations and follow each with an explanation in the
        // book's language; the numbered lines are then the ones to show.
        const bool hasNumbered = std::any_of(lines.begin(), lines.end(), isNumberedLine);
        for (std::string_view line : lines) {
            if (line.empty() || line.front() == '"' || isBareNumbering(line)
                || startsWithAny(line, {"Synonym", "Antonym", "see:", "See:", "Note:", "Notes:", "Example", "{"}))
                continue;
            if (hasNumbered && !isNumberedLine(line))
                continue;
            std::string sense = stripMarkup(line);
            dropTrailingNumber(sense);
            if (sense.empty() || isBareNumbering(sense))
                continue;
            if (codePointCount(sense) > maxSenseChars)
                sense = utf8Prefix(sense, maxSenseChars - 1) + "\xE2\x80\xA6";
            auto &bucket = wordPart ? parts : sense.front() == '[' ? labelled : plain;
            if (!known(sense))
                bucket.push_back(std::move(sense));
        }
    }
    putWidelySharedFirst(plain, labelled);
    plain.insert(plain.end(), labelled.begin(), labelled.end());
    plain.insert(plain.end(), parts.begin(), parts.end());
    if (plain.size() > maxSenses)
        plain.resize(maxSenses);
    return plain;
}

std::optional<DictionaryHit> DictionaryTranslator::lookUpWhole(const std::vector<const DictdDictionary *> &dictionaries,
                                                          const std::string &word, const std::string &languageCode,
                                                          const VerbIndex *verbs, const GivenNames *names,
                                                          std::string_view ownLanguage)
{
    std::vector<std::string> forms{word};
    const auto add = [&](std::string candidate) {
        if (std::find(forms.begin(), forms.end(), candidate) == forms.end())
            forms.push_back(std::move(candidate));
    };
    const std::string lower = toLowerUtf8(word);
    add(lower);
    // The word after an elided article as written before the verb it may be a form of:
    // "l'entrée" is the entry, not a form of entrer, as "entrée" alone is.
    if (languageCode == "fra" || languageCode == "ita")
        add(verbFormCandidates(word, languageCode).front());
    if (verbs) {
        std::vector<std::string> infinitives;
        for (const std::string &form : verbFormCandidates(word, languageCode))
            for (const IndexedVerb &verb : verbs->verbsOf(form))
                infinitives.emplace_back(verb.infinitive);
        for (const IndexedVerb &verb : imperativeVerbsOf(*verbs, lower, languageCode))
            infinitives.emplace_back(verb.infinitive);
        for (const std::string &infinitive : infinitives)
            add(infinitive);
        // Dictionaries list reflexive verbs with their pronoun: "sich erinnern", "se souvenir".
        for (const std::string &infinitive : infinitives)
            for (std::string &reflexive : reflexiveInfinitives(infinitive, languageCode))
                add(std::move(reflexive));
    }
    for (const std::string &form : forms)
        if (auto hit = entryOf(dictionaries, form, form == lower ? word : form))
            return hit;
    // A listed name before the guesses: they read "Grete" as a past tense of a verb "green".
    if (names)
        if (auto name = names->nameIn(word, languageCode, ownLanguage))
            return DictionaryHit{std::move(name->name), {std::move(name->description)}};
    for (const std::string &candidate : baseFormCandidates(lower, languageCode))
        if (std::find(forms.begin(), forms.end(), candidate) == forms.end())
            if (auto hit = entryOf(dictionaries, candidate, candidate))
                return hit;
    return std::nullopt;
}

std::optional<DictionaryHit> DictionaryTranslator::pairedExpressionOf(const std::vector<const DictdDictionary *> &dictionaries,
                                                                 const std::string &word)
{
    // Words such as "zwar" have no entry of their own, only that of the pair they begin. The
    // index drops the ellipsis ("zwar aber"); the entry's first line keeps it ("zwar …, aber …").
    constexpr std::size_t maxPhrases = 32;
    const std::string ellipsis = "\xE2\x80\xA6";
    for (const DictdDictionary *dictionary : dictionaries) {
        for (const std::string_view headword : dictionary->headwordsStartingWith(word + " ", maxPhrases)) {
            for (const std::string &entry : dictionary->entries(headword)) {
                const std::string phrase(headwordOf(entry));
                if (!toLowerUtf8(phrase).starts_with(word + " " + ellipsis))
                    continue;
                std::vector<std::string> senses = cleanSenses({entry});
                if (!senses.empty())
                    return DictionaryHit{phrase, std::move(senses)};
            }
        }
    }
    return std::nullopt;
}

std::optional<DictionaryHit> DictionaryTranslator::entryOf(const std::vector<const DictdDictionary *> &dictionaries,
                                                      const std::string &form, const std::string &written)
{
    // An abbreviation written in capitals ("DAU") is answered by the entries whose first line
    // writes it so ("dümmster anzunehmender User (DAU)"), in any dictionary, before a word of
    // other case in an earlier one ("Dau", a dhow).
    if (isWrittenInCapitals(written))
        for (const DictdDictionary *dictionary : dictionaries) {
            std::vector<std::string> entries = dictionary->entries(toLowerUtf8(form));
            std::erase_if(entries, [&](const std::string &entry) { return !firstLineWrites(entry, written); });
            if (std::vector<std::string> senses = cleanSenses(entries); !senses.empty())
                return DictionaryHit{form, std::move(senses)};
        }
    for (std::size_t at = 0; at < dictionaries.size(); ++at) {
        const DictdDictionary *dictionary = dictionaries[at];
        if (!dictionary->contains(form))
            continue;
        // The index folds case, so "schließen" also finds the plural noun "Schließen" (clasps).
        // In German the case tells the verb from the noun: entries spelt as the word was written
        // come first.
        std::vector<std::string> entries = dictionary->entries(form);
        const auto otherCase = std::stable_partition(entries.begin(), entries.end(),
                                                     [&](const std::string &entry) { return headwordOf(entry) == written; });
        std::vector<std::string> senses = cleanSenses({entries.begin(), otherCase});
        for (std::string &sense : cleanSenses({otherCase, entries.end()})) {
            if (senses.size() < maxSenses && std::find(senses.begin(), senses.end(), sense) == senses.end())
                senses.push_back(std::move(sense));
        }
        if (!senses.empty()) {
            putAgreedFirst(senses, {dictionaries.begin() + std::ptrdiff_t(at) + 1, dictionaries.end()}, form);
            return DictionaryHit{form, std::move(senses)};
        }
    }
    return std::nullopt;
}

void DictionaryTranslator::putAgreedFirst(std::vector<std::string> &senses, const std::vector<const DictdDictionary *> &others,
                                          const std::string &form)
{
    // One dictionary may put a rare sense first ("liste": nomination; "chaîne": fetter); a sense
    // another dictionary also gives is the one a reader most likely meets.
    std::set<std::string> agreed;
    for (const DictdDictionary *other : others)
        for (const std::string &sense : cleanSenses(other->entries(form)))
            for (std::string &word : contentWords(sense))
                agreed.insert(std::move(word));
    if (agreed.empty())
        return;
    std::stable_partition(senses.begin(), senses.end(), [&](const std::string &sense) {
        const std::vector<std::string> words = contentWords(sense);
        return !words.empty() && agreed.contains(words.front());
    });
}

std::optional<DictionaryHit> DictionaryTranslator::lookUp(const std::vector<const DictdDictionary *> &dictionaries,
                                                     const std::string &word, const std::string &languageCode,
                                                     const VerbIndex *verbs, const GivenNames *names,
                                                     std::string_view ownLanguage)
{
    // In an English book read in English, the words of grammar come first: WordNet has none of
    // them, and answers some with something else ("he": helium).
    if (languageCode == "eng" && ownLanguage == "eng")
        if (const auto sense = functionWordSense(toLowerUtf8(word)))
            return DictionaryHit{toLowerUtf8(word), {std::string(*sense)}};
    // The dictionaries list "alla" for "alla fine" (at last): the joined words come first.
    if (auto joined = joinedPrepositionMeaning(toLowerUtf8(word), languageCode); joined && ownLanguage == "eng")
        return DictionaryHit{toLowerUtf8(word), {std::move(*joined)}};
    if (auto hit = lookUpWhole(dictionaries, word, languageCode, verbs, names, ownLanguage))
        return hit;
    if (auto hit = pairedExpressionOf(dictionaries, toLowerUtf8(word)))
        return hit;
    // A listed name is never read as parts, even where no phrase describes it in the learner's
    // language: "Wolfgang" is no wolf's walk.
    const std::string lower = toLowerUtf8(word);
    if (names && names->kindOf(lower))
        return std::nullopt;
    // The genitive in -ns of the few nouns in -e that take it: "des Aberglaubens", "des Namens".
    if (languageCode == "deu" && startsUpperCase(word) && lower.ends_with("ns"))
        if (auto hit = entryOf(dictionaries, lower.substr(0, lower.size() - 2), word.substr(0, word.size() - 2)))
            return hit;
    // A word no dictionary lists may be made of words they do list: answer with the parts and
    // the first sense of each ("fenster + scheibe" / "window + pane").
    // A split tries the same tail after many heads: each form is looked up once, hit or miss.
    std::map<std::string, std::optional<DictionaryHit>> asLast, asFirst;
    const KnownPart known = [&](const std::string &form, bool last) {
        auto &seen = last ? asLast : asFirst;
        auto it = seen.find(form);
        if (it == seen.end()) {
            // Not through the verb index: "gor" (of gären) would make "Gregor" a compound.
            auto hit = last ? lookUpWhole(dictionaries, form, languageCode, nullptr, nullptr, {})
                            : entryOf(dictionaries, form, form);
            if (hit && languageCode == "deu" && !plausibleCompoundPart(dictionaries, *hit, form, last))
                hit.reset();
            it = seen.emplace(form, std::move(hit)).first;
        }
        return it->second.has_value();
    };
    const std::vector<std::string> parts = knownParts(word, languageCode, known);
    if (parts.empty())
        return std::nullopt;
    DictionaryHit hit;
    std::string sense;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto first = asFirst.find(parts[i]);
        const DictionaryHit &partHit = i + 1 < parts.size() && first != asFirst.end() && first->second
                                           ? *first->second
                                           : *asLast.at(parts[i]);
        hit.headword += (hit.headword.empty() ? "" : " + ") + partHit.headword;
        sense += (sense.empty() ? "" : " + ") + mainSense(partHit.senses.front());
    }
    hit.senses.push_back(std::move(sense));
    return hit;
}

std::string DictionaryTranslator::meaning(const MeaningRequest &request)
{
    return meaningReply(request).at("meaning").get<std::string>();
}

bool DictionaryTranslator::plausibleCompoundPart(const std::vector<const DictdDictionary *> &dictionaries,
                                                 const DictionaryHit &hit, const std::string &form, bool last)
{
    std::vector<std::string> entries;
    for (const DictdDictionary *dictionary : dictionaries)
        for (std::string &entry : dictionary->entries(hit.headword))
            entries.push_back(std::move(entry));
    // A head is a noun, capitalised; a first part is read lower-case first, so that "aber" is the
    // conjunction it mostly is, not the noun "das Aber".
    const std::string wordClass = grammarOfEntries(entriesInCase(entries, last)).partOfSpeech;
    // A part whose every sense is capitalised is a name, a place or a people ("Volta", "Ire"):
    // "Voltaire" is not made of them.
    if (std::all_of(hit.senses.begin(), hit.senses.end(), [](const std::string &sense) { return startsUpperCase(sense); }))
        return false;
    if (!last)
        return wordClass == "noun" || wordClass == "verb" || wordClass == "adjective" || wordClass == "numeral";
    // The head is a noun as the dictionary lists it (plurals have entries of their own) or with
    // a case ending: "Glaubens", "Herren"; not "Voltaire" as "Volt" and "Air" with an "e".
    if (wordClass != "noun")
        return false;
    if (hit.headword == form)
        return true;
    for (const std::string_view ending : {"s", "es", "ns", "n", "en"})
        if (form == hit.headword + std::string(ending))
            return true;
    return false;
}

Json DictionaryTranslator::conjugation(const std::string &word, const std::string &sourceLanguage)
{
    const auto language = languageOfLocale(sourceLanguage);
    const VerbIndex *verbs = language ? verbsOf(language->code) : nullptr;
    return verbs ? conjugationOf(*verbs, word, language->code) : notAVerb();
}

} // namespace tavro::server
