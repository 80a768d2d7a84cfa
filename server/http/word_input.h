#pragma once
// The word of a translate request in the one form every lookup takes, whichever route asked:
// Unicode NFC (a decomposed "é" finds the dictionaries' "é"), without the punctuation and white
// space at its ends (“Haus,” -> Haus, dell' -> dell); its case is kept, since German tells nouns
// from verbs by it, and the lookups fold it themselves.

#include "common/json.h"

#include <string>

namespace tavro::server {

/// A word longer than this is in no dictionary; refusing it spares the lookup its cost.
inline constexpr std::size_t maxWordChars = 100;

/// The member "word" of `body` in normal form. Throws HttpError 400 when it is missing, not text,
/// not valid UTF-8, holds a control character (NUL among them: the lookups would see only the part
/// before it), is longer than maxWordChars, or holds nothing but white space and punctuation.
std::string requiredWord(const Json &body);

/// `text` in Unicode NFC with the characters other than letters, marks and digits cut off both
/// ends; empty when nothing else is left.
std::string normalWordForm(std::string_view text);

} // namespace tavro::server
