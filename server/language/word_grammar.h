#pragma once
// The grammar a learner needs beside a meaning, read from the dictionaries' own data: the word
// class and gender their entries are tagged with (dict-de-en "{m}", "{vt}"; FreeDict
// "<masc, n, sg>", "<n, f>"), and a German noun's plural from the entries Ding keeps for it
// ("Rücken {pl}").

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::server {

/// What the entries of one headword say. Every member is empty where they say nothing.
struct WordGrammar {
    std::string headword;     ///< as the first tagged entry writes it ("Rücken")
    std::string partOfSpeech; ///< "noun", "verb", "adjective", "adverb", "pronoun", "article", "preposition", "conjunction", "numeral", "interjection"
    std::string gender;       ///< "masculine", "feminine", "neuter" (nouns only)
    bool pluralOnly = false;  ///< every tagged entry is a plural ("Leute {pl}")
    bool noPlural = false;    ///< marked as having none ("[kein Plural]", "[no pl]")
};

/// The grammar of the raw dictd `entries` of one headword: the class of the first tagged entry,
/// the gender of the first noun entry.
WordGrammar grammarOfEntries(const std::vector<std::string> &entries);

/// Of the entries of a German word, those whose headword is capitalised as `capitalised` says
/// (the noun "Rücken", the verb "rücken"); all of them where none is.
std::vector<std::string> entriesInCase(const std::vector<std::string> &entries, bool capitalised);

/// The raw entries stored under a lower-case form, from the dictionaries that carry grammar.
using EntriesOf = std::function<std::vector<std::string>(const std::string &lowerForm)>;

/// The plural of the German noun `singular` (as written, capitalised) that the dictionaries list
/// as a "{pl}" entry; among several, the one whose senses share a word with the singular's.
/// Empty when none is listed.
std::string germanPlural(const std::string &singular, const std::vector<std::string> &singularEntries,
                         const EntriesOf &entriesOf);

/// The plural as German dictionaries write it after the singular: "-" (unchanged: Rücken),
/// "-e" (Weg, Wege), "¨-er" (Haus, Häuser), "¨" (Vater, Väter); the whole plural where it is no
/// ending ("Museen"); "—" when there is none.
std::string germanPluralNote(const std::string &singular, const std::string &plural, bool noPlural);

/// "der", "die", "das" for a German gender; empty for another.
std::string germanArticle(std::string_view gender);

} // namespace tavro::server
