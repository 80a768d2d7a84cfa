#include "language/ascii_spelling.h"

#include "common/utf8_text.h"

#include <algorithm>

namespace tavro::server {

namespace {

constexpr std::string_view vowels = "aeiou";

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

/// A letter or part of one: every byte of a multi-byte character counts ("è", "dell'uomo").
bool isLetterByte(char c) { return isAsciiLetter(c) || static_cast<unsigned char>(c) >= 0x80; }

/// The Italian final vowel `v` with its accent: grave, except the closed é of perché, né, sé.
std::vector<std::string> italianAccents(char v, std::string_view word)
{
    switch (v) {
    case 'a': return {"\xC3\xA0"};
    case 'i': return {"\xC3\xAC"};
    case 'o': return {"\xC3\xB2"};
    case 'u': return {"\xC3\xB9"};
    default:
        if (word.ends_with("che") || word == "ne" || word == "se")
            return {"\xC3\xA9", "\xC3\xA8"};
        return {"\xC3\xA8", "\xC3\xA9"};
    }
}

std::string acute(char v)
{
    switch (v) {
    case 'a': return "\xC3\xA1";
    case 'e': return "\xC3\xA9";
    case 'i': return "\xC3\xAD";
    case 'o': return "\xC3\xB3";
    default: return "\xC3\xBA";
    }
}

std::vector<std::string> italianSpellings(std::string_view word)
{
    std::vector<std::string> out;
    if (word.empty() || vowels.find(word.back()) == std::string_view::npos)
        return out;
    for (const std::string &accented : italianAccents(word.back(), word))
        out.push_back(std::string(word.substr(0, word.size() - 1)) + accented);
    return out;
}

/// ae, oe, ue as ä, ö, ü, but not after a vowel or q, where they are two vowels or part of a
/// diphthong: "neue", "Feuer", "Quelle" stay. All replaced together: a word rarely mixes the two
/// spellings.
std::vector<std::string> germanSpellings(std::string_view word)
{
    std::string out;
    bool changed = false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        const char c = word[i];
        const bool pair = i + 1 < word.size() && word[i + 1] == 'e' && (c == 'a' || c == 'o' || c == 'u');
        const bool afterVowel = i > 0 && std::string_view("aeiouq").find(word[i - 1]) != std::string_view::npos;
        if (!pair || afterVowel) {
            out += c;
            continue;
        }
        out += c == 'a' ? "\xC3\xA4" : c == 'o' ? "\xC3\xB6" : "\xC3\xBC";
        ++i;
        changed = true;
    }
    return changed ? std::vector<std::string>{out} : std::vector<std::string>{};
}

/// One stress mark, on each vowel from the last to the first: "demas" -> "demás", "asi" -> "así".
std::vector<std::string> spanishSpellings(std::string_view word)
{
    std::vector<std::string> out;
    if (!std::all_of(word.begin(), word.end(), isAsciiLetter))
        return out;
    for (std::size_t i = word.size(); i-- > 0;)
        if (vowels.find(word[i]) != std::string_view::npos)
            out.push_back(std::string(word.substr(0, i)) + acute(word[i]) + std::string(word.substr(i + 1)));
    return out;
}

} // namespace

std::string accentWrittenAsApostrophe(std::string_view word, std::string_view context, std::string_view code)
{
    if (code != "ita" || word.empty() || vowels.find(word.back()) == std::string_view::npos)
        return {};
    const std::string lowerContext = toLowerUtf8(context);
    const std::string lowerWord = toLowerUtf8(word);
    for (std::size_t at = 0; (at = lowerContext.find(lowerWord + "'", at)) != std::string::npos; ++at) {
        const std::size_t after = at + lowerWord.size() + 1;
        const bool wordStart = at == 0 || !isLetterByte(lowerContext[at - 1]);
        const bool elides = after < lowerContext.size() && isLetterByte(lowerContext[after]);
        if (wordStart && !elides) {
            const std::vector<std::string> spellings = italianSpellings(lowerWord);
            return spellings.empty() ? std::string() : spellings.front();
        }
    }
    return {};
}

std::vector<std::string> accentedSpellings(std::string_view word, std::string_view code)
{
    if (code == "ita")
        return italianSpellings(word);
    if (code == "deu")
        return germanSpellings(word);
    if (code == "spa")
        return spanishSpellings(word);
    return {};
}

} // namespace tavro::server
