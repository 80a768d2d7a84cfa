#include "documents/txt_import.h"

#include "common/utf8_text.h"
#include "documents/text_shaping.h"

#include <iconv.h>
#include <uchardet.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>

namespace tavro::server {

namespace {

constexpr char32_t replacement = 0xFFFD;

/// UTF-8 with every malformed sequence replaced, and how much of it was malformed.
struct RepairedUtf8 {
    std::string text;
    std::size_t malformed = 0;
    std::size_t multiByte = 0; ///< well-formed characters of two bytes or more
};

RepairedUtf8 repairUtf8(std::string_view bytes)
{
    RepairedUtf8 result;
    result.text.reserve(bytes.size());
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t start = pos;
        if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
            // Runs of ASCII are most of most files: copy them without decoding.
            while (pos < bytes.size() && static_cast<unsigned char>(bytes[pos]) < 0x80)
                ++pos;
            result.text.append(bytes.substr(start, pos - start));
            continue;
        }
        const char32_t cp = nextCodePoint(bytes, pos);
        const bool literalReplacement = pos - start == 3 && bytes.substr(start, 3) == "\xEF\xBF\xBD";
        if (cp == replacement && !literalReplacement) {
            ++result.malformed;
            appendUtf8(result.text, replacement);
        } else {
            ++result.multiByte;
            result.text.append(bytes.substr(start, pos - start));
        }
    }
    return result;
}

std::string utf16ToUtf8(std::string_view bytes, bool bigEndian)
{
    std::string out;
    out.reserve(bytes.size() * 3 / 2);
    const auto unit = [&](std::size_t i) -> char16_t {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        return static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    };
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        char32_t cp = unit(i);
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 3 < bytes.size()) {
            const char16_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        if (cp >= 0xD800 && cp <= 0xDFFF)
            cp = replacement;
        appendUtf8(out, cp);
    }
    return out;
}

std::string detectEncoding(std::string_view bytes)
{
    const std::unique_ptr<uchardet, decltype(&uchardet_delete)> detector(uchardet_new(), uchardet_delete);
    if (!detector || uchardet_handle_data(detector.get(), bytes.data(), bytes.size()) != 0)
        return {};
    uchardet_data_end(detector.get());
    const std::string name = uchardet_get_charset(detector.get());
    // Latin-1 text written on Windows uses the code points Latin-1 leaves to control characters
    // for quotes, dashes and the euro sign; read it as Windows-1252, as browsers do.
    return name == "ISO-8859-1" ? "WINDOWS-1252" : name;
}

/// Converts from `encoding` with iconv, replacing each byte invalid in it; nothing when iconv
/// does not know the encoding or more than a few bytes (1 in 16 of the non-ASCII ones) are invalid.
std::optional<std::string> convert(std::string_view bytes, const std::string &encoding)
{
    const iconv_t converter = iconv_open("UTF-8", encoding.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    const std::unique_ptr<void, int (*)(iconv_t)> closer(converter, iconv_close);
    std::string out(bytes.size() * 2 + 16, '\0');
    char *in = const_cast<char *>(bytes.data());
    std::size_t inLeft = bytes.size();
    std::size_t written = 0;
    std::size_t invalid = 0;
    while (inLeft > 0) {
        char *outAt = out.data() + written;
        std::size_t outLeft = out.size() - written;
        const std::size_t result = iconv(converter, &in, &inLeft, &outAt, &outLeft);
        written = out.size() - outLeft;
        if (result != static_cast<std::size_t>(-1))
            break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
        } else {
            // EILSEQ, or EINVAL for a sequence cut off at the end: replace one byte, go on.
            ++invalid;
            ++in;
            --inLeft;
            out.resize(written);
            appendUtf8(out, replacement);
            written = out.size();
            out.resize(written + inLeft * 2 + 16);
        }
    }
    out.resize(written);
    const std::size_t nonAscii = static_cast<std::size_t>(
        std::count_if(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }));
    if (invalid * 16 > nonAscii)
        return std::nullopt;
    return out;
}

std::string normaliseLineEnds(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else if (text[i] != '\0') {
            out += text[i];
        }
    }
    return out;
}

std::optional<std::string> decodeText(std::string_view bytes)
{
    if (bytes.starts_with("\xEF\xBB\xBF"))
        return repairUtf8(bytes.substr(3)).text;
    if (bytes.starts_with("\xFF\xFE"))
        return utf16ToUtf8(bytes.substr(2), false);
    if (bytes.starts_with("\xFE\xFF"))
        return utf16ToUtf8(bytes.substr(2), true);
    RepairedUtf8 utf8 = repairUtf8(bytes);
    // Valid multi-byte sequences almost never arise by chance in a legacy encoding, so even one
    // of them outweighs a stray byte: a UTF-8 file with a few bad bytes stays UTF-8.
    if (utf8.malformed == 0 || (utf8.multiByte > 0 && utf8.malformed <= utf8.multiByte))
        return std::move(utf8.text);
    const std::string encoding = detectEncoding(bytes);
    if (encoding.empty() || encoding == "UTF-8" || encoding == "ASCII")
        return std::nullopt; // UTF-8 was tried above, and the file is not ASCII
    return convert(bytes, encoding);
}

} // namespace

std::string titleFromFileName(const std::string &fileName)
{
    std::string name = fileName;
    if (const auto slash = name.find_last_of("/\\"); slash != std::string::npos)
        name.erase(0, slash + 1);
    if (const auto dot = name.rfind('.'); dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name;
}

ImportedDocument importTxt(std::string_view bytes)
{
    const std::optional<std::string> decoded = decodeText(bytes);
    if (!decoded)
        throw ImportError(ImportError::Kind::unreadable, "The text file's encoding could not be recognised.");
    ImportedDocument document;
    document.pageTexts = paginate(plainTextParagraphs(normaliseLineEnds(*decoded)), minPageChars, maxPageChars);
    if (document.pageTexts.empty())
        throw ImportError(ImportError::Kind::unreadable, "This file is empty: there is no text to read.");
    return document;
}

} // namespace tavro::server
