/*
 * Loads one language's given-name list into a single string, checks every line once, and answers
 * lookups by binary search over the recorded line starts. The constructor fills m_text and
 * m_lineStarts, which nothing changes afterwards. nameAt slices a name out of the text and kindOf
 * searches with it. nameIn lower-cases the book's word, and in German also its form without a
 * genitive ending, calls kindOf, and pairs a hit with a phrase in the learner's language.
 */
#include "language/given_names.h"

#include "common/utf8_text.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <ranges>
#include <stdexcept>

namespace tavro::server {

namespace {

/// "a man's name", "prénom féminin" ...: how a dictionary of the learner's own language (ISO
/// 639-3 `ownLanguage`) describes a name of `kind`; nothing for a language without the phrase.
std::optional<std::string> nameDescription(NameKind kind, std::string_view ownLanguage)
{
    struct Phrases {
        const char *code;
        const char *male;
        const char *female;
        const char *both;
    };
    // The own languages that have dictionaries from German, the book language with a name list.
    static constexpr std::array<Phrases, 8> phrases{{
        {"eng", "a man's name", "a woman's name", "a man's or a woman's name"},
        {"fra", "prénom masculin", "prénom féminin", "prénom masculin ou féminin"},
        {"spa", "nombre masculino", "nombre femenino", "nombre masculino o femenino"},
        {"ita", "nome maschile", "nome femminile", "nome maschile o femminile"},
        {"por", "nome masculino", "nome feminino", "nome masculino ou feminino"},
        {"nld", "mannelijke voornaam", "vrouwelijke voornaam", "mannelijke of vrouwelijke voornaam"},
        {"pol", "imię męskie", "imię żeńskie", "imię męskie lub żeńskie"},
        {"rus", "мужское имя", "женское имя", "мужское или женское имя"},
    }};
    // A linear scan over the eight rows; an own language not in the table yields nothing, and
    // nameIn passes that on as no answer.
    for (const Phrases &row : phrases)
        if (ownLanguage == row.code)
            return kind == NameKind::Male ? row.male : kind == NameKind::Female ? row.female : row.both;
    return std::nullopt;
}

} // namespace

GivenNames::GivenNames(const std::filesystem::path &file)
{
    // Binary mode keeps the UTF-8 bytes exactly as stored, so the byte-order check and the lookups
    // compare the same bytes.
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("missing (" + file.string() + ")");
    m_text.assign(std::istreambuf_iterator<char>(in), {});
    // Line starts are kept as 32-bit offsets, so a text beyond that size could not be addressed.
    if (m_text.size() > 0xFFFFFFFFu)
        throw std::runtime_error("too large (" + file.string() + ")");
    // Every line is checked here, so that a lookup can trust the order and the shape it finds.
    std::string_view previous;
    for (std::size_t start = 0; start < m_text.size();) {
        const std::size_t end = m_text.find('\n', start);
        const std::string_view line = std::string_view(m_text).substr(start, end - start);
        const std::size_t tab = line.find('\t');
        const auto fault = [&](const std::string &why) {
            // The line number is one more than the count of lines already accepted, so it counts
            // from 1.
            return std::runtime_error(why + " on line " + std::to_string(m_lineStarts.size() + 1) + " ("
                                      + file.string() + ")");
        };
        // A last line without its newline is rejected, so every accepted line ends in '\n'.
        if (end == std::string::npos)
            throw fault("cut short");
        // Accepts only a non-empty name, one tab and a single kind letter: "gregor\tm" has its tab
        // at 6 and size 8. The kind therefore always sits one past the name's end, which kindOf
        // reads without checking again.
        if (tab == 0 || tab == std::string_view::npos || line.size() != tab + 2
            || (line.back() != 'm' && line.back() != 'f' && line.back() != 'b'))
            throw fault("not a name list");
        // Names must strictly increase in byte order, which also rules out duplicates; kindOf's
        // binary search depends on this.
        if (!m_lineStarts.empty() && !(previous < line.substr(0, tab)))
            throw fault("out of order");
        previous = line.substr(0, tab);
        m_lineStarts.push_back(static_cast<std::uint32_t>(start));
        start = end + 1;
    }
    if (m_lineStarts.empty())
        throw std::runtime_error("empty (" + file.string() + ")");
}

std::string_view GivenNames::nameAt(std::size_t i) const
{
    const std::string_view rest = std::string_view(m_text).substr(m_lineStarts[i]);
    return rest.substr(0, rest.find('\t'));
}

std::optional<NameKind> GivenNames::kindOf(std::string_view name) const
{
    // partition_point over the line indices finds the first line whose name is not less than
    // `name`; it is a hit only if that name is equal.
    const std::size_t low = *std::ranges::partition_point(std::views::iota(std::size_t(0), m_lineStarts.size()),
                                                          [&](std::size_t i) { return nameAt(i) < name; });
    if (low == m_lineStarts.size() || nameAt(low) != name)
        return std::nullopt;
    // Skips the name and the tab to reach the kind letter; a letter other than m or f is b, the
    // only other letter the constructor accepts.
    const char kind = m_text[m_lineStarts[low] + name.size() + 1];
    return kind == 'm' ? NameKind::Male : kind == 'f' ? NameKind::Female : NameKind::Both;
}

std::optional<NameAnswer> GivenNames::nameIn(const std::string &word, std::string_view languageCode,
                                             std::string_view ownLanguage) const
{
    // Names are written with a capital; a lower-case word that the list holds ("rose") is no name.
    if (!startsUpperCase(word))
        return std::nullopt;
    // The word as written is tried first, so a listed name that itself ends in s ("Hans") wins
    // over its stripped form.
    std::vector<std::string> spellings{word};
    // The German genitive: "Gregors", and "Gregor's" as some write it.
    if (languageCode == "deu") {
        // Only the first matching ending is stripped, and only when something is left: "Gregor's"
        // loses "'s", not just "s".
        for (const std::string_view ending : {"'s", "\xE2\x80\x99s", "s"})
            if (word.ends_with(ending) && word.size() > ending.size()) {
                spellings.push_back(word.substr(0, word.size() - ending.size()));
                break;
            }
    }
    for (std::string &name : spellings) {
        const auto kind = kindOf(toLowerUtf8(name));
        if (!kind)
            continue;
        auto description = nameDescription(*kind, ownLanguage);
        // A listed name with no phrase for the own language ends the search rather than trying the
        // next spelling.
        if (!description)
            return std::nullopt;
        // The answer keeps the book's capitalisation, not the lower-case form the list holds.
        return NameAnswer{std::move(name), std::move(*description)};
    }
    return std::nullopt;
}

} // namespace tavro::server
