#include "language/dictionary_catalog.h"

#include "common/utf8_text.h"

#include <array>
#include <iostream>

namespace tavro::server {

namespace {

struct LanguageRow {
    const char *code2;
    const char *code3;
    const char *name;
};

constexpr std::array<LanguageRow, 13> languages{{
    {"de", "deu", "German"}, {"en", "eng", "English"}, {"fr", "fra", "French"},
    {"es", "spa", "Spanish"}, {"it", "ita", "Italian"}, {"pt", "por", "Portuguese"},
    {"ru", "rus", "Russian"}, {"ja", "jpn", "Japanese"}, {"zh", "zho", "Chinese"},
    {"ar", "ara", "Arabic"}, {"sw", "swh", "Swahili"}, {"nl", "nld", "Dutch"},
    {"pl", "pol", "Polish"},
}};

} // namespace

std::optional<Language> languageOfLocale(const std::string &locale)
{
    const std::string code = toLowerUtf8(locale.substr(0, locale.find_first_of("-_")));
    for (const LanguageRow &row : languages)
        if (code == row.code2 || code == row.code3)
            return Language{row.code3, row.name};
    return std::nullopt;
}

std::optional<Language> languageNamed(const std::string &name)
{
    const std::string wanted = toLowerUtf8(name);
    for (const LanguageRow &row : languages)
        if (wanted == toLowerUtf8(row.name) || wanted == row.code2 || wanted == row.code3)
            return Language{row.code3, row.name};
    return std::nullopt;
}

DictionaryCatalog::DictionaryCatalog(std::filesystem::path directory, std::filesystem::path languageDataDirectory)
    : m_directory(std::move(directory)), m_languageDataDirectory(std::move(languageDataDirectory))
{
}

std::shared_ptr<const DictdDictionary> DictionaryCatalog::dictionary(const std::string &from, const std::string &to)
{
    return open(m_directory, "freedict-" + from + "-" + to);
}

std::vector<std::shared_ptr<const DictdDictionary>> DictionaryCatalog::dictionaries(const std::string &from,
                                                                                  const std::string &to)
{
    // FreeDict first: its entries are shorter and cleaner; dict-de-en knows far more words and
    // inflected forms ("ging", "Häuser") and answers where FreeDict has nothing.
    std::vector<std::string> names{"freedict-" + from + "-" + to};
    if (from == "deu" && to == "eng")
        names.push_back("german-english");
    if (from == "eng" && to == "deu")
        names.push_back("english-german");
    // English read in English: WordNet's definitions (dict-wn).
    if (from == "eng" && to == "eng")
        names.push_back("wn");
    std::vector<std::shared_ptr<const DictdDictionary>> out;
    for (const std::string &name : names)
        if (auto dictionary = open(m_directory, name))
            out.push_back(std::move(dictionary));
    // Made by the build from Apertium's lexicons: FreeDict's Spanish-English dictionary has 4,500
    // headwords, its French-English one 8,000 and no pronouns or particles (peu, ici, notre), its
    // Italian-English one 3,400 and no inflected forms. The French and Italian ones go through
    // Spanish and say so in every sense, so they come last.
    if ((from == "spa" || from == "fra" || from == "ita") && to == "eng" && !m_languageDataDirectory.empty())
        if (auto dictionary = open(m_languageDataDirectory, "apertium-" + from + "-eng"))
            out.push_back(std::move(dictionary));
    return out;
}

std::shared_ptr<const DictdDictionary> DictionaryCatalog::open(const std::filesystem::path &directory,
                                                              const std::string &name)
{
    // The catalog's lock is held only to find the dictionary's place: loading one takes a tenth
    // of a second or more, and lookups in dictionaries already open must not wait for it. Those
    // asking for the same dictionary meanwhile wait for its one load.
    std::shared_ptr<Entry> entry;
    {
        std::lock_guard lock(m_mutex);
        std::shared_ptr<Entry> &slot = m_open[name];
        if (!slot)
            slot = std::make_shared<Entry>();
        entry = slot;
    }
    std::call_once(entry->loaded, [&] { entry->dictionary = load(directory, name); });
    return entry->dictionary;
}

std::shared_ptr<const DictdDictionary> DictionaryCatalog::load(const std::filesystem::path &directory,
                                                              const std::string &name)
{
    const auto index = directory / (name + ".index");
    auto data = directory / (name + ".dict.dz");
    std::error_code error;
    if (!std::filesystem::exists(data, error))
        data = directory / (name + ".dict");
    if (!std::filesystem::exists(index, error) || !std::filesystem::exists(data, error))
        return nullptr;
    try {
        return std::make_shared<const DictdDictionary>(index, data);
    } catch (const std::exception &e) {
        std::cerr << "tavro-server: cannot read dictionary " << name << ": " << e.what() << '\n';
        return nullptr;
    }
}

} // namespace tavro::server
