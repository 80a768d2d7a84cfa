/*
 * Opens an EPUB's ZIP container over caller-owned bytes with libzip and hands out inflated entries
 * under size limits. The constructor checks the entry count and every stored name before any entry
 * is read. read then inflates one entry in chunks, refusing it for its own size, for the total
 * left across all reads or for its inflation ratio. resolveEntryName turns links found inside the
 * book into entry names, rejecting any that leave it, and refusals throw ImportError of kind
 * unreadable.
 */
#include "documents/epub_archive.h"

#include "documents/imported_document.h"

#include <zip.h>

#include <algorithm>
#include <vector>

namespace tavro::server {

namespace {

[[noreturn]] void refuse(const std::string &why = {})
{
    // Every refusal shares one sentence; a reason, when given, follows a colon.
    throw ImportError(ImportError::Kind::unreadable,
                      "The EPUB file is damaged and cannot be read" + (why.empty() ? "." : ": " + why));
}

[[noreturn]] void refuseAsTooLarge()
{
    // A zip bomb and a merely enormous book get the same answer: neither can be read here.
    refuse("it unpacks to more than the server accepts.");
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "a%20b" gives "a b"; a '%' without two hex digits after it, as at the end of "x%4", gives
// nothing.
std::optional<std::string> percentDecoded(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size() || hexValue(text[i + 1]) < 0 || hexValue(text[i + 2]) < 0)
            return std::nullopt;
        out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
        i += 2;
    }
    return out;
}

/// The segments of `path` with "." dropped and ".." taken back; nothing when ".." passes the root.
std::optional<std::vector<std::string>> normalisedSegments(std::string_view path)
{
    std::vector<std::string> segments;
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string_view segment = path.substr(0, slash);
        path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
        // Empty segments from "//" or a trailing slash are dropped like ".".
        if (segment.empty() || segment == ".")
            continue;
        // "a/./b/../c" gives [a, c]; "../x" gives nothing.
        if (segment == "..") {
            if (segments.empty())
                return std::nullopt;
            segments.pop_back();
            continue;
        }
        segments.emplace_back(segment);
    }
    return segments;
}

} // namespace

bool isUnsafeEntryName(std::string_view name)
{
    if (name.empty() || name.front() == '/' || name.front() == '\\' || name.find('\\') != std::string_view::npos
        || name.find('\0') != std::string_view::npos)
        return true;
    if (name.size() >= 2 && name[1] == ':')
        return true; // "C:..." is absolute where the name is read on Windows
    // Runs until start passes the end, so the last segment, even an empty one after a trailing
    // slash, is checked too: "a/../b" and "a/.." are caught, "..a" is not.
    for (std::size_t start = 0; start <= name.size();) {
        const std::size_t slash = std::min(name.find('/', start), name.size());
        if (name.substr(start, slash - start) == "..")
            return true;
        start = slash + 1;
    }
    return false;
}

std::optional<std::string> resolveEntryName(std::string_view base, std::string_view href)
{
    href = href.substr(0, href.find('#'));
    // Any colon counts as a scheme, so "http:" or "mailto:" links never become entry names.
    if (href.empty() || href.front() == '/' || href.find(':') != std::string_view::npos)
        return std::nullopt;
    const std::optional<std::string> decoded = percentDecoded(href);
    // Checked after decoding, because %00 only becomes a NUL byte then.
    if (!decoded || decoded->find('\0') != std::string::npos)
        return std::nullopt;
    const std::size_t slash = base.rfind('/');
    // The href is relative to the directory of base: base "OEBPS/Text/ch1.xhtml" and href
    // "../Images/a%20b.jpg#x" join to "OEBPS/Text/../Images/a b.jpg", which normalises to
    // "OEBPS/Images/a b.jpg".
    const std::string joined = (slash == std::string_view::npos ? std::string() : std::string(base.substr(0, slash + 1))) + *decoded;
    const std::optional<std::vector<std::string>> segments = normalisedSegments(joined);
    if (!segments || segments->empty())
        return std::nullopt;
    std::string name;
    for (const std::string &segment : *segments)
        name += (name.empty() ? "" : "/") + segment;
    return name;
}

void EpubArchive::Closer::operator()(zip *archive) const
{
    // Discards rather than closes: the archive is read-only, and nothing is written back.
    zip_discard(archive);
}

