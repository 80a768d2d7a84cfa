/*
 * Writes and reads the binary conjugation index whose layout the header describes. VerbIndexWriter
 * gathers verbs and lower-cased forms in memory. write sorts the forms, keeps one record per form
 * and verb, packs every string into one text block, and stores the header, the records and the
 * text with a CRC-32 of everything after the header. VerbIndex maps such a file read-only and
 * checks its magic, version, exact size and checksum. It then answers lookups straight from the
 * mapping, by binary search over the form records. That search works only because write sorted the
 * records with the same string_view comparison that verbsOf uses.
 */
#include "language/verb_index.h"

#include "common/utf8_text.h"

#include <zlib.h>

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <ranges>
#include <set>
#include <tuple>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavro::server {

namespace {

// Decodes four bytes least significant first, the same order appendU32 writes. Reading one byte at
// a time works at any alignment inside the mapping.
std::uint32_t readU32(const unsigned char *p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

void appendU32(std::string &out, std::uint32_t v)
{
    for (int shift = 0; shift < 32; shift += 8)
        out += static_cast<char>((v >> shift) & 0xFF);
}

// Feeding crc32 successive pieces and carrying the running value forward gives the same CRC as a
// single pass over the whole buffer. An empty buffer gives the CRC of no data.
std::uint32_t checksum(const unsigned char *data, std::size_t size)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes at most a uInt per call.
    for (std::size_t done = 0; done < size;) {
        const auto chunk = static_cast<uInt>(std::min<std::size_t>(size - done, 1u << 30));
        crc = crc32(crc, data + done, chunk);
        done += chunk;
    }
    return static_cast<std::uint32_t>(crc);
}

} // namespace

