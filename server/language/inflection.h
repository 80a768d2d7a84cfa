#pragma once
// Simple, rule-based guesses at the dictionary form of an inflected word. Guesses are only looked
// up in a dictionary, in order, so a wrong guess usually costs one lookup; the rules keep to
// endings that rarely belong to a stem, so that a wrong guess seldom hits another word.

#include <string>
#include <string_view>
#include <vector>

namespace tavro::server {

/// Candidate base forms of the lower-cased `word` for the language `code` (ISO 639-3, e.g.
/// "deu"), most likely first, without `word` itself and without duplicates.
std::vector<std::string> baseFormCandidates(std::string_view word, std::string_view code);

/// The spellings under which a tapped `word` may stand in a conjugation index, most likely first:
/// lower-cased, in German also with ss and ß swapped (musste -> mußte), without an elided pronoun
/// ("s'appelle" -> "appelle") and, for Spanish and Italian, without an attached pronoun
/// ("levantarse" -> "levantar", "alzarsi" -> "alzare").
std::vector<std::string> verbFormCandidates(std::string_view word, std::string_view code);

/// The ways a dictionary writes the reflexive form of `infinitive`: "sich erinnern"; "se laver",
/// "s'appeler"; "levantarse"; "alzarsi". Empty for other languages.
std::vector<std::string> reflexiveInfinitives(std::string_view infinitive, std::string_view code);

} // namespace tavro::server
