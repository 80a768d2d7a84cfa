#pragma once
// Facts about verbs that the verb data does not record and the tables need: which verbs are
// always used with a reflexive pronoun, which verbs a reader meets most (to choose between two
// verbs sharing a form), German forms in today's spelling, and the few forms the data lacks.

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::server {

/// Whether `infinitive` of the language `code` is among its most frequent verbs: a form it shares
/// with a rarer verb is taken for its own ("gedacht" of denken, not of dachen; "visto" of ver, not
/// of vestir).
bool isFrequentVerb(std::string_view code, std::string_view infinitive);

/// Whether `infinitive` is (almost) only used with a reflexive pronoun: se souvenir, sich schämen,
/// pentirsi. Their tables carry the pronoun and, in French and Italian, take être / essere.
bool isReflexiveOnly(std::string_view code, std::string_view infinitive);

/// The reflexive pronouns of the six persons: me te se nous vous se; mich dich sich uns euch sich;
/// mi ti si ci vi si. Empty texts for another language.
std::array<std::string_view, 6> reflexivePronouns(std::string_view code);

/// The infinitive as a dictionary writes a reflexive verb: "se souvenir", "s'évanouir",
/// "sich schämen", "pentirsi".
std::string reflexiveInfinitive(std::string_view code, const std::string &infinitive);

/// A German verb form of `infinitive` in today's spelling: an ß after a short vowel at the end of
/// the word or before a consonant becomes ss (wußte -> wusste, läßt -> lässt, schloß -> schloss);
/// after a diphthong or a long vowel it stays (weiß, ließ, aß, saß, grüßt).
std::string modernGermanForm(const std::string &form, std::string_view infinitive);

/// Past participles the Italian data lacks beside its own: vedere has veduto, and visto, which is
/// the one a reader meets. Masculine and feminine singular, masculine and feminine plural.
std::vector<std::string> extraItalianParticiples(std::string_view infinitive);

} // namespace tavro::server