VerbIndex::VerbIndex(const std::filesystem::path &file)
{
    // O_CLOEXEC keeps the descriptor out of any child process started before it is closed.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("missing (" + file.string() + ")");
    struct stat info {};
    // A file shorter than the header is rejected before mapping. Only the descriptor needs closing
    // at this point.
    if (::fstat(fd, &info) != 0 || info.st_size < static_cast<off_t>(verbindex::headerSize)) {
        ::close(fd);
        throw std::runtime_error("truncated (" + file.string() + ")");
    }
    m_size = static_cast<std::size_t>(info.st_size);
    // The descriptor is closed straight after mmap because the mapping stays valid without it.
    // From here on only m_bytes and m_size have to be released.
    void *mapped = ::mmap(nullptr, m_size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (mapped == MAP_FAILED)
        throw std::runtime_error("cannot be mapped (" + file.string() + ")");
    m_bytes = static_cast<const unsigned char *>(mapped);

    // A constructor that throws gets no destructor call, so each failure after mapping goes
    // through this lambda, which unmaps first.
    const auto fail = [&](const std::string &why) {
        ::munmap(const_cast<unsigned char *>(m_bytes), m_size);
        m_bytes = nullptr;
        throw std::runtime_error(why + " (" + file.string() + ")");
    };
    if (std::string_view(reinterpret_cast<const char *>(m_bytes), 8) != verbindex::magic)
        fail("not a conjugation index");
    if (readU32(m_bytes + 8) != verbindex::version)
        fail("of another version");
    m_verbCount = readU32(m_bytes + 12);
    m_formCount = readU32(m_bytes + 16);
    // The expected size is computed in 64 bits from the header's counts, so counts from a damaged
    // header cannot wrap around and match by chance. The file must be exactly that long, with no
    // trailing bytes.
    const std::uint64_t textSize = readU32(m_bytes + 20);
    const std::uint64_t expected = verbindex::headerSize + std::uint64_t(m_verbCount) * verbindex::verbRecordSize
                                   + std::uint64_t(m_formCount) * verbindex::formRecordSize + textSize;
    if (expected != m_size)
        fail("truncated or padded");
    if (checksum(m_bytes + verbindex::headerSize, m_size - verbindex::headerSize) != readU32(m_bytes + 24))
        fail("damaged (checksum mismatch)");
    // The three sections follow one another with no padding: verb records, then form records, then
    // text. Every offset stored in a record is relative to the start of the text section.
    m_verbs = m_bytes + verbindex::headerSize;
    m_forms = m_verbs + std::size_t(m_verbCount) * verbindex::verbRecordSize;
    m_text = {reinterpret_cast<const char *>(m_forms + std::size_t(m_formCount) * verbindex::formRecordSize),
              static_cast<std::size_t>(textSize)};
}

VerbIndex::~VerbIndex()
{
    if (m_bytes)
        ::munmap(const_cast<unsigned char *>(m_bytes), m_size);
}

// Any record pointing outside the text yields empty text instead of a read past the mapping.
// Writing the test as length > size - offset cannot overflow, because offset has already been
// checked against the size.
std::string_view VerbIndex::text(std::uint32_t offset, std::uint32_t length) const
{
    // A consistent checksum does not make the offsets trustworthy: clamp them to the text.
    if (offset > m_text.size() || length > m_text.size() - offset)
        return {};
    return m_text.substr(offset, length);
}

// Reads the record's offset and length. i is not range-checked here, so callers keep it below
// m_formCount.
std::string_view VerbIndex::form(std::size_t i) const
{
    const unsigned char *record = m_forms + i * verbindex::formRecordSize;
    return text(readU32(record), readU32(record + 4));
}

// An out-of-range verb number gives empty views, and verbsOf drops any entry whose reply is empty.
IndexedVerb VerbIndex::verb(std::uint32_t i) const
{
    if (i >= m_verbCount)
        return {};
    const unsigned char *record = m_verbs + std::size_t(i) * verbindex::verbRecordSize;
    return {text(readU32(record), readU32(record + 4)), text(readU32(record + 8), readU32(record + 12))};
}

std::vector<IndexedVerb> VerbIndex::verbsOf(std::string_view wanted) const
{
    // partition_point over the indices 0..formCount finds the first form that is not smaller than
    // wanted. When every form is smaller it yields formCount, and the loop below does not run.
    const std::size_t low = *std::ranges::partition_point(std::views::iota(std::size_t(0), std::size_t(m_formCount)),
                                                          [&](std::size_t i) { return form(i) < wanted; });
    std::vector<IndexedVerb> out;
    // Equal forms are adjacent and already in preference order, so the scan copies them out in
    // that order and stops at the first different form.
    for (std::size_t i = low; i < m_formCount && form(i) == wanted; ++i) {
        const IndexedVerb found = verb(readU32(m_forms + i * verbindex::formRecordSize + 8));
        if (!found.reply.empty())
            out.push_back(found);
    }
    return out;
}

// Verb numbers are positions in m_verbs, counted from 0 in the order of the calls.
std::uint32_t VerbIndexWriter::addVerb(const std::string &infinitive, const std::string &replyJson)
{
    m_verbs.emplace_back(infinitive, replyJson);
    return static_cast<std::uint32_t>(m_verbs.size() - 1);
}

// Empty forms are dropped here. Duplicate forms are kept here and removed in write.
void VerbIndexWriter::addForm(std::uint32_t verb, const std::string &form, int rank)
{
    if (!form.empty())
        m_forms.push_back({toLowerUtf8(form), rank, verb});
}

void VerbIndexWriter::write(const std::filesystem::path &file) const
{
    std::vector<Form> forms = m_forms;
    // Sort key: form bytes, then rank, then the infinitive's length in code points, then the
    // infinitive itself. Of two verbs sharing a form at equal rank, the shorter infinitive
    // therefore comes first.
    const auto key = [this](const Form &f) {
        const std::string &infinitive = m_verbs[f.verb].first;
        return std::tuple(std::string_view(f.text), f.rank, codePointCount(infinitive), std::string_view(infinitive));
    };
    std::sort(forms.begin(), forms.end(), [&](const Form &a, const Form &b) { return key(a) < key(b); });
    // One record per verb and form: sorting put its best rank first.
    std::vector<Form> kept;
    kept.reserve(forms.size());
    // The set holds views into `forms`, which stays unchanged while the loop runs. A later record
    // with the same form for the same verb is skipped.
    std::set<std::pair<std::string_view, std::uint32_t>> seen;
    for (const Form &f : forms)
        if (seen.emplace(f.text, f.verb).second)
            kept.push_back(f);

    std::string text, verbs, formRecords;
    // Records the current end of the text as the offset, plus the string's length, in the given
    // record buffer, and then appends the string.
    const auto addText = [&](std::string_view s, std::string &records) {
        appendU32(records, static_cast<std::uint32_t>(text.size()));
        appendU32(records, static_cast<std::uint32_t>(s.size()));
        text += s;
    };
    // For each verb its infinitive and then its reply go into the text first, in verb-number
    // order, so verb record i belongs to verb i.
    for (const auto &[infinitive, reply] : m_verbs) {
        addText(infinitive, verbs);
        addText(reply, verbs);
    }
    std::string_view previous;
    std::uint32_t previousOffset = 0;
    // kept is sorted, so equal forms are adjacent. Only the first of each run adds bytes to the
    // text, and the others reuse previousOffset.
    for (const Form &f : kept) {
        // Equal forms share their text.
        if (f.text == previous) {
            appendU32(formRecords, previousOffset);
            appendU32(formRecords, static_cast<std::uint32_t>(f.text.size()));
        } else {
            previousOffset = static_cast<std::uint32_t>(text.size());
            addText(f.text, formRecords);
        }
        previous = f.text;
        appendU32(formRecords, f.verb);
    }
    // This check runs before any file is opened, so an oversized index leaves an existing file in
    // place.
    if (text.size() > 0xFFFFFFF0u)
        throw std::runtime_error("the index text exceeds 4 GB");

    // The body order must match the reader: verb records, form records, then text. The header's
    // CRC covers exactly this body.
    std::string body = verbs + formRecords + text;
    std::string header(verbindex::magic);
    appendU32(header, verbindex::version);
    appendU32(header, static_cast<std::uint32_t>(m_verbs.size()));
    appendU32(header, static_cast<std::uint32_t>(kept.size()));
    appendU32(header, static_cast<std::uint32_t>(text.size()));
    appendU32(header, checksum(reinterpret_cast<const unsigned char *>(body.data()), body.size()));

    // The data goes to a side file, and the stream is closed at the end of the block before the
    // rename. The target is therefore replaced only after every byte was written without a stream
    // error; an exception leaves any old index where it was.
    const std::filesystem::path temporary = file.string() + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << header << body;
        out.flush();
        if (!out)
            throw std::runtime_error("cannot write " + temporary.string());
    }
    std::filesystem::rename(temporary, file);
}

} // namespace tavro::server
