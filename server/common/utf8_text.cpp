/*
 * Decodes, validates, re-encodes and lower-cases UTF-8 text for the import and dictionary code.
 * nextCodePoint is the one decoder: validation, lower-casing, prefixes and the upper-case test all
 * walk text through it, and appendUtf8 writes code points back, so a malformed sequence becomes
 * U+FFFD wherever text is decoded. Case folding and the letter test cover fixed code point ranges
 * only, with no locale.
 */
#include "common/utf8_text.h"

namespace tavro::server {

char32_t nextCodePoint(std::string_view text, std::size_t &pos)
{
    // Bytes go through unsigned char so that lead-byte comparisons see 0x80..0xFF rather than
    // negative values.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    int extra = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        ++pos;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1, cp = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, cp = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, cp = lead & 0x07, minimum = 0x10000;
    } else {
        ++pos;
        return 0xFFFD;
    }
    // The last continuation byte would sit at pos + extra; past the end the sequence is truncated,
    // and the rest of the text is consumed as one U+FFFD.
    if (pos + extra >= text.size()) {
        pos = text.size();
        return 0xFFFD;
    }
    for (int i = 1; i <= extra; ++i) {
        const unsigned char c = byte(pos + i);
        if ((c & 0xC0) != 0x80) {
            // Skips the lead and the valid continuation bytes only, so the offending byte starts
            // the next decode.
            pos += i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    pos += extra + 1;
    // Runs after the bytes are consumed, so rejecting here still advances. Overlongs (C0 80 gives
    // 0, below the two-byte minimum 0x80), values past U+10FFFF and surrogates all give U+FFFD.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0xFFFD;
    return cp;
}

bool isValidUtf8(std::string_view bytes)
{
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t start = pos;
        const char32_t cp = nextCodePoint(bytes, pos);
        // A literal U+FFFD is three bytes long; a decoding failure is any other length.
        if (cp == 0xFFFD && (pos - start != 3 || bytes.substr(start, 3) != "\xEF\xBF\xBD"))
            return false;
    }
    return true;
}

void appendUtf8(std::string &out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string windows1252ToUtf8(std::string_view bytes)
{
    // 0x80..0x9F of Windows-1252; zero marks the five undefined positions.
    static constexpr char16_t high[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    std::string out;
    // Bytes of 0x80 and up grow to two or three; one eighth extra is a first guess, and the string
    // still grows as needed.
    out.reserve(bytes.size() + bytes.size() / 8);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // Mapped bytes take the table value; the zero entries and every other byte keep their own
        // value as the code point, so 0xA0..0xFF land on the same Latin-1 code points.
        if (b >= 0x80 && b < 0xA0 && high[b - 0x80] != 0)
            appendUtf8(out, high[b - 0x80]);
        else
            appendUtf8(out, b);
    }
    return out;
}

char32_t toLowerCodePoint(char32_t cp)
{
    if (cp >= 'A' && cp <= 'Z')
        return cp + 32;
    if (cp < 0xC0)
        return cp;
    // Latin-1 capitals pair with small letters 32 above; 0xD7 is the multiplication sign and is
    // left alone.
    if ((cp >= 0xC0 && cp <= 0xDE && cp != 0xD7))
        return cp + 32;
    // In Latin Extended-A, capitals sit at even code points in 0x100..0x137 and 0x14A..0x177 and
    // at odd ones in 0x139..0x148 and 0x179..0x17E, each followed by its small letter.
    if (cp >= 0x100 && cp <= 0x137 && cp % 2 == 0)
        return cp + 1;
    if (cp >= 0x139 && cp <= 0x148 && cp % 2 == 1)
        return cp + 1;
    if (cp >= 0x14A && cp <= 0x177 && cp % 2 == 0)
        return cp + 1;
    if (cp == 0x178)
        return 0xFF;
    if (cp >= 0x179 && cp <= 0x17E && cp % 2 == 1)
        return cp + 1;
    if (cp >= 0x391 && cp <= 0x3AB && cp != 0x3A2)
        return cp + 32;
    if (cp >= 0x410 && cp <= 0x42F)
        return cp + 32;
    // 0x400..0x40F lower-case to 0x450..0x45F, 80 above, unlike the 32 of the main Cyrillic range.
    if (cp >= 0x400 && cp <= 0x40F)
        return cp + 80;
    if (cp == 0x1E9E) // capital sharp s
        return 0xDF;
    return cp;
}

bool startsUpperCase(std::string_view text)
{
    if (text.empty())
        return false;
    std::size_t pos = 0;
    const char32_t first = nextCodePoint(text, pos);
    // A code point that lower-cases to something else counts as upper-case, so digits, punctuation
    // and U+FFFD give false.
    return toLowerCodePoint(first) != first;
}

bool isLetterOrDigit(char32_t cp)
{
    if (cp < 0x80)
        return (cp >= '0' && cp <= '9') || ((cp | 0x20) >= 'a' && (cp | 0x20) <= 'z');
    if (cp == 0xD7 || cp == 0xF7)
        return false;
    if (cp >= 0xC0 && cp <= 0x24F)
        return true;
    if (cp >= 0x370 && cp <= 0x52F) // Greek, Cyrillic
        return true;
    if (cp >= 0x600 && cp <= 0x6FF) // Arabic letters (punctuation is close enough)
        return !(cp == 0x60C || cp == 0x61B || cp == 0x61F);
    if (cp >= 0x3040 && cp <= 0x9FFF) // kana and CJK ideographs
        return cp != 0x3000 && !(cp >= 0x3001 && cp <= 0x303F);
    return cp >= 0x1E00 && cp <= 0x1EFF;
}

std::string toLowerUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size())
        appendUtf8(out, toLowerCodePoint(nextCodePoint(text, pos)));
    return out;
}

std::size_t codePointCount(std::string_view text)
{
    std::size_t n = 0;
    // Counts every byte that is not a continuation byte (10xxxxxx): "é" as C3 A9 counts once. No
    // decoding takes place, so malformed bytes are counted the same way.
    for (const char c : text)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

std::string utf8Prefix(std::string_view text, std::size_t maxCodePoints)
{
    std::size_t pos = 0;
    // Also stops at the end of the text, so a text shorter than the limit comes back whole.
    for (std::size_t n = 0; n < maxCodePoints && pos < text.size(); ++n)
        nextCodePoint(text, pos);
    return std::string(text.substr(0, pos));
}

std::string excerpt(std::string_view text)
{
    constexpr std::size_t excerptChars = 64;
    std::string shown = utf8Prefix(text, excerptChars);
    // A longer byte length means code points were cut; the appended bytes are U+2026, the
    // ellipsis.
    if (shown.size() < text.size())
        shown += "\xE2\x80\xA6";
    return shown;
}

} // namespace tavro::server
