/*
 * Reads word class, gender and German plurals from raw dictd entries in two layouts: FreeDict puts
 * angle-bracket tags on the header line, and Ding puts brace tags at the start of the second line.
 * tagsOf splits each entry into headword, normalised tags and the sense text after them, and
 * grammarOfEntries, entriesInCase and germanPlural all work from that split. germanPlural builds
 * plural spellings from the singular, looks each one up through the caller's EntriesOf and keeps
 * only hits tagged plural. When there are several, it picks the one whose English senses share a
 * stem with the singular's. germanPluralNote then writes the chosen plural relative to the
 * singular.
 */
#include "language/word_grammar.h"

#include "common/utf8_text.h"

#include <algorithm>
#include <set>

namespace tavro::server {

namespace {

struct EntryTags {
    std::string headword;
    std::vector<std::string> tags;
    std::string senses; ///< the lines after the header and the tags
};

// Strips spaces and tabs at both ends and a carriage return at the end, so CRLF lines compare like
// LF ones.
std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

/// Splits "<a, b>" (FreeDict) or "{a} {b}" (Ding) into tags, genders spelt one way: both write
/// "m" and "f"; Ding's "n" is the neuter, FreeDict's the class noun.
void addTags(std::string_view text, char open, char close, std::vector<std::string> &tags)
{
    // "<neut, n, sg>" gives "neut", "n", "sg", with "n" kept as the noun class, while "{n}" gives
    // "neut".
    const auto add = [&](std::string_view tag) {
        if (tag == "m")
            tag = "masc";
        else if (tag == "f")
            tag = "fem";
        else if (tag == "n" && open == '{')
            tag = "neut";
        tags.emplace_back(tag);
    };
    // Each group runs from an open sign to the next close sign; an unclosed group ends the scan,
    // and tags already added are kept.
    for (std::size_t at = text.find(open); at != std::string_view::npos; at = text.find(open, at + 1)) {
        const std::size_t end = text.find(close, at);
        if (end == std::string_view::npos)
            return;
        const std::string_view inside = text.substr(at + 1, end - at - 1);
        // The end of the group acts as a final cut: after the last piece, start passes the size
        // and the loop ends. Empty pieces, as in "<a,,b>", are dropped.
        for (std::size_t start = 0; start <= inside.size();) {
            const std::size_t stop = std::min(inside.find(',', start), inside.size());
            if (const auto tag = trimmed(inside.substr(start, stop - start)); !tag.empty())
                add(tag);
            start = stop + 1;
        }
        if (open == '<')
            return; // FreeDict: the first group on the header line is the headword's own
    }
}

/// Ding writes "Rücken\n {m} [print]\n   back"; FreeDict "Haus /hˈaʊs/ <neut, n, sg>\nhouse".
/// A Ding entry whose second line does not begin with a tag is a phrase the word begins.
EntryTags tagsOf(std::string_view entry)
{
    EntryTags out;
    // An entry with no newline is all header, because find gives npos and min clamps it to the
    // size.
    const std::size_t headerEnd = std::min(entry.find('\n'), entry.size());
    const std::string_view header = entry.substr(0, headerEnd);
    // The headword is the header text before a pronunciation slash or tag bracket, so "Haus
    // /hˈaʊs/ <neut, n, sg>" gives "Haus".
    out.headword = std::string(trimmed(header.substr(0, header.find_first_of("/<"))));
    // A bracket on the header line marks the FreeDict layout, and the senses are everything after
    // the header.
    if (const std::size_t angle = header.find('<'); angle != std::string_view::npos) {
        addTags(header.substr(angle), '<', '>', out.tags);
        out.senses = std::string(entry.substr(std::min(headerEnd + 1, entry.size())));
        return out;
    }
    const std::string_view rest = entry.substr(std::min(headerEnd + 1, entry.size()));
    const std::size_t secondEnd = std::min(rest.find('\n'), rest.size());
    const std::string_view second = trimmed(rest.substr(0, secondEnd));
    // Only a Ding second line that opens with a brace carries tags. Otherwise tags and senses stay
    // empty, and callers treat the entry as untagged.
    if (second.starts_with('{')) {
        // Tags stop at the first parenthesis or square bracket, so remarks such as "[print]" after
        // the braces are not parsed.
        addTags(second.substr(0, second.find_first_of("([")), '{', '}', out.tags);
        out.senses = std::string(rest.substr(std::min(secondEnd + 1, rest.size())));
    }
    return out;
}

bool has(const std::vector<std::string> &tags, const std::vector<std::string_view> &any)
{
    return std::any_of(tags.begin(), tags.end(),
                       [&](const std::string &tag) { return std::find(any.begin(), any.end(), tag) != any.end(); });
}

std::string classOf(const std::vector<std::string> &tags)
{
    // Rows are checked in order and the first match wins, so the noun row, which is last, decides
    // only when no other class tag is present: tags "adj" and "pl" give "adjective".
    static const std::pair<std::vector<std::string_view>, const char *> classes[] = {
        {{"v", "vi", "vt", "vr", "vimp", "trans", "intr"}, "verb"},
        {{"adj"}, "adjective"},
        {{"adv"}, "adverb"},
        {{"pron", "ppron", "prpers"}, "pronoun"},
        {{"art"}, "article"},
        {{"prp", "prep"}, "preposition"},
        {{"conj"}, "conjunction"},
        {{"num"}, "numeral"},
        {{"int", "interj"}, "interjection"},
        {{"n", "masc", "fem", "neut", "pl"}, "noun"},
    };
    for (const auto &[names, name] : classes)
        if (has(tags, names))
            return name;
    return {};
}

std::string genderOf(const std::vector<std::string> &tags)
{
    // When several gender tags appear, masculine is preferred over feminine, then neuter.
    return has(tags, {"masc"}) ? "masculine" : has(tags, {"fem"}) ? "feminine" : has(tags, {"neut"}) ? "neuter" : "";
}

/// "Haus" -> "Häus", "Mann" -> "Männ": the last a, o or u (of "au", the a) with its umlaut.
std::string umlauted(const std::string &word)
{
    // Only lower-case a, o and u are searched, so "Tisch" yields empty and callers skip the umlaut
    // forms.
    const std::size_t at = word.find_last_of("aou");
    if (at == std::string::npos)
        return {};
    // For "Haus" the last match is the u at 2, so the a before it at 1 takes the mark.
    const std::size_t vowel = word[at] == 'u' && at > 0 && word[at - 1] == 'a' ? at - 1 : at;
    const char *marked = word[vowel] == 'a' ? "\xC3\xA4" : word[vowel] == 'o' ? "\xC3\xB6" : "\xC3\xBC";
    return word.substr(0, vowel) + marked + word.substr(vowel + 1);
}

std::set<std::string> senseStems(const std::string &senses)
{
    std::set<std::string> stems;
    std::string word;
    // Runs one step past the end with a space, so the last word is flushed like the others.
    for (std::size_t i = 0; i <= senses.size(); ++i) {
        const char c = i < senses.size() ? senses[i] : ' ';
        // Only ASCII letters build words, and OR with 0x20 lower-cases them; any other byte,
        // including UTF-8 bytes, ends a word.
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            word += char(c | 0x20);
            continue;
        }
        // Words of three or more letters keep at most their first four: "spines" gives "spin", and
        // "back" stays "back".
        if (word.size() >= 3)
            stems.insert(word.substr(0, 4));
        word.clear();
    }
    return stems;
}

} // namespace

