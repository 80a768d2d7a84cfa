#include "language/dictd_dictionary.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <stdexcept>

namespace tavro::server {

namespace {

std::uint16_t le16(std::string_view s, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(s[at]) | (static_cast<unsigned char>(s[at + 1]) << 8));
}

/// Inflates `input`; `raw` for a headerless deflate stream (one dictzip chunk), else gzip.
std::string inflateBytes(std::string_view input, bool raw, std::size_t expected)
{
    z_stream stream{};
    if (inflateInit2(&stream, raw ? -MAX_WBITS : MAX_WBITS + 16) != Z_OK)
        throw std::runtime_error("zlib initialisation failed");
    std::string out;
    out.resize(expected > 0 ? expected : input.size() * 4);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.data()));
    stream.avail_in = static_cast<uInt>(input.size());
    int rc = Z_OK;
    while (rc == Z_OK) {
        if (stream.total_out == out.size())
            out.resize(out.size() * 2);
        stream.next_out = reinterpret_cast<Bytef *>(out.data() + stream.total_out);
        stream.avail_out = static_cast<uInt>(out.size() - stream.total_out);
        rc = inflate(&stream, Z_SYNC_FLUSH);
        if (rc == Z_BUF_ERROR && stream.avail_in == 0)
            break; // a dictzip chunk ends without a stream end
    }
    const bool ok = rc == Z_OK || rc == Z_STREAM_END || rc == Z_BUF_ERROR;
    out.resize(stream.total_out);
    inflateEnd(&stream);
    if (!ok)
        throw std::runtime_error("corrupt compressed data");
    return out;
}

/// A file's bytes, mapped read-only: pages come in as lookups touch them, rather than tens of
/// megabytes read and copied before the first lookup can be answered. Packages replace a file by
/// renaming a new one over it, which leaves this mapping intact. Read into memory when the file
/// cannot be mapped (a pipe, an empty file).
class MappedFile {
public:
    explicit MappedFile(const std::filesystem::path &file)
    {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            throw std::runtime_error("cannot open " + file.string());
        struct stat info {};
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
            void *mapped = ::mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (mapped != MAP_FAILED) {
                m_map = mapped;
                m_bytes = {static_cast<const char *>(mapped), static_cast<std::size_t>(info.st_size)};
            }
        }
        if (!m_map) {
            char chunk[65536];
            for (ssize_t got; (got = ::read(fd, chunk, sizeof chunk)) != 0;) {
                if (got < 0 && errno == EINTR)
                    continue;
                if (got < 0) {
                    ::close(fd);
                    throw std::runtime_error("cannot read " + file.string());
                }
                m_owned.append(chunk, static_cast<std::size_t>(got));
            }
            m_bytes = m_owned;
        }
        ::close(fd);
    }
    ~MappedFile()
    {
        if (m_map)
            ::munmap(m_map, m_bytes.size());
    }
    MappedFile(const MappedFile &) = delete;
    MappedFile &operator=(const MappedFile &) = delete;

    std::string_view bytes() const { return m_bytes; }

private:
    void *m_map = nullptr;
    std::string m_owned;
    std::string_view m_bytes;
};

} // namespace

bool decodeDictdNumber(std::string_view digits, std::uint64_t &value)
{
    value = 0;
    if (digits.empty() || digits.size() > 10)
        return false;
    for (const char c : digits) {
        int v;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        else if (c >= '0' && c <= '9') v = c - '0' + 52;
        else if (c == '+') v = 62;
        else if (c == '/') v = 63;
        else return false;
        value = value * 64 + static_cast<std::uint64_t>(v);
    }
    return true;
}

