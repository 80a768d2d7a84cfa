// Meanings on held-out prose, asked as the reader asks them (the word and its sentence): the
// share of word tokens answered, the answers of the 100 most frequent words and of a random
// sample of answered words (printed for judging by hand), and the time of one lookup.
// usage: meaning_quality LOCALE TEXT-FILE...            (plain UTF-8 text)
//        meaning_quality LOCALE --show WORD [SENTENCE]   (one reply, as JSON)
// TAVRO_SAMPLE_SEED chooses the sample (default 22); the sample holds 60 distinct words.
// TAVRO_COVERAGE_MISSES=FILE writes every unanswered word to FILE, most frequent first, with its
// kind (word, name, English, not letters) and a sentence it stands in.
// Besides all tokens, the share answered is given over the words of the language: tokens of
// letters only (an apostrophe or hyphen between letters allowed; not written as a chat handle,
// path or command, "<Alfie>", "$HOME"), not a name (in French, Spanish
// and Italian a capital inside a sentence; in German a listed first name or a capital after the
// first letter, "McDonald"), and not English (a WordNet headword or English word of grammar that
// no dictionary of the language lists and no verb of the language has as a form).

#include "common/utf8_text.h"
#include "language/dictionary_catalog.h"
#include "language/dictionary_translator.h"
#include "language/english_function_words.h"
#include "language/given_names.h"
#include "word_tokens.h"
#include "language/lookup_error.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>

using namespace tavro::server;
using tavro::bench::cleanToken;

namespace {

constexpr std::size_t sampleSize = 60;
constexpr std::size_t mostFrequent = 100;

struct Token {
    std::string word;
    std::size_t sentence;
    bool startsSentence;
    bool handle; ///< written with signs of a chat handle, a path or a command: "<Alfie>", "$HOME"
};

enum class Kind { Word, Name, English, NotLetters };

const char *kindName(Kind kind)
{
    constexpr std::array<const char *, 4> names{"word", "name", "English", "not letters"};
    return names[std::size_t(kind)];
}

/// Letters, with an apostrophe or hyphen only between two of them ("l'air", "c'est-à-dire").
bool lettersOnly(std::string_view word)
{
    bool afterLetter = false;
    for (std::size_t pos = 0; pos < word.size();) {
        const char32_t cp = nextCodePoint(word, pos);
        const bool joiner = cp == '\'' || cp == U'\u2019' || cp == '-';
        if (joiner && afterLetter) {
            afterLetter = false;
            continue;
        }
        if (joiner || !isLetterOrDigit(cp) || (cp >= '0' && cp <= '9'))
            return false;
        afterLetter = true;
    }
    return afterLetter;
}

/// What sort of token `token` is, for the share of the language's own words answered.
class TokenKinds {
public:
    TokenKinds(const std::string &locale, DictionaryTranslator &translator)
        : m_locale(locale), m_translator(translator), m_catalog("/usr/share/dictd", DictionaryTranslator::defaultLanguageDataDirectory())
    {
        const auto language = languageOfLocale(locale);
        m_code = language ? language->code : "";
        for (const auto &dictionary : m_catalog.dictionaries(m_code, "eng"))
            m_own.push_back(dictionary);
        m_english = m_catalog.dictionaries("eng", "eng");
        if (m_code == "deu") {
            try {
                m_names.emplace(DictionaryTranslator::defaultLanguageDataDirectory() / "deu.names");
            } catch (const std::exception &) {
            }
        }
    }

    Kind of(const Token &token)
    {
        if (token.handle || !lettersOnly(token.word))
            return Kind::NotLetters;
        const std::string lower = toLowerUtf8(token.word);
        if (isName(token, lower))
            return Kind::Name;
        return isEnglish(token.word, lower) ? Kind::English : Kind::Word;
    }

private:
    bool isName(const Token &token, const std::string &lower) const
    {
        const Capitals capitals = capitalsOf(token.word);
        // "McDonald", "iPhone": a capital inside a word that is not written all in capitals.
        const bool innerCapital = capitals.inner && !capitals.all;
        if (m_code == "deu")
            return innerCapital || (capitals.first && m_names && m_names->kindOf(lower));
        return innerCapital || (capitals.first && !capitals.all && !token.startsSentence);
    }