WordGrammar grammarOfEntries(const std::vector<std::string> &entries)
{
    WordGrammar grammar;
    bool tagged = false, allPlural = true;
    // Entries without tags are skipped for every field, including the no-plural markers below.
    for (const std::string &entry : entries) {
        const EntryTags tags = tagsOf(entry);
        if (tags.tags.empty())
            continue;
        if (!tagged)
            grammar.headword = tags.headword;
        tagged = true;
        const std::string wordClass = classOf(tags.tags);
        // The class comes from the first tagged entry that names one; an entry with no class tag
        // leaves the class open for later entries.
        if (grammar.partOfSpeech.empty())
            grammar.partOfSpeech = wordClass;
        // Gender is read only from noun entries and stays open until one of them yields a gender
        // tag.
        if (wordClass == "noun" && grammar.gender.empty())
            grammar.gender = genderOf(tags.tags);
        // Stays true only while every tagged entry has "pl" and lacks "sg"; one singular entry
        // clears it for good.
        allPlural = allPlural && has(tags.tags, {"pl"}) && !has(tags.tags, {"sg"});
        grammar.noPlural = grammar.noPlural || entry.find("[kein Plural]") != std::string::npos
                        || entry.find("[no pl]") != std::string::npos;
    }
    // tagged covers the case with no tagged entries, where allPlural would still be true.
    grammar.pluralOnly = tagged && allPlural && grammar.partOfSpeech == "noun";
    return grammar;
}