/// The data file: chunk table of a dictzip file with its compressed bytes in memory, or, for a
/// plain gzip or uncompressed file, the whole text.
class DictdDictionary::DataFile {
public:
    explicit DataFile(const std::filesystem::path &file) : m_file(file), m_bytes(m_file.bytes())
    {
        if (m_bytes.size() < 18 || static_cast<unsigned char>(m_bytes[0]) != 0x1F
            || static_cast<unsigned char>(m_bytes[1]) != 0x8B) {
            m_plain = true; // an uncompressed .dict
            return;
        }
        const unsigned flags = static_cast<unsigned char>(m_bytes[3]);
        std::size_t at = 10;
        if (flags & 0x04) { // FEXTRA
            const std::size_t extraLength = le16(m_bytes, at);
            const std::size_t extraEnd = at + 2 + extraLength;
            if (extraEnd > m_bytes.size())
                throw std::runtime_error("truncated gzip header");
            for (std::size_t sub = at + 2; sub + 4 <= extraEnd;) {
                const std::size_t length = le16(m_bytes, sub + 2);
                if (m_bytes[sub] == 'R' && m_bytes[sub + 1] == 'A' && length >= 6 && sub + 4 + length <= extraEnd) {
                    m_chunkLength = le16(m_bytes, sub + 6);
                    const std::size_t count = le16(m_bytes, sub + 8);
                    for (std::size_t i = 0; i < count && sub + 10 + 2 * i + 2 <= sub + 4 + length; ++i)
                        m_chunkSizes.push_back(le16(m_bytes, sub + 10 + 2 * i));
                }
                sub += 4 + length;
            }
            at = extraEnd;
        }
        if (flags & 0x08) // FNAME
            at = m_bytes.find('\0', at) + 1;
        if (flags & 0x10) // FCOMMENT
            at = m_bytes.find('\0', at) + 1;
        if (flags & 0x02) // FHCRC
            at += 2;
        if (at == 0 || at > m_bytes.size())
            throw std::runtime_error("corrupt gzip header");
        std::size_t offset = at;
        for (const std::uint16_t size : m_chunkSizes) {
            m_chunkOffsets.push_back(offset);
            offset += size;
        }
        if (m_chunkSizes.empty() || m_chunkLength == 0 || offset > m_bytes.size()) {
            // Plain gzip: no random access, so inflate once and keep the text.
            m_inflated = inflateBytes(m_bytes, false, m_bytes.size() * 4);
            m_bytes = m_inflated;
            m_plain = true;
        }
    }

    std::string read(std::uint64_t offset, std::uint32_t length) const
    {
        if (m_plain) {
            if (offset >= m_bytes.size())
                return {};
            return std::string(m_bytes.substr(offset, length));
        }
        // Only the entry's bytes are copied out of each cached chunk: a whole chunk is tens of
        // kilobytes, an entry a few hundred bytes.
        std::string out;
        std::uint64_t position = offset;
        const std::uint64_t end = offset + length;
        while (position < end) {
            const std::uint64_t chunk = position / m_chunkLength;
            if (chunk >= m_chunkSizes.size())
                break;
            const auto text = inflatedChunk(static_cast<std::size_t>(chunk));
            const std::uint64_t from = position - chunk * m_chunkLength;
            if (from >= text->size())
                break;
            const std::uint64_t count = std::min<std::uint64_t>(end - position, text->size() - from);
            out.append(*text, static_cast<std::size_t>(from), static_cast<std::size_t>(count));
            position += count;
            if (text->size() < m_chunkLength)
                break; // a short chunk is the last one
        }
        return out;
    }

private:
    /// One chunk inflated; the last few are kept, since the senses of one headword and of its
    /// neighbours in the text often share a chunk.
    std::shared_ptr<const std::string> inflatedChunk(std::size_t chunk) const
    {
        {
            std::lock_guard lock(m_cacheMutex);
            for (auto &[index, entry] : m_cache)
                if (index == chunk) {
                    entry.second = ++m_useCounter;
                    return entry.first;
                }
        }
        const std::string_view compressed(m_bytes.data() + m_chunkOffsets[chunk], m_chunkSizes[chunk]);
        auto text = std::make_shared<const std::string>(inflateBytes(compressed, true, m_chunkLength));
        std::lock_guard lock(m_cacheMutex);
        if (m_cache.size() >= cachedChunks) {
            auto oldest = std::min_element(m_cache.begin(), m_cache.end(),
                                           [](const auto &a, const auto &b) { return a.second.second < b.second.second; });
            m_cache.erase(oldest);
        }
        m_cache.emplace_back(chunk, std::pair{text, ++m_useCounter});
        return text;
    }

