/*
 * Chooses which of a frequent word's curated roles to show first, using a tab-separated table
 * parsed once at construction and the sentence the word was read in. The constructor turns each
 * table line into an entry keyed by language code, a tab and the lower-cased word. Entries are
 * sorted stably, so the roles of one word keep their table order. When a word has several roles,
 * rolesOf finds them by binary search, cuts the sentence into words and tests each role's
 * space-separated conditions on the word's neighbours to move one role to the front. classBefore
 * calls rolesOf on the preceding word to get that word's first part of speech.
 */
#include "language/frequent_words.h"

#include "common/utf8_text.h"

#include <algorithm>
#include <stdexcept>

namespace tavro::server {

namespace {

/// A word of the sentence as the reader cuts it: white space around, punctuation off the ends.
struct SentenceWord {
    std::string text;
    bool commaAfter = false;
    bool clauseEndsAfter = false; ///< followed by , ; : . ! ? or a closing quote
};

// Apostrophes, straight or typographic, and hyphens count only inside a word, after its first
// letter or digit.
bool isWordCharacter(char32_t cp) { return isLetterOrDigit(cp) || cp == '\'' || cp == 0x2019 || cp == '-'; }

// Keeps the span from the first letter or digit to the last, with whatever lies between: "z.B."
// gives text "z.B" with "." after, so its clause ends; "Haus," gives "Haus" with a comma after.
SentenceWord sentenceWord(std::string_view token)
{
    SentenceWord word;
    std::size_t first = std::string_view::npos, end = 0;
    for (std::size_t pos = 0; pos < token.size();) {
        const std::size_t start = pos;
        const char32_t cp = nextCodePoint(token, pos);
        if (isLetterOrDigit(cp) || (first != std::string_view::npos && isWordCharacter(cp))) {
            if (first == std::string_view::npos)
                first = start;
            if (isLetterOrDigit(cp))
                end = pos;
        }
    }
    // A token with no letter or digit gives an empty text, which wordsOf treats as punctuation.
    if (first == std::string_view::npos)
        return word;
    word.text = std::string(token.substr(first, end - first));
    const std::string_view after = token.substr(end);
    word.commaAfter = after.find(',') != std::string_view::npos;
    word.clauseEndsAfter = after.find_first_of(",;:.!?") != std::string_view::npos;
    return word;
}

// Splits at spaces, tabs and line breaks; a run of them yields empty tokens, which are skipped
// without marking the previous word.
std::vector<SentenceWord> wordsOf(std::string_view sentence)
{
    std::vector<SentenceWord> words;
    for (std::size_t start = 0; start < sentence.size();) {
        const std::size_t end = std::min(sentence.find_first_of(" \t\n\r", start), sentence.size());
        SentenceWord word = sentenceWord(sentence.substr(start, end - start));
        if (!word.text.empty())
            words.push_back(std::move(word));
        else if (!words.empty() && end > start)
            words.back().clauseEndsAfter = true; // a lone dash or quote between words
        // `end` may lie past the last character; the loop condition then ends the scan.
        start = end + 1;
    }
    return words;
}

// Splits `list` at '|' and compares whole items, so listed("ich|du", "du") holds and
// listed("ich|du", "d") does not; the final pass with start == size adds an empty item after a
// trailing '|'.
bool listed(std::string_view list, std::string_view word)
{
    for (std::size_t start = 0; start <= list.size();) {
        const std::size_t end = std::min(list.find('|', start), list.size());
        if (list.substr(start, end - start) == word)
            return true;
        start = end + 1;
    }
    return false;
}

/// Books write the apostrophe both ways ("c’est", "c'est"); the table with the straight one.
std::string withStraightApostrophes(std::string text)
{
    for (std::size_t at; (at = text.find("\xE2\x80\x99")) != std::string::npos;)
        text.replace(at, 3, "'");
    return text;
}

/// Whether one condition of a role holds for the word at `at`.
bool holds(std::string_view condition, const std::vector<SentenceWord> &words, std::size_t at, const IsVerbForm &isVerb)
{
    // A word followed by clause-ending punctuation has no next word for any condition, so "last"
    // holds for it.
    const bool hasBefore = at > 0, hasNext = at + 1 < words.size() && !words[at].clauseEndsAfter;
    const std::string before = hasBefore ? toLowerUtf8(words[at - 1].text) : "";
    const std::string next = hasNext ? words[at + 1].text : "";
    if (condition == "first")
        return !hasBefore;
    if (condition == "last")
        return !hasNext;
    // The first word of a sentence never counts as "capitalised".
    if (condition == "capitalised")
        return hasBefore && startsUpperCase(words[at].text);
    // These exact conditions are tested before the "after:" and "before:" prefixes; otherwise
    // "after:," would be read as the one-item list ",".
    if (condition == "after:,")
        return hasBefore && words[at - 1].commaAfter;
    // Without a verb test, as classBefore passes none, "before:verb" never holds.
    if (condition == "before:verb")
        return hasNext && isVerb && isVerb(toLowerUtf8(next));
    if (condition == "before:noun")
        return hasNext && startsUpperCase(next);
    // The previous word is compared lower-cased, and only when no punctuation ends its clause, as
    // in "after:ich|du".
    if (condition.starts_with("after:"))
        return hasBefore && !words[at - 1].clauseEndsAfter && listed(condition.substr(6), before);
    if (condition.starts_with("before:"))
        return hasNext && listed(condition.substr(7), toLowerUtf8(next));
    return false;
}

// `when` separates conditions with spaces, and any one that holds is enough; doubled spaces leave
// empty pieces, which are skipped.
bool anyHolds(std::string_view when, const std::vector<SentenceWord> &words, std::size_t at, const IsVerbForm &isVerb)
{
    for (std::size_t start = 0; start < when.size();) {
        const std::size_t end = std::min(when.find(' ', start), when.size());
        if (end > start && holds(when.substr(start, end - start), words, at, isVerb))
            return true;
        start = end + 1;
    }
    return false;
}

// Empty fields are kept, so "a\t\tb" gives three fields and the field positions stay fixed.
std::vector<std::string_view> fieldsOf(std::string_view line)
{
    std::vector<std::string_view> fields;
    for (std::size_t start = 0; start <= line.size();) {
        const std::size_t end = std::min(line.find('\t', start), line.size());
        fields.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

} // namespace

// Throws std::runtime_error naming the 1-based line when a line has fewer than five or more than
// six fields, a first field not three bytes long, or an empty second or fourth field; blank and
// '#' lines are skipped but still counted.
FrequentWords::FrequentWords(std::string_view table)
{
    int number = 0;
    for (std::size_t start = 0; start < table.size();) {
        const std::size_t end = std::min(table.find('\n', start), table.size());
        const std::string_view line = table.substr(start, end - start);
        start = end + 1;
        ++number;
        if (line.empty() || line.starts_with('#'))
            continue;
        const auto fields = fieldsOf(line);
        if (fields.size() < 5 || fields.size() > 6 || fields[0].size() != 3 || fields[1].empty() || fields[3].empty())
            throw std::runtime_error("frequent words: not a role on line " + std::to_string(number));
        // A fifth field "-" means empty, and a missing sixth field is empty; the key's word is
        // lower-cased but keeps its apostrophes, so the table must write them straight to be
        // found.
        Entry entry{std::string(fields[0]) + '\t' + toLowerUtf8(fields[1]),
                    {std::string(fields[2]), std::string(fields[3]), fields[4] == "-" ? "" : std::string(fields[4]),
                     fields.size() > 5 ? std::string(fields[5]) : ""}};
        m_roles.push_back(std::move(entry));
    }
    // The sort is stable so that one word's roles keep the table's order, which rolesOf falls back
    // on.
    std::stable_sort(m_roles.begin(), m_roles.end(), [](const Entry &a, const Entry &b) { return a.key < b.key; });
}

std::vector<FrequentRole> FrequentWords::rolesOf(std::string_view word, std::string_view language,
                                                 std::string_view sentence, const IsVerbForm &isVerb) const
{
    // Typographic apostrophes are straightened after lower-casing, so "C’est" finds the key of
    // "c'est".
    const std::string lower = withStraightApostrophes(toLowerUtf8(word));
    const std::string key = std::string(language) + '\t' + lower;
    const auto byKey = [](const Entry &entry, const std::string &k) { return entry.key < k; };
    // lower_bound on the sorted keys finds the first entry; the scan after it collects every entry
    // with an equal key.
    const auto first = std::lower_bound(m_roles.begin(), m_roles.end(), key, byKey);
    auto last = first;
    while (last != m_roles.end() && last->key == key)
        ++last;
    std::vector<FrequentRole> roles;
    for (auto it = first; it != last; ++it)
        roles.push_back(it->role);
    // With one role or none there is nothing to order, and the sentence is not read.
    if (roles.size() < 2)
        return roles;
    // The word as it stands in the sentence; where it is missing, the table's order holds.
    const std::vector<SentenceWord> words = wordsOf(sentence);
    // Only the first occurrence of the word in the sentence is tested.
    const auto at = std::find_if(words.begin(), words.end(), [&](const SentenceWord &w) { return withStraightApostrophes(toLowerUtf8(w.text)) == lower; });
    if (at == words.end())
        return roles;
    const std::size_t index = std::size_t(at - words.begin());
    // The first role whose conditions hold comes first; if none holds, the first role without
    // conditions does; if neither exists, table order stands. std::rotate moves only that role: A,
    // B, C with B chosen become B, A, C.
    const auto chosen = std::find_if(roles.begin(), roles.end(), [&](const FrequentRole &role) {
        return !role.when.empty() && anyHolds(role.when, words, index, isVerb);
    });
    const auto fallback = std::find_if(roles.begin(), roles.end(), [](const FrequentRole &role) { return role.when.empty(); });
    const auto shownFirst = chosen != roles.end() ? chosen : fallback;
    if (shownFirst != roles.end())
        std::rotate(roles.begin(), shownFirst, shownFirst + 1);
    return roles;
}

} // namespace tavro::server

namespace tavro::server {

// Looks only at the first occurrence of `word` after the sentence's first word; later occurrences
// are not tried once one is found.
std::string FrequentWords::classBefore(std::string_view word, std::string_view language, std::string_view sentence) const
{
    const std::string lower = withStraightApostrophes(toLowerUtf8(word));
    const std::vector<SentenceWord> words = wordsOf(sentence);
    for (std::size_t i = 1; i < words.size(); ++i) {
        if (withStraightApostrophes(toLowerUtf8(words[i].text)) != lower)
            continue;
        if (words[i - 1].clauseEndsAfter)
            return {};
        // With an empty sentence the previous word's roles stay in table order, and with no verb
        // test its first role's part of speech is returned.
        const auto roles = rolesOf(words[i - 1].text, language, {}, {});
        return roles.empty() ? std::string() : roles.front().partOfSpeech;
    }
    return {};
}

} // namespace tavro::server
