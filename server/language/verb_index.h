#pragma once
// The conjugation index of one language: every known form of every verb, pointing at the verb's
// ready-made conjugation reply. Written once by tavro-verb-index from lexical data, then opened
// read-only and memory-mapped by the server.
//
// Layout (little-endian):
//   header   magic "TVRBIDX1", u32 version, u32 verbCount, u32 formCount, u32 textSize, u32 crc32
//            of everything after the header
//   verbs    verbCount x {u32 infinitiveOffset, u32 infinitiveLength, u32 replyOffset, u32 replyLength}
//   forms    formCount x {u32 formOffset, u32 formLength, u32 verb}, sorted by form bytes and, among
//            equal forms, by preference (the verb a lookup answers comes first)
//   text     the strings: lower-case forms, infinitives, replies as compact JSON

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::server {

namespace verbindex {
inline constexpr std::string_view magic{"TVRBIDX1", 8};
inline constexpr std::uint32_t version = 1;
inline constexpr std::size_t headerSize = 8 + 5 * 4;
inline constexpr std::size_t verbRecordSize = 4 * 4;
inline constexpr std::size_t formRecordSize = 3 * 4;
static_assert(headerSize == 28, "the header is the magic and five 32-bit fields");
} // namespace verbindex

/// One verb as the index holds it.
struct IndexedVerb {
    std::string_view infinitive;
    std::string_view reply; ///< {"isVerb": true, "infinitive": ..., "tenses": [...]} as JSON text
};

/// A read-only, memory-mapped conjugation index; lookups are thread-safe.
class VerbIndex {
public:
    /// Maps and checks `file`; throws std::runtime_error naming the fault when it is missing,
    /// truncated, of another format or damaged.
    explicit VerbIndex(const std::filesystem::path &file);
    ~VerbIndex();
    VerbIndex(const VerbIndex &) = delete;
    VerbIndex &operator=(const VerbIndex &) = delete;

    /// The verbs that have the lower-case `form`, the preferred one first; empty when none does.
    std::vector<IndexedVerb> verbsOf(std::string_view form) const;
    std::size_t verbCount() const { return m_verbCount; }
    std::size_t formCount() const { return m_formCount; }
    std::size_t byteSize() const { return m_size; }

private:
    std::string_view text(std::uint32_t offset, std::uint32_t length) const;
    std::string_view form(std::size_t i) const;
    IndexedVerb verb(std::uint32_t i) const;

    const unsigned char *m_bytes = nullptr;
    std::size_t m_size = 0;
    std::uint32_t m_verbCount = 0;
    std::uint32_t m_formCount = 0;
    const unsigned char *m_verbs = nullptr;
    const unsigned char *m_forms = nullptr;
    std::string_view m_text;
};

/// Collects verbs and their forms and writes them as a VerbIndex file.
class VerbIndexWriter {
public:
    /// Adds a verb; returns its number for addForm.
    std::uint32_t addVerb(const std::string &infinitive, const std::string &replyJson);
    /// Records that `verb` has `form` (lower-cased here). Among verbs sharing a form a lookup
    /// prefers the lowest `rank`, then the shorter infinitive, then the infinitive in byte order.
    void addForm(std::uint32_t verb, const std::string &form, int rank);
    /// Writes the index to `file` (through a temporary file renamed into place).
    void write(const std::filesystem::path &file) const;

private:
    struct Form {
        std::string text;
        int rank;
        std::uint32_t verb;
    };
    std::vector<std::pair<std::string, std::string>> m_verbs;
    std::vector<Form> m_forms;
};

} // namespace tavro::server
