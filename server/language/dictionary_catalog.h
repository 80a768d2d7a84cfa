#pragma once
// Finds the installed dictd dictionaries for a pair of languages (FreeDict's, and Debian's larger
// German-English one where installed) and opens each once, on first use.

#include "language/dictd_dictionary.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tavro::server {

/// A language as the program names it: by speech locale ("de-DE") or by name ("German").
struct Language {
    std::string code;        ///< ISO 639-3, as FreeDict names its files ("deu")
    std::string englishName; ///< "German"
};

/// The language of a speech locale: its part before the first "-", case-insensitive.
std::optional<Language> languageOfLocale(const std::string &locale);
/// The language of an own-language name such as "English" (case-insensitive).
std::optional<Language> languageNamed(const std::string &name);

/// Dictionaries in one directory, named freedict-<from>-<to>.index / .dict.dz (FreeDict) and
/// german-english / english-german (dict-de-en), wn (WordNet, English into English), and those the build makes in the language data
/// directory (apertium-spa-eng, apertium-fra-eng, apertium-ita-eng).
class DictionaryCatalog {
public:
    explicit DictionaryCatalog(std::filesystem::path directory, std::filesystem::path languageDataDirectory = {});

    /// The FreeDict dictionary from `from` into `to`, or null when none is installed or it cannot
    /// be read.
    std::shared_ptr<const DictdDictionary> dictionary(const std::string &from, const std::string &to);

    /// Every installed dictionary from `from` into `to`, FreeDict's first; empty when none is.
    std::vector<std::shared_ptr<const DictdDictionary>> dictionaries(const std::string &from, const std::string &to);

private:
    /// A dictionary by name, loaded by the first who asks for it.
    struct Entry {
        std::once_flag loaded;
        std::shared_ptr<const DictdDictionary> dictionary; ///< null when missing or unreadable
    };

    std::shared_ptr<const DictdDictionary> open(const std::filesystem::path &directory, const std::string &name);
    static std::shared_ptr<const DictdDictionary> load(const std::filesystem::path &directory, const std::string &name);

    std::filesystem::path m_directory;
    std::filesystem::path m_languageDataDirectory;
    std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<Entry>> m_open;
};

} // namespace tavro::server
