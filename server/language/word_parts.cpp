#include "language/word_parts.h"

#include "common/utf8_text.h"

namespace tavro::server {

namespace {

constexpr std::size_t minPartLetters = 3;
constexpr int maxCompoundParts = 3;

/// Byte offsets of the code point boundaries inside `word` (not 0 and not its end).
std::vector<std::size_t> boundaries(std::string_view word)
{
    std::vector<std::size_t> out;
    for (std::size_t pos = 0; pos < word.size();) {
        nextCodePoint(word, pos);
        if (pos < word.size())
            out.push_back(pos);
    }
    return out;
}

/// The dictionary forms a non-final part of a German compound may stand for: itself, without a
/// linking element (Arbeit-s-zimmer, Blume-n-topf, Kind-er-garten) or as a verb stem (Wohn-zimmer).
std::vector<std::string> germanHeadForms(const std::string &head)
{
    std::vector<std::string> out{head};
    for (const std::string_view link : {"es", "s", "en", "n", "er", "e"})
        if (head.ends_with(link) && codePointCount(head) >= minPartLetters + link.size())
            out.push_back(head.substr(0, head.size() - link.size()));
    out.push_back(head + "en");
    return out;
}

bool splitGerman(std::string_view rest, const KnownPart &known, int partsLeft, std::vector<std::string> &parts)
{
    if (known(std::string(rest), true)) {
        parts.emplace_back(rest);
        return true;
    }
    if (partsLeft < 2)
        return false;
    const std::vector<std::size_t> cuts = boundaries(rest);
    // Longest first part first: "Wohnzimmertür" is Wohnzimmer + Tür before Wohn + Zimmertür.
    for (auto it = cuts.rbegin(); it != cuts.rend(); ++it) {
        const std::string head(rest.substr(0, *it));
        const std::string_view tail = rest.substr(*it);
        if (codePointCount(head) < minPartLetters || codePointCount(tail) < minPartLetters)
            continue;
        for (const std::string &form : germanHeadForms(head)) {
            if (!known(form, false))
                continue;
            parts.push_back(form);
            if (splitGerman(tail, known, partsLeft - 1, parts))
                return true;
            parts.pop_back();
        }
    }
    return false;
}

} // namespace

std::vector<std::string> knownParts(std::string_view word, std::string_view code, const KnownPart &known)
{
    std::vector<std::string> parts;
    if (word.find('-') != std::string_view::npos) {
        const std::string lower = toLowerUtf8(word);
        std::size_t start = 0;
        while (start <= lower.size()) {
            const std::size_t end = std::min(lower.find('-', start), lower.size());
            const std::string part = lower.substr(start, end - start);
            if (part.empty() || !known(part, true))
                return {};
            parts.push_back(part);
            start = end + 1;
        }
        return parts;
    }
    // Compounds are nouns, written with a capital; a lower-case word split into words it is not
    // made of ("hinein" as hin + ein) would mislead.
    if (code == "deu" && startsUpperCase(word)
        && splitGerman(toLowerUtf8(word), known, maxCompoundParts, parts) && parts.size() > 1)
        return parts;
    return {};
}

} // namespace tavro::server
