#include "language/shown_sense.h"

#include <algorithm>

namespace tavro::server {

namespace {

constexpr std::size_t minGluedLetters = 6;
constexpr std::size_t minPieceLetters = 2;

bool isSeparator(char c) { return c == ' ' || c == ',' || c == ';' || c == '(' || c == ')'; }

/// "2. go" -> "go".
std::string_view withoutNumbering(std::string_view sense)
{
    std::size_t i = 0;
    while (i < sense.size() && sense[i] >= '0' && sense[i] <= '9')
        ++i;
    if (i > 0 && i + 1 < sense.size() && sense[i] == '.' && sense[i + 1] == ' ')
        sense.remove_prefix(i + 2);
    return sense;
}

/// Drops "/ˌɛmtsˌeːts/"-style transcriptions: a slash after a separator up to a slash before one.
/// A slash between letters ("and/or") opens nothing.
std::string withoutTranscriptions(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '/' && (i == 0 || isSeparator(text[i - 1]))) {
            std::size_t close = text.find('/', i + 1);
            while (close != std::string_view::npos && close + 1 < text.size() && !isSeparator(text[close + 1]))
                close = text.find('/', close + 1);
            if (close != std::string_view::npos) {
                i = close;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

/// Moves every "[label]" of `text` into `labels`.
std::string withoutLabels(const std::string &text, std::vector<std::string> &labels)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::size_t close = text[i] == '[' ? text.find(']', i) : std::string::npos;
        if (close == std::string::npos) {
            out += text[i];
            continue;
        }
        std::string label = text.substr(i + 1, close - i - 1);
        if (!label.empty() && std::find(labels.begin(), labels.end(), label) == labels.end())
            labels.push_back(std::move(label));
        i = close;
    }
    return out;
}

/// The machine-made dictionaries name an attached personal pronoun by its tag ("love prpers
/// (amar+prpers)") and mark a multi-word lemma with "#": neither is English.
std::string withoutTags(std::string text)
{
    for (const std::string_view tag : {"+prpers", "prpers", "#"})
        for (std::size_t at; (at = text.find(tag)) != std::string::npos;)
            text.erase(at, tag.size());
    return text;
}

/// Single spaces, no space before a comma, no empty brackets, no separators left at the ends.
std::string tidied(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        if (c == ' ' && (out.empty() || out.back() == ' ' || out.back() == '('))
            continue;
        if ((c == ',' || c == ';' || c == ')') && !out.empty() && out.back() == ' ')
            out.pop_back();
        if ((c == ',' || c == ';') && (out.empty() || out.back() == ',' || out.back() == ';'))
            continue;
        if (c == ')' && !out.empty() && out.back() == '(') {
            out.pop_back();
            continue;
        }
        out += c;
    }
    while (!out.empty() && (out.back() == ' ' || out.back() == ',' || out.back() == ';'))
        out.pop_back();
    while (!out.empty() && (out.front() == ',' || out.front() == ';' || out.front() == ' '))
        out.erase(0, 1);
    return out;
}

bool splitInto(std::string_view rest, int piecesLeft, const WordCheck &isWord, std::vector<std::string_view> &pieces)
{
    if (rest.size() >= minPieceLetters && isWord(rest)) {
        pieces.push_back(rest);
        return true;
    }
    if (piecesLeft < 2 || rest.size() < 2 * minPieceLetters)
        return false;
    // Longest first piece first: "thereare" is "there are", not "the rear e".
    for (std::size_t cut = rest.size() - minPieceLetters; cut >= minPieceLetters; --cut) {
        if (!isWord(rest.substr(0, cut)))
            continue;
        pieces.push_back(rest.substr(0, cut));
        if (splitInto(rest.substr(cut), piecesLeft - 1, isWord, pieces))
            return true;
        pieces.pop_back();
    }
    return false;
}

/// `text` with each of its words passed through `unglued`; a capital at the start of a word
/// ("Frenchlanguage") stays at the start of its first piece.
std::string wordsUnglued(const std::string &text, const WordCheck &isWord)
{
    std::string out;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const bool letter = i < text.size() && ((text[i] >= 'a' && text[i] <= 'z') || (text[i] >= 'A' && text[i] <= 'Z'));
        if (letter)
            continue;
        std::string word = text.substr(start, i - start);
        const bool capital = !word.empty() && word.front() >= 'A' && word.front() <= 'Z';
        if (capital)
            word.front() = char(word.front() + ('a' - 'A'));
        std::string pieces = unglued(word, isWord);
        if (capital)
            pieces.front() = char(pieces.front() - ('a' - 'A'));
        out += pieces;
        if (i < text.size())
            out += text[i];
        start = i + 1;
    }
    return out;
}

} // namespace

std::string unglued(std::string_view item, const WordCheck &isWord)
{
    const bool plain = std::all_of(item.begin(), item.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    if (!isWord || !plain || item.size() < minGluedLetters || isWord(item))
        return std::string(item);
    for (int pieces = 2; pieces <= 3; ++pieces) {
        std::vector<std::string_view> found;
        if (splitInto(item, pieces, isWord, found) && found.size() == std::size_t(pieces)) {
            std::string out;
            for (const std::string_view piece : found)
                out += (out.empty() ? "" : " ") + std::string(piece);
            return out;
        }
    }
    return std::string(item);
}

ShownSense shownSense(std::string_view sense, const WordCheck &isWord)
{
    ShownSense shown;
    std::string text = withoutTags(withoutLabels(withoutTranscriptions(withoutNumbering(sense)), shown.labels));
    shown.text = tidied(text);
    if (isWord)
        shown.text = wordsUnglued(shown.text, isWord);
    return shown;
}

} // namespace tavro::server
