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

enum class Script { none, latin, greek, cyrillic, hebrew, arabic, han, kana, hangul, count };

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
    if ((cp >= 0x3040 && cp <= 0x30FF && cp != 0x30FB) || (cp >= 0xFF66 && cp <= 0xFF9D))
        return Script::kana;
    if ((cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xF900 && cp <= 0xFAFF))
        return Script::han;
    if ((cp >= 0xAC00 && cp <= 0xD7AF) || (cp >= 0x1100 && cp <= 0x11FF) || (cp >= 0x3130 && cp <= 0x318F))
        return Script::hangul;
    return Script::none;
}

/// Letters of the Arabic script that Arabic itself does not use and Persian and Urdu do
/// (پ چ ژ گ ک ی, and Urdu's ٹ ڈ ڑ ں ے).
bool isPersianOrUrduLetter(char32_t cp)
{
    switch (cp) {
    case 0x67E: case 0x686: case 0x698: case 0x6AF: case 0x6A9: case 0x6CC:
    case 0x679: case 0x688: case 0x691: case 0x6BA: case 0x6D2:
        return true;
    default:
        return false;
    }
}

/// Chinese, Japanese and Korean are one writing system when the main script is found: a
/// Japanese text is written in Chinese characters and kana together.
Script systemOf(Script script)
{
    return script == Script::kana || script == Script::hangul ? Script::han : script;
}

struct LetterCounts {
    std::array<std::size_t, std::size_t(Script::count)> byScript{};
    std::size_t persianOrUrdu = 0;

    std::size_t operator[](Script script) const { return byScript[std::size_t(script)]; }
};

LetterCounts countLetters(std::string_view text)
{
    LetterCounts counts;
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t cp = nextCodePoint(text, pos);
        ++counts.byScript[std::size_t(scriptOf(cp))];
        counts.persianOrUrdu += isPersianOrUrduLetter(cp) ? 1 : 0;
    }
    counts.byScript[std::size_t(Script::none)] = 0;
    return counts;
}

/// The writing system a text is judged in: the largest one other than Latin when it holds at least
/// a quarter of the letters, else Latin (or none without letters). Latin letters in a Chinese,
/// Russian or Arabic text are mostly commands, names and terms ("apt-get", "Debian"), which would
/// otherwise outweigh the text's own letters; a Chinese or Japanese character counts as three
/// letters, as it carries about as much as a short word.
Script mainSystem(const LetterCounts &counts)
{
    constexpr std::size_t cjkWeight = 3;
    const auto weight = [&](Script system) {
        return system == Script::han ? cjkWeight * (counts[Script::han] + counts[Script::kana] + counts[Script::hangul])
                                     : counts[system];
    };
    Script main = Script::none;
    std::size_t total = weight(Script::latin);
    for (const Script system : {Script::greek, Script::cyrillic, Script::hebrew, Script::arabic, Script::han}) {
        total += weight(system);
        if (main == Script::none || weight(system) > weight(main))
            main = system;
    }
    if (main != Script::none && weight(main) > 0 && weight(main) * 4 >= total)
        return main;
    return counts[Script::latin] > 0 ? Script::latin : Script::none;
}

/// What the letters alone say about the language, where they say enough: Japanese is the only
/// book language written with kana, Chinese the only one in Chinese characters without them, and
/// Arabic the only one in the Arabic script; Korean (Hangul), Persian and Urdu (letters Arabic
/// does not use), Greek and Hebrew are none of the book languages. Latin and Cyrillic are shared
/// by many languages, so there the n-grams decide (`decided` false).
struct ScriptVerdict {
    bool decided = false;
    std::optional<std::string> language;
};

ScriptVerdict verdictOfScript(const LetterCounts &counts, Script system)
{
    switch (system) {
    case Script::han: {
        const std::size_t chineseAndKana = counts[Script::han] + counts[Script::kana];
        if (counts[Script::hangul] > chineseAndKana)
            return {true, std::nullopt};
        // One kana in twenty: Japanese writes its particles and endings in kana, so even a text
        // full of Chinese characters holds far more; a Chinese text holds none, or a stray name.
        return {true, counts[Script::kana] * 20 >= chineseAndKana ? "ja" : "zh"};
    }
    case Script::arabic:
        // One in fifty: a Persian or Urdu text uses ی or ک in almost every sentence.
        return {true, counts.persianOrUrdu * 50 >= counts[Script::arabic] ? std::nullopt
                                                                           : std::optional<std::string>("ar")};
    case Script::greek:
    case Script::hebrew:
        return {true, std::nullopt};
    default:
        return {};
    }
}

/// The text in its main writing system alone, where that is not Latin (see mainSystem): a Russian
/// text is compared by its Cyrillic letters. Latin text is left as it is: it is the script the
/// most languages share, and names in other scripts are rare in it.
std::string inSystem(std::string_view text, Script system)
{
    if (system == Script::none || system == Script::latin)
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const Script script = systemOf(scriptOf(nextCodePoint(text, pos)));
        if (script == system || script == Script::none)
            out.append(text.substr(start, pos - start));
        else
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
    const std::string judged = sampleOf(text);
    const LetterCounts letters = countLetters(judged);
    const Script system = mainSystem(letters);
    const std::string sample = inSystem(judged, system);
    if (sample.size() < minimumSampleBytes)
        return std::nullopt;
    if (const ScriptVerdict verdict = verdictOfScript(letters, system); verdict.decided)
        return verdict.language;
    if (m_fingerprints.empty())
        return std::nullopt;
    const FingerprintHandle unknown = newFingerprint();
    if (!unknown || fp_Create(unknown.get(), sample.data(), uint4(sample.size()), MAXNGRAMS) == 0)
        return std::nullopt;

    // Lower scores are closer. The fingerprints are only read here, so threads may share them.
    const Fingerprint *nearest = nullptr;
    const Fingerprint *nearestBook = nullptr;
    sint4 nearestScore = INT_MAX, nearestBookScore = INT_MAX;
    for (const Fingerprint &fingerprint : m_fingerprints) {
        const sint4 score = fp_Compare(fingerprint.handle.get(), unknown.get(), INT_MAX);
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