    bool isEnglish(const std::string &word, const std::string &lower)
    {
        const bool english = functionWordSense(lower).has_value()
            || std::any_of(m_english.begin(), m_english.end(), [&](const auto &d) { return d->contains(lower); });
        if (!english)
            return false;
        if (std::any_of(m_own.begin(), m_own.end(), [&](const auto &d) { return d->contains(lower) || d->contains(word); }))
            return false;
        return !m_translator.conjugation(lower, m_locale).value("isVerb", false);
    }

    struct Capitals {
        bool first = false; ///< the first letter is a capital
        bool inner = false; ///< a letter after the first is
        bool all = false;   ///< every letter is, and there are two or more
    };
    static Capitals capitalsOf(std::string_view word)
    {
        Capitals capitals;
        std::size_t letters = 0, upper = 0;
        for (std::size_t pos = 0; pos < word.size();) {
            const std::size_t start = pos;
            const char32_t cp = nextCodePoint(word, pos);
            if (!isLetterOrDigit(cp))
                continue;
            const std::string_view letter = word.substr(start, pos - start);
            const bool isUpper = toLowerUtf8(letter) != letter;
            (letters == 0 ? capitals.first : capitals.inner) |= isUpper;
            ++letters;
            upper += isUpper ? 1 : 0;
        }
        capitals.all = letters >= 2 && upper == letters;
        return capitals;
    }

    std::string m_locale;
    std::string m_code;
    DictionaryTranslator &m_translator;
    DictionaryCatalog m_catalog;
    std::vector<std::shared_ptr<const DictdDictionary>> m_own;
    std::vector<std::shared_ptr<const DictdDictionary>> m_english;
    std::optional<GivenNames> m_names;
};

/// Sentences end at . ! ? followed by a space, or at an empty line.
std::vector<std::string> sentencesOf(const std::string &text)
{
    std::vector<std::string> sentences;
    std::string current;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool blankLine = c == '\n' && i + 1 < text.size() && text[i + 1] == '\n';
        current += c == '\n' ? ' ' : c;
        if (blankLine || ((c == '.' || c == '!' || c == '?') && (i + 1 == text.size() || text[i + 1] == ' ' || text[i + 1] == '\n'))) {
            if (current.find_first_not_of(' ') != std::string::npos)
                sentences.push_back(current);
            current.clear();
        }
    }
    if (current.find_first_not_of(' ') != std::string::npos)
        sentences.push_back(current);
    return sentences;
}

