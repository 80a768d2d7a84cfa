// Share of word tokens of a book that get a meaning from the offline dictionaries, and share of
// its verb forms that get a conjugation table from the conjugation index.
// usage: dictionary_coverage BOOK.json LOCALE [OWN-LANGUAGE] [DICT-DIR] [LANGUAGE-DATA-DIR]
// BOOK.json holds {"pageTexts": [...]}; tokens are the words as the reader hands them over.
// TAVRO_COVERAGE_MISSES=FILE writes every word without a meaning to FILE, most frequent first;
// TAVRO_COVERAGE_SHOW=word,word prints the answers for those words. Also the time each distinct
// word's lookup takes (the dictionaries already open). First names are answered from
// LANGUAGE-DATA-DIR/<code>.names when it is there.
// Verb forms are those an outside tagger marks: verbiste's french-deconjugator for French,
// Apertium's Spanish analyser for Spanish, dict-de-en's word classes for German; for other
// languages only the index's own count is shown.

#include "common/utf8_text.h"
#include "language/dictionary_catalog.h"
#include "language/dictionary_translator.h"
#include "word_tokens.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <unistd.h>

using namespace tavro::server;
using tavro::bench::cleanToken;

namespace {

bool isWhiteSpace(char32_t cp)
{
    return cp == ' ' || (cp >= 0x09 && cp <= 0x0D) || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A)
        || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000 || cp == 0xFEFF;
}

/// Word tokens as the reader hands them over: split at white space, punctuation cut off the ends,
/// so an elided pronoun stays with its word ("s'éveille") and a hyphenated word stays whole.
std::map<std::string, int> tokenCounts(const nlohmann::json &book, long &tokens)
{
    std::map<std::string, int> counts;
    for (const auto &page : book.at("pageTexts")) {
        const std::string text = page.get<std::string>();
        std::size_t tokenStart = 0;
        const auto flush = [&](std::size_t tokenEnd) {
            const std::string word = cleanToken(std::string_view(text).substr(tokenStart, tokenEnd - tokenStart));
            if (!word.empty()) {
                ++counts[word];
                ++tokens;
            }
        };
        for (std::size_t pos = 0; pos < text.size();) {
            const std::size_t start = pos;
            if (isWhiteSpace(nextCodePoint(text, pos))) {
                flush(start);
                tokenStart = pos;
            }
        }
        flush(text.size());
    }
    return counts;
}

/// Runs `command` with one word a line on its input; returns its output lines.
std::vector<std::string> runTagger(const std::string &command, const std::vector<std::string> &words)
{
    const std::filesystem::path input = std::filesystem::temp_directory_path() / ("coverage-words-" + std::to_string(::getpid()));
    {
        std::ofstream out(input);
        for (const std::string &w : words)
            out << w << '\n';
    }
    std::vector<std::string> lines;
    if (FILE *pipe = ::popen((command + " < " + input.string() + " 2>/dev/null").c_str(), "r")) {
        std::string line;
        for (int c; (c = std::fgetc(pipe)) != EOF;) {
            if (c == '\n') {
                lines.push_back(line);
                line.clear();
            } else {
                line += static_cast<char>(c);
            }
        }
        ::pclose(pipe);
    }
    std::filesystem::remove(input);
    return lines;
}

