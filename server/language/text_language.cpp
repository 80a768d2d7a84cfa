#include "language/text_language.h"

#include "common/utf8_text.h"

#include <libexttextcat/constants.h>
#include <libexttextcat/fingerprint.h>

#include <algorithm>
#include <array>
#include <climits>
#include <fstream>
#include <iostream>
#include <sstream>

namespace tavro::server {

namespace {

constexpr std::array<std::string_view, 10> bookLanguages{"de", "en", "fr", "es", "it", "pt", "ru", "ja", "zh", "ar"};

// How much farther than the nearest fingerprint a book language may be and still be named: the
// margin libexttextcat itself uses to list a second candidate as equally likely.
constexpr double nearlyAsClose = THRESHOLDVALUE;

// Fewer bytes than this are a word or two, whose n-grams say little about a language.
constexpr std::size_t minimumSampleBytes = 12;

struct FingerprintDone {
    void operator()(void *handle) const { fp_Done(handle); }
};
using FingerprintHandle = std::unique_ptr<void, FingerprintDone>;

FingerprintHandle newFingerprint()
{
    FingerprintHandle handle(fp_Init(nullptr));
    // Counted in characters, not bytes: without it every Cyrillic or CJK n-gram is cut mid-letter.
    if (handle)
        fp_SetProperty(handle.get(), TCPROP_UTF8AWARE, TC_TRUE);
    return handle;
}

enum class Script { none, latin, greek, cyrillic, hebrew, arabic, cjk };

/// The script of a letter, for the scripts of the book languages and their neighbours; `none` for
/// anything that is no letter of those (digits, punctuation, white space).
Script scriptOf(char32_t cp)
{
    if ((cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z') || (cp >= 0xC0 && cp <= 0x24F && cp != 0xD7 && cp != 0xF7))
        return Script::latin;
    if (cp >= 0x370 && cp <= 0x3FF)
        return Script::greek;
    if (cp >= 0x400 && cp <= 0x52F)
        return Script::cyrillic;
    if (cp >= 0x5D0 && cp <= 0x5EA)
        return Script::hebrew;
    if ((cp >= 0x620 && cp <= 0x64A) || (cp >= 0x671 && cp <= 0x6D3) || (cp >= 0xFB50 && cp <= 0xFDFF)
        || (cp >= 0xFE70 && cp <= 0xFEFF))
        return Script::arabic;
    if ((cp >= 0x3040 && cp <= 0x30FF) || (cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0x4E00 && cp <= 0x9FFF)
        || (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xAC00 && cp <= 0xD7AF))
        return Script::cjk;
    return Script::none;
}

/// The text in its main script alone, where that script is not Latin: a Chinese or Russian text
/// full of Latin names and terms ("Debian", "apt-pinning") is judged by its own letters, whose
/// n-grams are otherwise outnumbered by the Latin ones in the comparison. Latin text is left as
/// it is: it is the script the most languages share, and names in other scripts are rare in it.
std::string inMainScript(std::string_view text)
{
    std::array<std::size_t, 7> letters{};
    for (std::size_t pos = 0; pos < text.size();)
        ++letters[std::size_t(scriptOf(nextCodePoint(text, pos)))];
    letters[std::size_t(Script::none)] = 0;
    const auto main = Script(std::max_element(letters.begin(), letters.end()) - letters.begin());
    if (main == Script::none || main == Script::latin)
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const Script script = scriptOf(nextCodePoint(text, pos));
        if (script == main || script == Script::none)
            out.append(text.substr(start, pos - start));
        else
            out += ' ';
    }
    return out;
}

/// `text` with white space around each Han character, as libexttextcat's Chinese fingerprints
/// were made: their n-grams are single characters between word marks ("_的_"), where Chinese
/// written without spaces gives runs of characters that no Chinese fingerprint holds.
std::string withHanApart(std::string_view text)
{
    std::string out;
    out.reserve(text.size() * 2);
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const char32_t cp = nextCodePoint(text, pos);
        const bool han = (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0xF900 && cp <= 0xFAFF)
                         || (cp >= 0x3000 && cp <= 0x303F) || (cp >= 0xFF00 && cp <= 0xFFEF);
        if (han)
            out += ' ';
        out.append(text.substr(start, pos - start));
        if (han)
            out += ' ';
    }
    return out;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\t' || c == '\r';
}

// The first position at or after `at` that follows white space (or the end).
std::size_t nextWordStart(std::string_view text, std::size_t at)
{
    while (at < text.size() && !isSpace(text[at]))
        ++at;
    while (at < text.size() && isSpace(text[at]))
        ++at;
    return at;
}

} // namespace

struct TextLanguageIdentifier::Fingerprint {
    std::string code; ///< the part of libexttextcat's name before the first "-" ("zh" of "zh-CN-utf8")
    bool bookLanguage = false;
    bool hanApart = false; ///< compared with the text's Han characters set apart (see withHanApart)
    FingerprintHandle handle;
};

TextLanguageIdentifier::TextLanguageIdentifier(std::filesystem::path fingerprintDirectory)
    : m_directory(std::move(fingerprintDirectory))
{
}

TextLanguageIdentifier::~TextLanguageIdentifier() = default;

void TextLanguageIdentifier::load() const
{
    // fpdb.conf: one fingerprint a line, "<file> <name> [# comment]".
    std::ifstream conf(m_directory / "fpdb.conf");
    std::string line;
    while (std::getline(conf, line)) {
        std::istringstream fields(line.substr(0, line.find('#')));
        std::string file, name;
        if (!(fields >> file >> name))
            continue;
        FingerprintHandle handle = newFingerprint();
        if (!handle || fp_Read(handle.get(), (m_directory / file).c_str(), MAXNGRAMS) == 0)
            continue;
        Fingerprint fingerprint;
        fingerprint.code = name.substr(0, name.find('-'));
        fingerprint.bookLanguage = std::find(bookLanguages.begin(), bookLanguages.end(), fingerprint.code)
                                   != bookLanguages.end();
        fingerprint.hanApart = fingerprint.code == "zh";
        fingerprint.handle = std::move(handle);
        m_fingerprints.push_back(std::move(fingerprint));
    }
    if (m_fingerprints.empty())
        std::cerr << "tavro-server: no language fingerprints in " << m_directory
                  << "; the language of imported books stays unknown\n";
}

bool TextLanguageIdentifier::isBookLanguage(std::string_view code)
{
    return std::find(bookLanguages.begin(), bookLanguages.end(), code) != bookLanguages.end();
}

std::optional<std::string> TextLanguageIdentifier::identify(std::string_view text) const
{
    std::call_once(m_loaded, [this] { load(); });
    const std::string sample = inMainScript(sampleOf(text));
    if (sample.size() < minimumSampleBytes || m_fingerprints.empty())
        return std::nullopt;
    const std::string spaced = withHanApart(sample);
    const FingerprintHandle unknown = newFingerprint();
    const FingerprintHandle unknownHanApart = newFingerprint();
    if (!unknown || !unknownHanApart || fp_Create(unknown.get(), sample.data(), uint4(sample.size()), MAXNGRAMS) == 0
        || fp_Create(unknownHanApart.get(), spaced.data(), uint4(spaced.size()), MAXNGRAMS) == 0)
        return std::nullopt;

    // Lower scores are closer. The fingerprints are only read here, so threads may share them.
    const Fingerprint *nearest = nullptr;
    const Fingerprint *nearestBook = nullptr;
    sint4 nearestScore = INT_MAX, nearestBookScore = INT_MAX;
    for (const Fingerprint &fingerprint : m_fingerprints) {
        const sint4 score = fp_Compare(fingerprint.handle.get(),
                                       fingerprint.hanApart ? unknownHanApart.get() : unknown.get(), INT_MAX);
        if (score < nearestScore)
            nearest = &fingerprint, nearestScore = score;
        if (fingerprint.bookLanguage && score < nearestBookScore)
            nearestBook = &fingerprint, nearestBookScore = score;
    }
    if (!nearestBook)
        return std::nullopt;
    if (nearest == nearestBook || nearestBookScore <= nearestScore * nearlyAsClose)
        return nearestBook->code;
    return std::nullopt;
}

std::string TextLanguageIdentifier::sampleOf(std::string_view text, std::size_t pieceBytes)
{
    if (text.size() <= 4 * pieceBytes)
        return std::string(text);
    std::string sample;
    for (const std::size_t quarter : {1, 2, 3}) {
        const std::size_t start = nextWordStart(text, text.size() * quarter / 4);
        std::size_t end = std::min(start + pieceBytes, text.size());
        while (end < text.size() && !isSpace(text[end]))
            ++end;
        sample.append(text.substr(start, end - start));
        sample += '\n';
    }
    return sample;
}

} // namespace tavro::server