std::string firstLine(const Json &reply)
{
    std::string text = reply.value("meaning", "");
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text.substr(0, 110);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::cerr << "usage: meaning_quality LOCALE TEXT-FILE... | meaning_quality LOCALE --show WORD [SENTENCE]\n";
        return 2;
    }
    DictionaryTranslator translator("/usr/share/dictd");
    const std::string locale = argv[1];
    if (std::string(argv[2]) == "--show" && argc > 3) {
        try {
            std::cout << translator.meaningReply({argv[3], argc > 4 ? argv[4] : "", locale, "English"}).dump(1) << '\n';
        } catch (const LookupError &e) {
            std::cout << e.what() << '\n';
        }
        return 0;
    }
    std::vector<std::string> sentences;
    for (int i = 2; i < argc; ++i) {
        std::ifstream in(argv[i]);
        std::stringstream text;
        text << in.rdbuf();
        for (std::string &sentence : sentencesOf(text.str()))
            sentences.push_back(std::move(sentence));
    }
    std::vector<Token> tokens;
    for (std::size_t s = 0; s < sentences.size(); ++s) {
        std::stringstream words(sentences[s]);
        bool first = true;
        for (std::string raw; words >> raw;) {
            if (std::string word = cleanToken(raw); !word.empty())
                tokens.push_back({std::move(word), s, first, raw.find_first_of("<>@_~#/\\=|{}$*[]") != std::string::npos});
            first = false;
        }
    }

    std::vector<double> micros;
    std::vector<std::pair<double, std::string>> slowest;
    std::vector<std::optional<Json>> replies;
    std::map<std::string, int> counts;
    long answered = 0;
    for (const Token &token : tokens) {
        const auto start = std::chrono::steady_clock::now();
        std::optional<Json> reply;
        try {
            reply = translator.meaningReply({token.word, sentences[token.sentence], locale, "English"});
        } catch (const LookupError &) {
        }
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        slowest.emplace_back(micros.back(), token.word);
        answered += reply ? 1 : 0;
        ++counts[toLowerUtf8(token.word)];
        replies.push_back(std::move(reply));
    }
    TokenKinds kinds(locale, translator);
    long ownWords = 0, ownAnswered = 0;
    std::map<std::string, std::pair<int, std::size_t>> missed; // word -> count, first token
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const bool own = kinds.of(tokens[i]) == Kind::Word;
        ownWords += own ? 1 : 0;
        ownAnswered += own && replies[i] ? 1 : 0;
        if (!replies[i])
            missed.try_emplace(tokens[i].word, 0, i).first->second.first++;
    }
    std::sort(micros.begin(), micros.end());
    std::sort(slowest.begin(), slowest.end(), std::greater<>());
    slowest.resize(std::min<std::size_t>(slowest.size(), 8));
    const auto percentile = [&](double p) { return micros.empty() ? 0.0 : micros[std::size_t(p * double(micros.size() - 1))]; };
    std::cout << locale << ": " << tokens.size() << " word tokens in " << sentences.size() << " sentences, "
              << answered << " answered = " << (tokens.empty() ? 0.0 : 100.0 * double(answered) / double(tokens.size()))
              << " %; lookup p50 " << percentile(0.5) / 1000 << " ms, p99 " << percentile(0.99) / 1000 << " ms\n  slowest:";
    for (const auto &[time, word] : slowest)
        std::cout << ' ' << word << ' ' << time / 1000 << " ms";
    std::cout << "\n  words of the language: " << ownWords << " tokens, " << ownAnswered << " answered = "
              << (ownWords ? 100.0 * double(ownAnswered) / double(ownWords) : 0.0) << " %\n";
    if (const char *file = std::getenv("TAVRO_COVERAGE_MISSES"); file && *file) {
        std::vector<std::pair<int, std::string>> byMisses;
        for (const auto &[word, seen] : missed)
            byMisses.emplace_back(seen.first, word);
        std::stable_sort(byMisses.begin(), byMisses.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
        std::ofstream out(file);
        for (const auto &[count, word] : byMisses) {
            const Token &token = tokens[missed.at(word).second];
            out << count << '\t' << word << '\t' << kindName(kinds.of(token)) << '\t' << sentences[token.sentence].substr(0, 100) << '\n';
        }
    }

    // The most frequent words, each with its first occurrence's answer.
    std::vector<std::pair<int, std::string>> byCount;
    for (const auto &[word, count] : counts)
        byCount.emplace_back(count, word);
    std::stable_sort(byCount.begin(), byCount.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    std::cout << "\nthe " << mostFrequent << " most frequent words:\n";
    for (std::size_t i = 0; i < std::min(mostFrequent, byCount.size()); ++i) {
        const auto at = std::find_if(tokens.begin(), tokens.end(), [&](const Token &t) { return toLowerUtf8(t.word) == byCount[i].second; });
        const auto &reply = replies[std::size_t(at - tokens.begin())];
        std::cout << "  " << byCount[i].first << '\t' << byCount[i].second << '\t' << (reply ? firstLine(*reply) : "(none)") << '\n';
    }

    // A random sample of answered tokens, one per distinct word.
    std::vector<std::size_t> answeredAt;
    for (std::size_t i = 0; i < tokens.size(); ++i)
        if (replies[i])
            answeredAt.push_back(i);
    const char *seed = std::getenv("TAVRO_SAMPLE_SEED");
    std::mt19937 random(seed ? unsigned(std::atoi(seed)) : 22u);
    std::shuffle(answeredAt.begin(), answeredAt.end(), random);
    std::set<std::string> taken;
    std::cout << "\nrandom sample of answered words:\n";
    for (const std::size_t i : answeredAt) {
        if (taken.size() == sampleSize)
            break;
        if (!taken.insert(toLowerUtf8(tokens[i].word)).second)
            continue;
        std::cout << "  " << taken.size() << '\t' << tokens[i].word << '\t' << firstLine(*replies[i]) << '\t'
                  << replies[i]->value("grammar", "") << "\t| " << sentences[tokens[i].sentence].substr(0, 90) << '\n';
    }
    return 0;
}