/// The words an outside tagger takes for verb forms; nothing when the language has no tagger here.
std::optional<std::set<std::string>> taggedVerbForms(const std::string &code, const std::vector<std::string> &words,
                                                     const std::filesystem::path &dictDir)
{
    std::set<std::string> verbs;
    if (code == "fra") {
        // One block of analyses a word, each block ended by an empty line; no analysis, no verb.
        const auto lines = runTagger("french-deconjugator", words);
        std::size_t word = 0;
        bool analysed = false;
        for (const std::string &line : lines) {
            if (line.empty()) {
                if (analysed && word < words.size())
                    verbs.insert(words[word]);
                ++word;
                analysed = false;
            } else {
                analysed = true;
            }
        }
        return lines.empty() ? std::nullopt : std::optional(verbs);
    }
    if (code == "deu") {
        // dict-de-en (Ding) as the tagger: a lower-case word (German writes nouns with a capital) is a
        // verb form when an entry for it alone is marked {v}, {vi}, {vt} or {vr}, or, for the
        // inflected forms Ding lists without a mark ("ging", "walked"), when Apertium's English
        // analyser reads the first English word of an unmarked entry only as verb forms. A word
        // that also has an entry of another class ({adj}, {adv}, {conj} ...) is ambiguous and left
        // out, as is a verb at the start of a sentence.
        std::unique_ptr<DictdDictionary> ding;
        try {
            ding = std::make_unique<DictdDictionary>(dictDir / "german-english.index", dictDir / "german-english.dict.dz");
        } catch (const std::exception &) {
            return std::nullopt;
        }
        std::vector<std::string> candidates, english;
        for (const std::string &word : words) {
            if (toLowerUtf8(word) != word || !ding->contains(word))
                continue;
            bool marked = false, otherClass = false;
            std::string first;
            for (const std::string &entry : ding->entries(word)) {
                std::stringstream lines(entry);
                std::string header, tags, sense;
                std::getline(lines, header);
                std::getline(lines, tags);
                std::getline(lines, sense);
                // The second line holds the rest of a phrase the word begins ("zu | (einer Gruppe)
                // gehören {vi}"), then the word class; only entries for the word alone count.
                const std::size_t start = tags.find_first_not_of(' ');
                if (start != std::string::npos && tags.compare(start, 2, "{v") == 0)
                    marked = true;
                else if (start != std::string::npos && tags[start] == '{')
                    otherClass = true;
                else if (start == std::string::npos && first.empty()) {
                    std::stringstream words(sense);
                    words >> first;
                }
            }
            if (otherClass)
                continue;
            if (marked) {
                verbs.insert(word);
            } else if (!first.empty()) {
                candidates.push_back(word);
                english.push_back(first.substr(0, first.find_first_of(";,")));
            }
        }
        const auto lines = runTagger("lt-proc /usr/share/apertium/apertium-eng-spa/eng-spa.automorf.bin", english);
        // Every reading a verb form: "walked", "went", not "with" or "round".
        for (std::size_t i = 0; i < lines.size() && i < candidates.size(); ++i) {
            std::stringstream readings(lines[i].substr(lines[i].find('/') + 1));
            bool allVerbs = lines[i].find('/') != std::string::npos;
            for (std::string reading; std::getline(readings, reading, '/');)
                allVerbs = allVerbs && reading.find("<vb") != std::string::npos;
            if (allVerbs)
                verbs.insert(candidates[i]);
        }
        return verbs;
    }
    if (code == "spa") {
        const auto lines = runTagger("lt-proc /usr/share/apertium/apertium-eng-spa/spa-eng.automorf.bin", words);
        for (const std::string &line : lines) {
            if (line.size() < 2 || line.front() != '^')
                continue;
            const std::string word = line.substr(1, line.find('/') - 1);
            for (const char *tag : {"<vblex>", "<vbser>", "<vbhaver>", "<vbmod>"})
                if (line.find(tag) != std::string::npos)
                    verbs.insert(word);
        }
        return lines.empty() ? std::nullopt : std::optional(verbs);
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::cerr << "usage: dictionary_coverage BOOK.json LOCALE [OWN-LANGUAGE] [DICT-DIR] [LANGUAGE-DATA-DIR]\n";
        return 2;
    }
    const std::string ownLanguage = argc > 3 ? argv[3] : "English";
    const std::filesystem::path dataDir = argc > 5 ? argv[5] : DictionaryTranslator::defaultLanguageDataDirectory();
    const std::filesystem::path dictDir = argc > 4 ? argv[4] : "/usr/share/dictd";
    DictionaryCatalog catalog(dictDir, dataDir);
    const auto from = languageOfLocale(argv[2]);
    const auto to = languageNamed(ownLanguage);
    const auto dictionaries = from && to ? catalog.dictionaries(from->code, to->code)
                                         : std::vector<std::shared_ptr<const DictdDictionary>>{};
    if (dictionaries.empty()) {
        std::cerr << "no dictionary for " << argv[2] << " into " << ownLanguage << '\n';
        return 1;
    }
    std::vector<const DictdDictionary *> searched;
    for (const auto &d : dictionaries)
        searched.push_back(d.get());
    std::unique_ptr<VerbIndex> verbs;
    try {
        verbs = std::make_unique<VerbIndex>(dataDir / (from->code + ".conjugations"));
    } catch (const std::exception &e) {
        std::cerr << "no conjugation index: " << e.what() << '\n';
    }
    std::unique_ptr<GivenNames> names;
    try {
        names = std::make_unique<GivenNames>(dataDir / (from->code + ".names"));
    } catch (const std::exception &e) {
        std::cerr << "no first-name list: " << e.what() << '\n';
    }
    const auto lookUp = [&](const std::string &word) {
        return DictionaryTranslator::lookUp(searched, word, from->code, verbs.get(), names.get(), to->code);
    };

    // TAVRO_COVERAGE_SHOW=word,word prints what those words are answered with.
    if (const char *show = std::getenv("TAVRO_COVERAGE_SHOW"); show && *show) {
        std::stringstream list(show);
        for (std::string word; std::getline(list, word, ',');) {
            const auto hit = lookUp(word);
            std::cout << "  " << word << " -> " << (hit ? hit->headword + ": " + hit->senses.front() : "(nothing)") << '\n';
        }
    }

    std::ifstream in(argv[1]);
    long tokens = 0;
    const auto counts = tokenCounts(nlohmann::json::parse(in), tokens);

    // Hits by where they come from: the dictionary that holds the headword, in the catalog's
    // order, the parts of a word made of listed words, a paired expression the word begins
    // ("zwar …, aber …"), or else the first-name list.
    std::vector<long> byDictionary(searched.size());
    long byParts = 0, byPairs = 0, byNames = 0;
    const auto countSource = [&](const DictionaryHit &hit, int count) {
        if (hit.headword.find(" + ") != std::string::npos) {
            byParts += count;
            return;
        }
        if (hit.headword.find("\xE2\x80\xA6") != std::string::npos) {
            byPairs += count;
            return;
        }
        for (std::size_t i = 0; i < searched.size(); ++i)
            if (searched[i]->contains(hit.headword) && !DictionaryTranslator::cleanSenses(searched[i]->entries(hit.headword)).empty()) {
                byDictionary[i] += count;
                return;
            }
        byNames += count;
    };
    long hits = 0, capitalisedMisses = 0;
    std::map<int, std::string, std::greater<>> misses;
    std::vector<double> micros; // the lookup time of each distinct word, the first time it is asked
    for (const auto &[word, count] : counts) {
        const auto start = std::chrono::steady_clock::now();
        const auto hit = lookUp(word);
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        if (hit) {
            hits += count;
            countSource(*hit, count);
            continue;
        }
        misses[count] += word + " ";
        // Mostly names: capitalised wherever the book has them.
        if (toLowerUtf8(word) != word && !counts.contains(toLowerUtf8(word)))
            capitalisedMisses += count;
    }
    std::cout << argv[1] << ": " << tokens << " word tokens, " << counts.size() << " distinct; "
              << hits << " with a meaning = " << (tokens ? 100.0 * hits / tokens : 0.0) << " % ("
              << dictionaries.size() << " dictionaries)\n  by source:";
    for (std::size_t i = 0; i < searched.size(); ++i)
        std::cout << " dictionary " << i + 1 << " " << byDictionary[i] << ',';
    std::cout << " parts of the word " << byParts << ", paired expressions " << byPairs << ", first names " << byNames << "\n  missed words never written in lower case (mostly names): "
              << capitalisedMisses << " tokens; without them " << 100.0 * hits / (tokens - capitalisedMisses) << " %\n";
    std::sort(micros.begin(), micros.end());
    if (!micros.empty())
        std::cout << "  lookup time per distinct word: p50 " << micros[micros.size() / 2] << " us, p99 "
                  << micros[micros.size() * 99 / 100] << " us, max " << micros.back() << " us\n";
    if (const char *file = std::getenv("TAVRO_COVERAGE_MISSES"); file && *file) {
        std::ofstream out(file);
        for (const auto &[count, words] : misses)
            out << count << '\t' << words << '\n';
    }
    int shown = 0;
    for (const auto &[count, words] : misses) {
        if (++shown > 6)
            break;
        std::cout << "  missed x" << count << ": " << words.substr(0, 200) << '\n';
    }
    if (!verbs)
        return 0;

    std::vector<std::string> words;
    for (const auto &[word, count] : counts)
        words.push_back(word);
    const auto isVerb = [&](const std::string &word) {
        return DictionaryTranslator::conjugationOf(*verbs, word, from->code).value("isVerb", false);
    };
    long indexed = 0;
    for (const auto &[word, count] : counts)
        indexed += isVerb(word) ? count : 0;
    std::cout << "  conjugation index: " << 100.0 * indexed / tokens << " % of the tokens are verb forms it answers\n";
    const auto tagged = taggedVerbForms(from->code, words, dictDir);
    if (!tagged) {
        std::cout << "  no outside tagger for this language\n";
        return 0;
    }
    long verbTokens = 0, answered = 0;
    std::map<int, std::string, std::greater<>> unanswered;
    for (const auto &[word, count] : counts) {
        // The tagger sees words without their case; a capitalised word is tagged as written.
        if (!tagged->contains(word))
            continue;
        verbTokens += count;
        if (isVerb(word))
            answered += count;
        else
            unanswered[count] += word + " ";
    }
    std::cout << "  verb forms by the tagger: " << verbTokens << " tokens, " << answered << " with a conjugation = "
              << (verbTokens ? 100.0 * answered / verbTokens : 0.0) << " %\n";
    shown = 0;
    for (const auto &[count, ws] : unanswered) {
        if (++shown > 6)
            break;
        std::cout << "  no table x" << count << ": " << ws.substr(0, 200) << '\n';
    }
    return 0;
}
