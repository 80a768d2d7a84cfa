// Offline language data: opening the conjugation indexes and the first-name list (the server's start), one conjugation
// lookup and one meaning lookup for every word token of a book (p50/p99 as counters), and the
// resident memory the indexes add.
// usage: language_data_bench [benchmark options]; TAVRO_LANGUAGE_DATA names the index directory
// (default <build>/language-data), TAVRO_BENCH_BOOK a sample book (default "Die Verwandlung").

#include "common/utf8_text.h"
#include "language/dictionary_translator.h"
#include "language/lookup_error.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>

using namespace tavro::server;

namespace {

std::string bookPath()
{
    if (const char *book = std::getenv("TAVRO_BENCH_BOOK"))
        return book;
    return std::string(TAVRO_SOURCE_DIR) + "/app/assets/sample_books/sample_hund_von_baskerville.json";
}

std::vector<std::string> bookWords()
{
    std::ifstream in(bookPath());
    const Json book = Json::parse(in);
    std::vector<std::string> words;
    for (const Json &page : book.at("pageTexts")) {
        const std::string text = page.get<std::string>();
        std::string word;
        for (std::size_t pos = 0; pos < text.size();) {
            const std::size_t start = pos;
            if (isLetterOrDigit(nextCodePoint(text, pos))) {
                word.append(text, start, pos - start);
            } else if (!word.empty()) {
                words.push_back(std::move(word));
                word.clear();
            }
        }
    }
    return words;
}

long residentKiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmRSS:"))
            return std::atol(line.c_str() + 6);
    return 0;
}

/// The word count and the p50, p99 and largest of the per-word times, in microseconds.
void setLatencyCounters(benchmark::State &state, std::vector<double> &micros)
{
    std::sort(micros.begin(), micros.end());
    state.counters["words"] = static_cast<double>(micros.size());
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
    state.counters["max_us"] = micros.back();
}

void openAllIndexes(benchmark::State &state)
{
    long added = 0;
    for (auto _ : state) {
        const long before = residentKiB();
        DictionaryTranslator provider("/usr/share/dictd");
        added = residentKiB() - before;
        benchmark::DoNotOptimize(provider);
    }
    state.counters["rss_added_MiB"] = static_cast<double>(added) / 1024.0;
}
BENCHMARK(openAllIndexes)->Unit(benchmark::kMillisecond)->Iterations(10);

void conjugationLookup(benchmark::State &state)
{
    DictionaryTranslator provider("/usr/share/dictd");
    const std::vector<std::string> words = bookWords();
    std::vector<double> micros;
    micros.reserve(words.size());
    std::size_t verbs = 0;
    for (auto _ : state) {
        micros.clear();
        verbs = 0;
        for (const std::string &word : words) {
            const auto start = std::chrono::steady_clock::now();
            const Json reply = provider.conjugation(word, "de-DE");
            micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
            verbs += reply["isVerb"].get<bool>() ? 1 : 0;
        }
    }
    state.counters["verbs"] = static_cast<double>(verbs);
    setLatencyCounters(state, micros);
}
BENCHMARK(conjugationLookup)->Unit(benchmark::kMillisecond)->Iterations(3);

/// Meanings for every word token of the book, the dictionaries already open: the whole offline
/// path, including the words answered by their parts and those with no answer at all.
void meaningLookup(benchmark::State &state)
{
    DictionaryTranslator provider("/usr/share/dictd");
    const std::vector<std::string> words = bookWords();
    const auto ask = [&](const std::string &word) {
        try {
            return !provider.meaning(MeaningRequest{word, "", "de-DE", "English"}).empty();
        } catch (const LookupError &) {
            return false;
        }
    };
    ask("Haus"); // opens the dictionaries
    std::vector<double> micros, missed;
    std::size_t answered = 0;
    for (auto _ : state) {
        micros.clear();
        missed.clear();
        answered = 0;
        for (const std::string &word : words) {
            const auto start = std::chrono::steady_clock::now();
            const bool hit = ask(word);
            micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
            answered += hit ? 1 : 0;
            if (!hit)
                missed.push_back(micros.back());
        }
    }
    state.counters["answered"] = static_cast<double>(answered);
    // A word with no answer costs the most: every guess and every split is tried.
    std::sort(missed.begin(), missed.end());
    state.counters["missed_p50_us"] = missed.empty() ? 0.0 : missed[missed.size() / 2];
    setLatencyCounters(state, micros);
}
BENCHMARK(meaningLookup)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

BENCHMARK_MAIN();
