#include "language/clitics.h"

#include "common/json.h"

#include <algorithm>
#include <array>
#include <utility>

namespace tavro::server {

namespace {

/// The pronouns that are written onto a verb, longest first so that "glielo" is not read as "lo".
const std::vector<std::string> &italianClitics()
{
    static const std::vector<std::string> clitics = [] {
        std::vector<std::string> out{"mi", "ti", "si", "ci", "vi", "lo", "la", "li", "le", "ne", "gli"};
        for (const char *first : {"me", "te", "se", "ce", "ve", "glie"})
            for (const char *second : {"lo", "la", "li", "le", "ne"})
                out.push_back(std::string(first) + second);
        std::stable_sort(out.begin(), out.end(), [](const auto &a, const auto &b) { return a.size() > b.size(); });
        return out;
    }();
    return clitics;
}

/// The short imperatives that double the pronoun's consonant: da' + mi -> dammi, di' + lo -> dillo.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> doublingImperatives{{
    {"da", "dare"}, {"di", "dire"}, {"fa", "fare"}, {"sta", "stare"}, {"va", "andare"}}};

/// Whether `form` stands in `reply`'s present tense where the imperative has the same form: the
/// third person singular of an -are verb (guarda), the second of the others (prendi), and the first
/// and second persons plural (guardiamo, guardate).
bool isImperativeIn(std::string_view replyText, std::string_view form)
{
    const Json reply = Json::parse(replyText, nullptr, false);
    if (!reply.is_object() || !reply.contains("tenses") || !reply.contains("infinitive"))
        return false;
    const std::string infinitive = reply["infinitive"].is_string() ? reply["infinitive"].get<std::string>() : "";
    const std::string singular = infinitive.ends_with("are") ? "lui/lei " : "tu ";
    const std::string word(form);
    for (const Json &tense : reply["tenses"]) {
        if (!tense.is_object() || tense.value("name", "") != "presente" || !tense["forms"].is_array())
            continue;
        for (const Json &shown : tense["forms"])
            if (shown.is_string()
                && (shown == singular + word || shown == "noi " + word || shown == "voi " + word))
                return true;
    }
    return false;
}

} // namespace

std::optional<std::string> joinedPrepositionMeaning(std::string_view word, std::string_view code)
{
    if (code != "ita")
        return std::nullopt;
    static constexpr std::array<std::array<std::string_view, 3>, 6> prepositions{{
        {"a", "a", "to the, at the"}, {"da", "da", "from the, by the"}, {"de", "di", "of the"},
        {"ne", "in", "in the"}, {"su", "su", "on the"}, {"co", "con", "with the"}}};
    static constexpr std::array<std::string_view, 7> articles{"l", "llo", "lla", "ll", "i", "gli", "lle"};
    for (const auto &[joined, preposition, meaning] : prepositions) {
        if (!word.starts_with(joined))
            continue;
        const std::string_view rest = word.substr(joined.size());
        // collo, colla, colle are neck, glue and hill far more often than "with the".
        for (const std::string_view article : articles)
            if (rest == article && (joined != "co" || article.size() < 2 || article == "gli")) {
                const std::string shown = article == "ll" ? "l'" : article.size() > 2 ? std::string(article.substr(1)) : std::string(article);
                return std::string(meaning) + " (" + std::string(preposition) + " + " + shown + ")";
            }
    }
    return std::nullopt;
}

std::vector<IndexedVerb> imperativeVerbsOf(const VerbIndex &verbs, std::string_view word, std::string_view code)
{
    std::vector<IndexedVerb> found;
    if (code != "ita")
        return found;
    for (const std::string &clitic : italianClitics()) {
        if (!word.ends_with(clitic) || word.size() < clitic.size() + 2)
            continue;
        const std::string_view stem = word.substr(0, word.size() - clitic.size());
        for (const auto &[imperative, infinitive] : doublingImperatives)
            if (stem == std::string(imperative) + clitic.front() && clitic != "gli")
                for (const IndexedVerb &verb : verbs.verbsOf(infinitive))
                    if (verb.infinitive == infinitive)
                        found.push_back(verb);
        if (stem.size() < 3)
            continue;
        for (const IndexedVerb &verb : verbs.verbsOf(stem))
            if (isImperativeIn(verb.reply, stem))
                found.push_back(verb);
        if (!found.empty())
            return found;
    }
    return found;
}

} // namespace tavro::server