    static constexpr std::size_t cachedChunks = 128; // about 7 MB with 58 KB chunks
    mutable std::mutex m_cacheMutex;
    mutable std::vector<std::pair<std::size_t, std::pair<std::shared_ptr<const std::string>, std::uint64_t>>> m_cache;
    mutable std::uint64_t m_useCounter = 0;

    MappedFile m_file;
    std::string m_inflated;   ///< the whole text of a plain gzip file, which has no chunks
    std::string_view m_bytes; ///< the file, or the text inflated from it
    bool m_plain = false;
    std::uint32_t m_chunkLength = 0;
    std::vector<std::uint16_t> m_chunkSizes;
    std::vector<std::size_t> m_chunkOffsets;
};

class DictdDictionary::Mapping : public MappedFile {
public:
    using MappedFile::MappedFile;
};

DictdDictionary::DictdDictionary(const std::filesystem::path &indexFile, const std::filesystem::path &dataFile)
    : m_indexFile(std::make_unique<Mapping>(indexFile)), m_indexText(m_indexFile->bytes()),
      m_data(std::make_unique<DataFile>(dataFile))
{
    if (m_indexText.size() > 0xFFFFFFF0u)
        throw std::runtime_error("index too large");
    // One entry per line: sized once, not regrown (and copied) a score of times on the way.
    m_entries.reserve(static_cast<std::size_t>(std::count(m_indexText.begin(), m_indexText.end(), '\n')) + 1);
    for (std::size_t start = 0; start < m_indexText.size();) {
        std::size_t end = m_indexText.find('\n', start);
        if (end == std::string::npos)
            end = m_indexText.size();
        const std::string_view line(m_indexText.data() + start, end - start);
        const std::size_t tab1 = line.find('\t');
        const std::size_t tab2 = tab1 == std::string_view::npos ? tab1 : line.find('\t', tab1 + 1);
        std::uint64_t offset = 0, length = 0;
        if (tab2 != std::string_view::npos && decodeDictdNumber(line.substr(tab1 + 1, tab2 - tab1 - 1), offset)
            && decodeDictdNumber(line.substr(tab2 + 1), length) && length < 0xFFFFFFFFu) {
            m_entries.push_back({static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(tab1), offset,
                                 static_cast<std::uint32_t>(length)});
        }
        start = end + 1;
    }
    // Sorted here rather than trusted: the binary search needs byte order, whatever the tool used.
    // Most indexes are in that order already, and checking is far cheaper than sorting.
    const auto byWord = [this](const Entry &a, const Entry &b) { return word(a) < word(b); };
    if (!std::is_sorted(m_entries.begin(), m_entries.end(), byWord))
        std::stable_sort(m_entries.begin(), m_entries.end(), byWord);
}

DictdDictionary::~DictdDictionary() = default;

std::pair<const DictdDictionary::Entry *, const DictdDictionary::Entry *>
DictdDictionary::range(std::string_view headword) const
{
    const auto [first, last] = std::equal_range(
        m_entries.begin(), m_entries.end(), headword,
        [this](const auto &a, const auto &b) {
            if constexpr (std::is_same_v<std::decay_t<decltype(a)>, Entry>)
                return word(a) < b;
            else
                return a < word(b);
        });
    return {m_entries.data() + (first - m_entries.begin()), m_entries.data() + (last - m_entries.begin())};
}

bool DictdDictionary::contains(std::string_view headword) const
{
    const auto [first, last] = range(headword);
    return first != last;
}

std::vector<std::string_view> DictdDictionary::headwordsStartingWith(std::string_view prefix, std::size_t limit) const
{
    std::vector<std::string_view> out;
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), prefix,
                               [this](const Entry &e, std::string_view p) { return word(e) < p; });
    for (; it != m_entries.end() && out.size() < limit && word(*it).starts_with(prefix); ++it)
        if (out.empty() || out.back() != word(*it))
            out.push_back(word(*it));
    return out;
}

std::vector<std::string> DictdDictionary::entries(std::string_view headword) const
{
    std::vector<std::string> out;
    const auto [first, last] = range(headword);
    for (const Entry *e = first; e != last; ++e)
        out.push_back(m_data->read(e->dataOffset, e->dataLength));
    return out;
}

} // namespace tavro::server
