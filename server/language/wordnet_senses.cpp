/*
 * Turns a WordNet dictd entry into short sense lines of the form "noun: definition".
 * isWordNetEntry recognises the layout from the line after the header. wordNetSenses passes each
 * later line through startsSense and joins wrapped lines onto the current sense, then definitionOf
 * strips examples and synonym lists and shortens each definition.
 */
#include "language/wordnet_senses.h"

#include "common/utf8_text.h"

#include <array>
#include <utility>

namespace tavro::server {

namespace {

// Caps the senses taken from each run of one part of speech, so a long noun list leaves room for
// verbs.
constexpr std::size_t sensesPerPart = 2;

constexpr std::array<std::pair<std::string_view, std::string_view>, 4> partsOfSpeech{
    {{"n", "noun"}, {"v", "verb"}, {"adj", "adjective"}, {"adv", "adverb"}}};

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

/// A line that starts a sense: "[n|v|adj|adv] [digits]:" then the gloss. `part` is set when the
/// line names a part of speech; `gloss` is the rest of the line.
bool startsSense(std::string_view line, std::string_view &part, std::string_view &gloss)
{
    part = {};
    // A mark counts only when a space follows it, so "nothing" or "adjacent" are not read as a
    // part of speech.
    for (const auto &[mark, name] : partsOfSpeech) {
        if (line.size() > mark.size() && line.starts_with(mark) && line[mark.size()] == ' ') {
            part = name;
            line = trimmed(line.substr(mark.size()));
            break;
        }
    }
    std::size_t digits = 0;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9')
        ++digits;
    line = trimmed(line.substr(digits));
    // A part mark or a sense number must come before the colon: "n 1: a dwelling" and "2: a
    // household" start senses, while "Note: x" does not.
    if (line.empty() || line.front() != ':' || (part.empty() && digits == 0))
        return false;
    gloss = trimmed(line.substr(1));
    return true;
}

/// The definition alone: before the first quoted example and before "[syn: ...]" and its kind.
std::string definitionOf(std::string_view gloss, std::size_t maxChars)
{
    std::size_t end = gloss.size();
    for (std::string_view stop : {std::string_view("; \""), std::string_view(" [")})
        end = std::min(end, gloss.find(stop));
    // A gloss that opens with a quote is all example, so it yields no definition and no sense.
    if (!gloss.empty() && gloss.front() == '"')
        end = 0;
    std::string definition(trimmed(gloss.substr(0, end)));
    while (!definition.empty() && (definition.back() == ';' || definition.back() == ' '))
        definition.pop_back();
    // Keeps maxChars - 1 code points and adds the one-character ellipsis, so the result is
    // maxChars long.
    if (codePointCount(definition) > maxChars)
        definition = utf8Prefix(definition, maxChars - 1) + "\xE2\x80\xA6";
    return definition;
}

} // namespace

bool isWordNetEntry(std::string_view entry)
{
    const std::size_t firstLineEnd = entry.find('\n');
    if (firstLineEnd == std::string_view::npos)
        return false;
    const std::size_t secondEnd = std::min(entry.find('\n', firstLineEnd + 1), entry.size());
    std::string_view part, gloss;
    // Only the second line decides, and it must name a part of speech; a bare "1:" there is not
    // enough.
    return startsSense(trimmed(entry.substr(firstLineEnd + 1, secondEnd - firstLineEnd - 1)), part, gloss)
           && !part.empty();
}

std::vector<std::string> wordNetSenses(std::string_view entry, std::size_t maxSenses, std::size_t maxChars)
{
    // Joins each sense's lines (a gloss wraps over several), then keeps the first ones of each part.
    std::vector<std::pair<std::string_view, std::string>> glosses;
    std::string_view part;
    // Starts at the first newline, which skips the header line; an entry without a newline yields
    // no senses.
    for (std::size_t start = entry.find('\n'); start != std::string_view::npos && start < entry.size();) {
        const std::size_t end = std::min(entry.find('\n', start + 1), entry.size());
        const std::string_view line = trimmed(entry.substr(start + 1, end - start - 1));
        start = end;
        std::string_view linePart, gloss;
        if (startsSense(line, linePart, gloss)) {
            // A numbered line without a mark inherits the part of the sense before it.
            part = linePart.empty() ? part : linePart;
            glosses.emplace_back(part, std::string(gloss));
        } else if (!glosses.empty() && !line.empty()) {
            glosses.back().second += ' ';
            glosses.back().second += line;
        }
    }
    std::vector<std::string> senses;
    std::string_view counted;
    std::size_t ofThisPart = 0;
    for (const auto &[glossPart, gloss] : glosses) {
        // The count restarts whenever the part differs from the previous sense's, and senses whose
        // definition turns out empty still count.
        ofThisPart = glossPart == counted ? ofThisPart + 1 : 1;
        counted = glossPart;
        const std::string definition = definitionOf(gloss, maxChars);
        if (ofThisPart > sensesPerPart || definition.empty())
            continue;
        senses.push_back(std::string(glossPart) + ": " + definition);
        if (senses.size() == maxSenses)
            break;
    }
    return senses;
}

} // namespace tavro::server
