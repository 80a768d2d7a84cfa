// Meanings on held-out prose, asked as the reader asks them (the word and its sentence): the
// share of word tokens answered, the answers of the 100 most frequent words and of a random
// sample of answered words (printed for judging by hand), and the time of one lookup.
// usage: meaning_quality LOCALE TEXT-FILE...            (plain UTF-8 text)
//        meaning_quality LOCALE --show WORD [SENTENCE]   (one reply, as JSON)
// TAVRO_SAMPLE_SEED chooses the sample (default 22); the sample holds 60 distinct words.

#include "common/utf8_text.h"
#include "language/dictionary_translator.h"
#include "word_tokens.h"
#include "language/lookup_error.h"

#include <algorithm>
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
        for (std::string raw; words >> raw;)
            if (std::string word = cleanToken(raw); !word.empty())
                tokens.push_back({std::move(word), s});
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
    std::sort(micros.begin(), micros.end());
    std::sort(slowest.begin(), slowest.end(), std::greater<>());
    slowest.resize(std::min<std::size_t>(slowest.size(), 8));
    const auto percentile = [&](double p) { return micros.empty() ? 0.0 : micros[std::size_t(p * double(micros.size() - 1))]; };
    std::cout << locale << ": " << tokens.size() << " word tokens in " << sentences.size() << " sentences, "
              << answered << " answered = " << (tokens.empty() ? 0.0 : 100.0 * double(answered) / double(tokens.size()))
              << " %; lookup p50 " << percentile(0.5) / 1000 << " ms, p99 " << percentile(0.99) / 1000 << " ms\n  slowest:";
    for (const auto &[time, word] : slowest)
        std::cout << ' ' << word << ' ' << time / 1000 << " ms";
    std::cout << '\n';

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
