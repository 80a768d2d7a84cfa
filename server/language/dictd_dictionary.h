#pragma once
// A dictionary in dictd format: a sorted "headword TAB offset TAB length" index (numbers in
// dictd's base64) and a dictzip data file, which is gzip with independently compressed chunks.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::server {

/// Read-only dictd dictionary; lookups are thread-safe.
class DictdDictionary {
public:
    /// Maps both files and reads the index through; the data file's pages are read as lookups
    /// touch them. Throws std::runtime_error when either file is unusable.
    DictdDictionary(const std::filesystem::path &indexFile, const std::filesystem::path &dataFile);
    ~DictdDictionary();

    /// The raw entries stored under `headword` (compared byte for byte), in index order.
    std::vector<std::string> entries(std::string_view headword) const;
    bool contains(std::string_view headword) const;
    /// The headwords that begin with `prefix`, each once, in index order; at most `limit` of them.
    std::vector<std::string_view> headwordsStartingWith(std::string_view prefix, std::size_t limit) const;
    std::size_t headwordCount() const { return m_entries.size(); }

private:
    struct Entry {
        std::uint32_t wordOffset;
        std::uint32_t wordLength;
        std::uint64_t dataOffset;
        std::uint32_t dataLength;
    };
    std::string_view word(const Entry &e) const { return {m_indexText.data() + e.wordOffset, e.wordLength}; }
    std::pair<const Entry *, const Entry *> range(std::string_view headword) const;
    std::string read(std::uint64_t offset, std::uint32_t length) const;

    class Mapping;
    std::unique_ptr<Mapping> m_indexFile;
    std::string_view m_indexText;
    std::vector<Entry> m_entries;
    class DataFile;
    std::unique_ptr<DataFile> m_data;
};

/// Decodes a dictd base64 number (A-Z a-z 0-9 + /, most significant digit first).
bool decodeDictdNumber(std::string_view digits, std::uint64_t &value);

} // namespace tavro::server
