#pragma once
// Which of the book languages a text is written in, from libexttextcat's n-gram fingerprints.

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::server {

/// Names the language of a text among the book languages (de, en, fr, es, it, pt, ru, ja, zh,
/// ar). The script decides first, where it can: kana make a text Japanese, Chinese characters
/// without them Chinese, the Arabic script Arabic unless it holds the letters of Persian or Urdu;
/// Hangul, Greek and Hebrew are none of the book languages. Latin and Cyrillic text is named by
/// comparing its character n-grams with every fingerprint libexttextcat ships: a text that is
/// closer to a language Tavro does not read (Dutch, Catalan) is named only when one of the book
/// languages comes nearly as close, so such a book is left to the reader's default language rather
/// than given a wrong one. A text mixing scripts is judged in its own one (a Chinese manual with
/// Latin commands in it) when that holds at least a quarter of its letters.
///
/// The fingerprints are read on the first call, once; afterwards calls from any thread share them.
/// Fingerprints that cannot be read leave Latin and Cyrillic text "not found".
class TextLanguageIdentifier {
public:
    explicit TextLanguageIdentifier(std::filesystem::path fingerprintDirectory = "/usr/share/libexttextcat");
    ~TextLanguageIdentifier();
    TextLanguageIdentifier(const TextLanguageIdentifier &) = delete;
    TextLanguageIdentifier &operator=(const TextLanguageIdentifier &) = delete;

    /// The ISO 639-1 code of the text's language, or nothing when it is none of the book languages
    /// or too short to tell. A long text is judged by a few pieces from its middle part, where a
    /// book's front matter (a licence, a title page in another language) does not reach.
    std::optional<std::string> identify(std::string_view text) const;

    /// True for the codes identify() answers with ("de", never "de-AT").
    static bool isBookLanguage(std::string_view code);

    /// The part of `text` that identify() judges: all of a short text, else three pieces of about
    /// `pieceBytes` from a quarter, half and three quarters of the way in, each cut at white space.
    static std::string sampleOf(std::string_view text, std::size_t pieceBytes = 2000);

private:
    struct Fingerprint;
    void load() const;

    std::filesystem::path m_directory;
    mutable std::once_flag m_loaded;
    mutable std::vector<Fingerprint> m_fingerprints;
};

} // namespace tavro::server
