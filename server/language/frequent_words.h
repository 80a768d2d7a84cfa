#pragma once
// Curated answers for the few hundred most frequent words of the book languages: the articles,
// pronouns, prepositions, conjunctions, auxiliaries and common adverbs that fill every page and
// that the dictionaries answer worst (French "est" as "east", German "dem" as "German Mark").
// A word with two frequent roles ("die": the article or the relative pronoun) has one line per
// role; the words around it in the sentence choose the role shown first.
//
// The table (server/language/data/frequent_words.tsv, built into the program) has one role a
// line, fields separated by tabs:
//     language  word  part-of-speech  gloss  base-form-or-"-"  [when]
// "#" starts a comment line. `when` lists conditions on the neighbours, any of which selects the
// role: after:, (a comma before the word), after:w1|w2 (the word before is one of these),
// before:w1|w2, before:verb (the next word is a form of a verb), before:noun (the next word is
// capitalised, not first in the sentence), capitalised (the word itself, not first in the
// sentence: "Sie"), last (nothing but punctuation follows), first.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::server {

struct FrequentRole {
    std::string partOfSpeech; ///< "article", "pronoun", "verb" ...
    std::string gloss;        ///< "the (dative of der/das)"
    std::string baseForm;     ///< "être" for "est"; empty when the word is its own base form
    std::string when;         ///< the conditions as written; empty for the role shown by default
};

/// Whether a lower-case word of the book's language is a form of some verb.
using IsVerbForm = std::function<bool(const std::string &lowerWord)>;

/// The parsed table; lookups are thread-safe.
class FrequentWords {
public:
    /// Parses `table`; throws std::runtime_error naming the first line that is not a role.
    explicit FrequentWords(std::string_view table);

    /// The roles of `word` (any case) in `language` (ISO 639-3), the one that the neighbours of
    /// `word` in `sentence` select first, else the table's first; empty when the word is not in
    /// the table.
    std::vector<FrequentRole> rolesOf(std::string_view word, std::string_view language, std::string_view sentence,
                                      const IsVerbForm &isVerb) const;

    /// The part of speech of the table's first role for the word just before `word` in
    /// `sentence` ("sin consuelo": "preposition"); empty when that word is not in the table.
    std::string classBefore(std::string_view word, std::string_view language, std::string_view sentence) const;

    std::size_t size() const { return m_roles.size(); }

private:
    struct Entry {
        std::string key; ///< "<language>\t<lower-case word>"
        FrequentRole role;
    };
    std::vector<Entry> m_roles; ///< sorted by key, table order within a word
};

/// The table built into the program.
std::string_view builtInFrequentWords();

} // namespace tavro::server
