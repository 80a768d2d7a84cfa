/*
 * Turns the raw bytes of an uploaded plain-text file into an ImportedDocument. importTxt runs the
 * steps in a fixed order: decodeText picks the encoding and yields UTF-8, normaliseLineEnds makes
 * every line end a single newline, and paginate cuts the paragraphs into pages. The title comes
 * from the file name alone.
 */
#include "txt_import.h"

#include "json_request.h"
#include "text_shaping.h"
#include "text_utils.h"

namespace tavro::server {

namespace {

// Bounds in characters handed to paginate for each page.
constexpr std::size_t minPageChars = 1500;
constexpr std::size_t maxPageChars = 2500;

std::string utf16ToUtf8(std::string_view bytes, bool bigEndian)
{
    std::string out;
    const auto unit = [&](std::size_t i) -> char16_t {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        return static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    };
    // Reads two bytes at a time, so an odd last byte is dropped. A high surrogate joins the next
    // unit only when a whole low surrogate follows: 0xD83D then 0xDE00 gives 0x10000 + (0x3D <<
    // 10) + 0x200 = 0x1F600.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        char32_t cp = unit(i);
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 3 < bytes.size()) {
            const char16_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        // A surrogate left unpaired, at the end or before a unit that is not a low surrogate,
        // becomes U+FFFD.
        if (cp >= 0xD800 && cp <= 0xDFFF)
            cp = 0xFFFD;
        appendUtf8(out, cp);
    }
    return out;
}

// Byte order marks are tested before UTF-8 validity, so a marked file is never read as
// Windows-1252.
std::string decodeText(const std::string &bytes)
{
    const std::string_view view(bytes);
    if (view.starts_with("\xEF\xBB\xBF"))
        return std::string(view.substr(3));
    if (view.starts_with("\xFF\xFE"))
        return utf16ToUtf8(view.substr(2), false);
    if (view.starts_with("\xFE\xFF"))
        return utf16ToUtf8(view.substr(2), true);
    if (isValidUtf8(view))
        return bytes;
    return windows1252ToUtf8(view);
}

std::string normaliseLineEnds(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    // \r\n and a lone \r both become \n, and NUL bytes are dropped: "a\r\nb\rc" gives "a\nb\nc".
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

} // namespace

std::string titleFromFileName(const std::string &fileName)
{
    std::string name = fileName;
    if (const auto slash = name.find_last_of("/\\"); slash != std::string::npos)
        name.erase(0, slash + 1);
    // dot > 0 keeps a name whose only dot comes first: ".notes" stays whole, while "dir/a.tar.gz"
    // becomes "a.tar".
    if (const auto dot = name.rfind('.'); dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name;
}

ImportedDocument importTxt(const std::string &bytes, const std::string &fileName)
{
    const std::string text = normaliseLineEnds(decodeText(bytes));
    ImportedDocument document;
    document.pageTexts = paginate(plainTextParagraphs(text), minPageChars, maxPageChars);
    // Empty input, or text that paginate turns into no page, answers 422.
    if (document.pageTexts.empty())
        throw HttpError(422, "The text file is empty.");
    document.title = titleFromFileName(fileName);
    return document;
}

} // namespace tavro::server
