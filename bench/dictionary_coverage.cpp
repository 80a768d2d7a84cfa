// Share of word tokens of a book that get a meaning from the offline dictionaries.
// usage: dictionary_coverage BOOK.json LOCALE [OWN-LANGUAGE] [DICT-DIR]
// BOOK.json holds {"pageTexts": [...]}; tokens are runs of letters, as the reader hands words over.

#include "dictionary_catalog.h"
#include "offline_provider.h"
#include "text_utils.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <iostream>
#include <map>

using namespace tavro::server;

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::cerr << "usage: dictionary_coverage BOOK.json LOCALE [OWN-LANGUAGE] [DICT-DIR]\n";
        return 2;
    }
    const std::string ownLanguage = argc > 3 ? argv[3] : "English";
    DictionaryCatalog catalog(argc > 4 ? argv[4] : "/usr/share/dictd");
    const auto from = languageOfLocale(argv[2]);
    const auto to = languageNamed(ownLanguage);
    const auto dictionary = from && to ? catalog.dictionary(from->code, to->code) : nullptr;
    if (!dictionary) {
        std::cerr << "no dictionary for " << argv[2] << " into " << ownLanguage << '\n';
        return 1;
    }
    std::ifstream in(argv[1]);
    const auto book = nlohmann::json::parse(in);

    std::map<std::string, bool> known; // distinct tokens, looked up once each
    std::map<std::string, int> counts;
    long tokens = 0;
    for (const auto &page : book.at("pageTexts")) {
        const std::string text = page.get<std::string>();
        std::string word;
        std::size_t pos = 0;
        const auto flush = [&] {
            if (!word.empty()) {
                ++counts[word];
                ++tokens;
            }
            word.clear();
        };
        while (pos < text.size()) {
            const std::size_t start = pos;
            const char32_t cp = nextCodePoint(text, pos);
            if (isLetterOrDigit(cp) && !(cp >= '0' && cp <= '9'))
                word.append(text, start, pos - start);
            else
                flush();
        }
        flush();
    }
    long hits = 0;
    std::map<int, std::string, std::greater<>> misses;
    for (const auto &[word, count] : counts) {
        const bool hit = OfflineProvider::lookUp(*dictionary, word, from->code).has_value();
        hits += hit ? count : 0;
        if (!hit)
            misses[count] += word + " ";
    }
    std::cout << argv[1] << ": " << tokens << " word tokens, " << counts.size() << " distinct; "
              << hits << " with a meaning = " << (tokens ? 100.0 * hits / tokens : 0.0) << " %\n";
    int shown = 0;
    for (const auto &[count, words] : misses) {
        if (++shown > 8)
            break;
        std::cout << "  missed x" << count << ": " << words.substr(0, 200) << '\n';
    }
    return 0;
}
