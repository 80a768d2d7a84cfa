#pragma once
// Words typed where the keyboard had no accents or umlauts, read back in their own spelling:
// Italian writes a final accent as an apostrophe ("e'", "puo'", "perche'" for è, può, perché),
// German writes ä, ö, ü as ae, oe, ue ("moeglich"), Spanish drops the stress mark ("demas").

#include <string>
#include <string_view>
#include <vector>

namespace tavro::server {

/// The Italian `word` with the final accent that `context` writes as an apostrophe after it
/// ("e" in "Qual e' la domanda?" -> "è", "perche" -> "perché"); empty when the word is not so
/// written there, ends in no vowel, or `code` is not "ita". An apostrophe before a letter elides
/// ("dell'uomo") and is left alone.
std::string accentWrittenAsApostrophe(std::string_view word, std::string_view context, std::string_view code);

/// The spellings the lower-case `word` may stand for when typed without accents or umlauts, most
/// likely first: Italian with a final accent ("puo" -> "può"; "e" -> "è", "é"), German with
/// umlauts ("moeglich" -> "möglich"; not in "neue", "Feuer", "Quelle"), Spanish with one stress
/// mark ("demas" -> "demás"). Empty for words that cannot be such a spelling.
std::vector<std::string> accentedSpellings(std::string_view word, std::string_view code);

} // namespace tavro::server
