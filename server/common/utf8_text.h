#pragma once
// Small text helpers shared by the import and dictionary code: UTF-8 checks and case folding,
// single-byte code pages.

#include <cstdint>
#include <string>
#include <string_view>

namespace tavro::server {

/// True when `bytes` is well-formed UTF-8 (no overlongs, no surrogates).
bool isValidUtf8(std::string_view bytes);

/// Decodes one code point at `pos` (advancing it); returns U+FFFD for a malformed sequence.
char32_t nextCodePoint(std::string_view text, std::size_t &pos);

/// Appends the UTF-8 form of `cp`.
void appendUtf8(std::string &out, char32_t cp);

/// Windows-1252 bytes to UTF-8; the five code points Windows-1252 leaves undefined map as Latin-1.
std::string windows1252ToUtf8(std::string_view bytes);

/// Lower-cases Latin, Greek and Cyrillic letters; other code points pass unchanged.
std::string toLowerUtf8(std::string_view text);
char32_t toLowerCodePoint(char32_t cp);
/// True when the first code point of `text` is an upper-case letter ("Haus", "Élan").
bool startsUpperCase(std::string_view text);
bool isLetterOrDigit(char32_t cp);

/// Number of code points.
std::size_t codePointCount(std::string_view text);

/// The first `maxCodePoints` code points of `text`, cut at a code point boundary.
std::string utf8Prefix(std::string_view text, std::size_t maxCodePoints);

/// The part of user input a message may quote: its first 64 characters, "…" marking a cut. Every
/// message that quotes a request, from any room, quotes it through this.
std::string excerpt(std::string_view text);

} // namespace tavro::server