EpubArchive::EpubArchive(std::string_view bytes, const ArchiveLimits &limits) : m_limits(limits)
{
    zip_error_t error;
    zip_error_init(&error);
    // A freep of 0 leaves the bytes owned by the caller, who must keep them alive as long as the
    // archive.
    zip_source_t *source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (source)
        m_zip.reset(zip_open_from_source(source, ZIP_RDONLY, &error));
    zip_error_fini(&error);
    // When opening fails, the source has not passed to an archive, so it is freed here before
    // refusing.
    if (!m_zip) {
        zip_source_free(source);
        refuse(); // as any other file that cannot be read: no ZIP, or a broken one
    }
    const zip_int64_t entries = zip_get_num_entries(m_zip.get(), 0);
    if (entries < 0 || static_cast<std::uint64_t>(entries) > m_limits.maxEntries)
        refuse("it holds far more files than a book does.");
    for (zip_int64_t i = 0; i < entries; ++i) {
        // Raw names are the stored bytes, the same form contains and read look up, so the names
        // checked are the names read.
        const char *name = zip_get_name(m_zip.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        if (!name || isUnsafeEntryName(name))
            refuse("it names a file outside the book.");
    }
}

EpubArchive::~EpubArchive() = default;

bool EpubArchive::contains(const std::string &name) const
{
    return zip_name_locate(m_zip.get(), name.c_str(), ZIP_FL_ENC_RAW) >= 0;
}

std::optional<std::string> EpubArchive::read(const std::string &name)
{
    const zip_int64_t index = zip_name_locate(m_zip.get(), name.c_str(), ZIP_FL_ENC_RAW);
    if (index < 0)
        return std::nullopt;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(m_zip.get(), static_cast<zip_uint64_t>(index), 0, &stat) != 0)
        refuse("one of its files cannot be found in the archive.");
    // An encrypted entry gets the protected-book message instead of the damaged-file one.
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE)
        throw ImportError(ImportError::Kind::unreadable, protectedBookMessage);
    // The sizes the directory states are checked first, for a quick answer, but not trusted:
    // the limits hold on the bytes actually inflated below.
    const std::size_t budget = std::min(m_limits.maxEntryBytes, m_limits.maxTotalBytes - m_readBytes);
    // An unknown packed size counts as 0, then as 1 in the ratio, so any entry past the floor
    // fails the ratio.
    const std::uint64_t packed = (stat.valid & ZIP_STAT_COMP_SIZE) ? stat.comp_size : 0;
    const auto overRatio = [&](std::uint64_t size) {
        // 10 KiB packed inflating to 3 MiB gives 307, above the default 200; an entry of 1 MiB or
        // less is never judged by ratio.
        return size > m_limits.ratioFloorBytes && size / std::max<std::uint64_t>(packed, 1) > m_limits.maxRatio;
    };
    if ((stat.valid & ZIP_STAT_SIZE) && (stat.size > budget || overRatio(stat.size)))
        refuseAsTooLarge();
    const std::unique_ptr<zip_file_t, int (*)(zip_file_t *)> file(
        zip_fopen_index(m_zip.get(), static_cast<zip_uint64_t>(index), 0), zip_fclose);
    if (!file)
        refuse("one of its files cannot be unpacked.");
    std::string content;
    // Reserves the stated size only up to the budget, so a false directory size cannot force a
    // large allocation.
    content.reserve(static_cast<std::size_t>(std::min<std::uint64_t>((stat.valid & ZIP_STAT_SIZE) ? stat.size : 0, budget)));
    char chunk[65536];
    for (;;) {
        const zip_int64_t got = zip_fread(file.get(), chunk, sizeof chunk);
        if (got < 0)
            refuse("one of its files cannot be unpacked.");
        if (got == 0)
            break;
        content.append(chunk, static_cast<std::size_t>(got));
        // Checked after each 64 KiB chunk, so at most one chunk beyond the budget is ever held.
        if (content.size() > budget || overRatio(content.size()))
            refuseAsTooLarge();
    }
    // Only entries read whole count toward the total; a refused entry throws before reaching this
    // line.
    m_readBytes += content.size();
    return content;
}

} // namespace tavro::server
