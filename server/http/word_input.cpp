/*
 * Brings a request's word to the single form the lookups use. requiredWord checks the raw member:
 * valid UTF-8, no control characters apart from tab, newline and carriage return, and a length
 * counted in code points. It then calls normalWordForm. That function NFC-normalises the word
 * through ICU and trims characters that are neither letters, digits nor marks from both ends.
 */
#include "http/word_input.h"

#include "common/utf8_text.h"
#include "http/json_request.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace tavro::server {

namespace {

bool isWordCharacter(UChar32 cp)
{
    // Marks of every general category count, so a trailing combining accent is kept with its
    // letter.
    return u_isalnum(cp) || (U_GET_GC_MASK(cp) & U_GC_M_MASK) != 0;
}

} // namespace

std::string normalWordForm(std::string_view text)
{
    UErrorCode status = U_ZERO_ERROR;
    // ICU owns the returned singleton; it is shared and never deleted here.
    const icu::Normalizer2 *nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        throw std::runtime_error(std::string("Unicode normalisation unavailable: ") + u_errorName(status));
    const icu::UnicodeString normal =
        nfc->normalize(icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size()))), status);
    if (U_FAILURE(status))
        throw std::runtime_error(std::string("Unicode normalisation failed: ") + u_errorName(status));
    // The indices are UTF-16 units, and moveIndex32 steps over surrogate pairs, so a supplementary
    // character is never split. In “Haus,” start moves past “, and end moves back past ” and the
    // comma.
    int32_t start = 0, end = normal.length();
    while (start < end && !isWordCharacter(normal.char32At(start)))
        start = normal.moveIndex32(start, 1);
    while (end > start && !isWordCharacter(normal.char32At(normal.moveIndex32(end, -1))))
        end = normal.moveIndex32(end, -1);
    std::string out;
    normal.tempSubStringBetween(start, end).toUTF8String(out);
    return out;
}

std::string requiredWord(const Json &body)
{
    const std::string word = requiredText(body, "word");
    if (!isValidUtf8(word))
        throw HttpError(400, "The member \"word\" is not valid UTF-8.");
    for (std::size_t pos = 0; pos < word.size();) {
        const char32_t cp = nextCodePoint(word, pos);
        // Tab, newline and carriage return pass this check; at the ends of the word,
        // normalWordForm cuts them off.
        if ((cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r') || cp == 0x7F)
            throw HttpError(400, "The member \"word\" contains a control character.");
    }
    // Counted in code points before normalisation: 101 letters are refused even if NFC would
    // shorten them.
    if (codePointCount(word) > maxWordChars)
        throw HttpError(400, "The member \"word\" is longer than " + std::to_string(maxWordChars) + " characters.");
    std::string normal = normalWordForm(word);
    // An empty member and one holding only punctuation or spaces get different messages.
    if (normal.empty())
        throw HttpError(400, word.empty() ? "The member \"word\" is empty." : "The member \"word\" holds no word.");
    return normal;
}

} // namespace tavro::server