std::vector<std::string> entriesInCase(const std::vector<std::string> &entries, bool capitalised)
{
    std::vector<std::string> kept;
    for (const std::string &entry : entries)
        if (startsUpperCase(tagsOf(entry).headword) == capitalised)
            kept.push_back(entry);
    // Falls back to the full list when no headword has the requested case, so a non-empty input
    // never gives an empty result.
    return kept.empty() ? entries : kept;
}

std::string germanPlural(const std::string &singular, const std::vector<std::string> &singularEntries,
                         const EntriesOf &entriesOf)
{
    // Stems come only from entries headed by the exact singular spelling and not tagged plural.
    std::set<std::string> singularStems;
    for (const std::string &entry : singularEntries) {
        const EntryTags tags = tagsOf(entry);
        if (tags.headword == singular && !has(tags.tags, {"pl"}))
            singularStems.merge(senseStems(tags.senses));
    }
    const std::string umlaut = umlauted(singular);
    // Candidates are tried in this order. The unchanged singular comes first, so "Rücken" can
    // match its own plural entry.
    std::vector<std::string> candidates{singular, singular + "e", singular + "en", singular + "n", singular + "er",
                                        singular + "s", singular + "nen"};
    if (!umlaut.empty())
        for (const char *ending : {"", "e", "er"})
            candidates.push_back(umlaut + ending);
    // Latin endings are swapped for -en: "Museum" gives "Museen", and "Firma" gives "Firmen".
    for (const std::string_view latin : {"um", "us", "a"})
        if (singular.ends_with(latin))
            candidates.push_back(singular.substr(0, singular.size() - latin.size()) + "en");
    std::string firstListed;
    for (const std::string &candidate : candidates) {
        // Lookup is by lower case, but the headword must equal the candidate as written, so a
        // lower-case word with the same letters is not taken.
        for (const std::string &entry : entriesOf(toLowerUtf8(candidate))) {
            const EntryTags tags = tagsOf(entry);
            if (tags.headword != candidate || !has(tags.tags, {"pl"}))
                continue;
            const std::set<std::string> stems = senseStems(tags.senses);
            // A shared stem wins at once. Suppose the senses of "Bank" speak only of benches, and
            // both "Banken" and "Bänke" are listed plurals. Then "Bänke", glossed "benches",
            // shares "benc" and is returned, although "Banken" comes first.
            if (std::any_of(stems.begin(), stems.end(), [&](const std::string &s) { return singularStems.contains(s); }))
                return candidate;
            if (firstListed.empty())
                firstListed = candidate;
        }
    }
    // With no shared stem, the first listed plural in candidate order is returned, or empty when
    // none is listed.
    return firstListed;
}

std::string germanPluralNote(const std::string &singular, const std::string &plural, bool noPlural)
{
    // An empty plural gives the dash only when an entry marked the noun as having no plural;
    // otherwise nothing is shown.
    if (plural.empty())
        return noPlural ? "\xE2\x80\x94" : "";
    if (plural == singular)
        return "-";
    if (plural.starts_with(singular))
        return "-" + plural.substr(singular.size());
    const std::string umlaut = umlauted(singular);
    // Plain endings are tested first. For "Haus" and "Häuser" the plain prefix fails, the umlaut
    // form "Häus" matches, and the remaining "er" follows the mark as "-er".
    if (!umlaut.empty() && plural.starts_with(umlaut))
        return "\xC2\xA8" + (plural.size() > umlaut.size() ? "-" + plural.substr(umlaut.size()) : std::string());
    return plural;
}

std::string germanArticle(std::string_view gender)
{
    return gender == "masculine" ? "der" : gender == "feminine" ? "die" : gender == "neuter" ? "das" : "";
}

} // namespace tavro::server
