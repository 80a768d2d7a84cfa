#include "documents/text_shaping.h"

#include "common/utf8_text.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <regex>

namespace tavro::server {

namespace {

constexpr char32_t softHyphen = 0xAD;

std::string_view trim(std::string_view s)
{
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == '\r' || c == '\n'; };
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

std::u32string decode(std::string_view text)
{
    std::u32string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size())
        out += nextCodePoint(text, pos);
    return out;
}

/// The code point starting at byte `at`.
char32_t codePointAt(std::string_view text, std::size_t at) { return nextCodePoint(text, at); }

/// Where the code point ending just before byte `end` starts.
std::size_t previousCodePointStart(std::string_view text, std::size_t end)
{
    std::size_t at = end - 1;
    while (at > 0 && end - at < 4 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
        --at;
    return at;
}

bool isLowerLetter(char32_t cp)
{
    return isLetterOrDigit(cp) && !(cp >= '0' && cp <= '9') && toLowerCodePoint(cp) == cp
        && cp < 0x3040;
}

bool isHyphen(char32_t cp) { return cp == '-' || cp == 0x2010; }

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

/// The key under which running lines are compared: lower-cased, digits folded, spaces collapsed.
std::string runningKey(std::string_view line)
{
    std::string key;
    bool space = false;
    for (const char c : toLowerUtf8(trim(line))) {
        if (c == ' ' || c == '\t') {
            space = true;
            continue;
        }
        if (space && !key.empty())
            key += ' ';
        space = false;
        key += (c >= '0' && c <= '9') ? '#' : c;
    }
    return key;
}

bool endsSentence(std::string_view line)
{
    line = trim(line);
    if (line.empty())
        return false;
    const std::u32string tail = decode(line.substr(line.size() > 8 ? line.size() - 8 : 0));
    const char32_t last = tail.empty() ? 0 : tail.back();
    return last == '.' || last == '!' || last == '?' || last == ':' || last == 0x2026 || last == 0xBB
        || last == 0x201C || last == 0x201D || last == '"';
}

// Pieces are views into the paragraphs, each with its length in code points.
struct Piece {
    std::string_view text;
    std::size_t chars;
};

// Cuts paragraphs into pieces of at most maxChars code points, at sentence ends, else at spaces.
// A long paragraph is cut by looking at the next maxChars code points only, so the whole pass is
// linear in the text however long one paragraph is.
class PieceCutter {
public:
    PieceCutter(std::size_t minChars, std::size_t maxChars) : m_minChars(minChars), m_maxChars(maxChars) {}
    void add(std::string_view paragraph);
    const std::vector<Piece> &pieces() const { return m_pieces; }

private:
    void readWindow(std::string_view text);
    std::size_t cutPoint() const;

    std::size_t m_minChars;
    std::size_t m_maxChars;
    std::vector<Piece> m_pieces;
    std::vector<std::size_t> m_offsets; // byte offset of each code point in the window, and one past
    std::u32string m_window;
};

void PieceCutter::add(std::string_view rest)
{
    std::size_t restChars = codePointCount(rest);
    while (restChars > m_maxChars) {
        readWindow(rest);
        if (m_window.size() <= m_maxChars) { // malformed bytes made the count too high
            restChars = m_window.size();
            break;
        }
        const std::size_t cut = cutPoint();
        m_pieces.push_back({rest.substr(0, m_offsets[cut]), cut});
        std::size_t next = m_offsets[cut];
        std::size_t skipped = 0;
        while (next < rest.size() && rest[next] == ' ')
            ++next, ++skipped;
        rest.remove_prefix(next);
        restChars -= cut + skipped;
    }
    if (!rest.empty())
        m_pieces.push_back({rest, restChars});
}

// The first maxChars + 1 code points of text (fewer where it ends sooner), with their offsets.
void PieceCutter::readWindow(std::string_view text)
{
    m_offsets.clear();
    m_window.clear();
    for (std::size_t pos = 0; m_window.size() <= m_maxChars && pos < text.size();) {
        m_offsets.push_back(pos);
        m_window += nextCodePoint(text, pos);
    }
}

// How many code points of a full window the piece takes: up to the last sentence end past the
// first minChars / 2, else up to the last space past them; failing both, maxChars.
std::size_t PieceCutter::cutPoint() const
{
    for (std::size_t i = m_maxChars; i > m_minChars / 2; --i) {
        const char32_t c = m_window[i - 1];
        if (m_window[i] == ' ' && (c == '.' || c == '!' || c == '?' || c == 0x2026))
            return i;
    }
    for (std::size_t i = m_maxChars; i > m_minChars / 2; --i)
        if (m_window[i] == ' ')
            return i;
    return m_maxChars;
}

// Fills each page with pieces, a blank line between two, until it holds minChars code points or
// the next piece would take it past maxChars.
std::vector<std::string> packPages(const std::vector<Piece> &pieces, std::size_t minChars, std::size_t maxChars)
{
    std::vector<std::string> pages;
    std::string page;
    std::size_t pageChars = 0;
    for (const Piece &piece : pieces) {
        if (pageChars > 0 && (pageChars >= minChars || pageChars + 2 + piece.chars > maxChars)) {
            pages.push_back(std::move(page));
            page.clear();
            pageChars = 0;
        }
        if (pageChars > 0) {
            page += "\n\n";
            pageChars += 2;
        }
        page += piece.text;
        pageChars += piece.chars;
    }
    if (pageChars > 0)
        pages.push_back(std::move(page));
    return pages;
}

} // namespace

std::string expandLigatures(std::string_view text)
{
    static constexpr const char *expansions[] = {"ff", "fi", "fl", "ffi", "ffl", "st", "st"};
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const char32_t cp = nextCodePoint(text, pos);
        if (cp >= 0xFB00 && cp <= 0xFB06)
            out += expansions[cp - 0xFB00];
        else if (cp == softHyphen && pos < text.size() && text[pos] != '\n')
            continue;
        else
            out.append(text.substr(start, pos - start));
    }
    return out;
}

std::string joinParagraphLines(const std::vector<std::string> &lines)
{
    // Works on the UTF-8 bytes, looking only at the code points next to each join, so that a
    // paragraph of any length joins in linear time.
    std::string joined;
    for (const std::string &raw : lines) {
        const std::string_view line = trim(raw);
        if (line.empty())
            continue;
        if (joined.empty()) {
            joined = line;
            continue;
        }
        const std::size_t lastAt = previousCodePointStart(joined, joined.size());
        const char32_t last = codePointAt(joined, lastAt);
        const char32_t beforeLast = lastAt > 0 ? codePointAt(joined, previousCodePointStart(joined, lastAt)) : 0;
        const char32_t first = codePointAt(line, 0);
        if (last == softHyphen) {
            joined.resize(lastAt);
        } else if (isHyphen(last) && isLetterOrDigit(beforeLast) && isLetterOrDigit(first)) {
            if (isLowerLetter(first))
                joined.resize(lastAt);
        } else {
            joined += ' ';
        }
        joined += line;
    }
    return joined;
}

bool isBarePageNumber(std::string_view line)
{
    std::string key = toLowerUtf8(trim(line));
    for (const char *prefix : {"page ", "seite ", "p. ", "s. "})
        if (key.rfind(prefix, 0) == 0)
            key.erase(0, std::char_traits<char>::length(prefix));
    std::erase_if(key, [](char c) { return c == ' ' || c == '-' || c == '/' || c == '|' || c == '[' || c == ']'; });
    // U+2013/U+2014 dashes around the number.
    for (const std::string dash : {"\xE2\x80\x93", "\xE2\x80\x94"})
        for (std::size_t at; (at = key.find(dash)) != std::string::npos;)
            key.erase(at, dash.size());
    if (key.empty() || key.size() > 12)
        return false;
    if (std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return true;
    static const std::regex roman("^(c{0,3})(xc|xl|l?x{0,3})(ix|iv|v?i{0,3})$");
    return std::regex_match(key, roman);
}

void dropRunningLines(std::vector<PageLines> &pages)
{
    constexpr std::size_t edgeDepth = 2;
    std::map<std::string, int> pagesWithKey;
    for (const PageLines &page : pages) {
        std::vector<const TextLine *> sorted;
        for (const TextLine &line : page)
            sorted.push_back(&line);
        std::sort(sorted.begin(), sorted.end(), [](auto *a, auto *b) { return a->top < b->top; });
        std::map<std::string, bool> seen;
        for (std::size_t i = 0; i < sorted.size() && i < edgeDepth; ++i) {
            seen[runningKey(sorted[i]->text)] = true;
            seen[runningKey(sorted[sorted.size() - 1 - i]->text)] = true;
        }
        for (const auto &entry : seen)
            ++pagesWithKey[entry.first];
    }
    const int pageCount = static_cast<int>(pages.size());
    const auto isRunning = [&](const TextLine &line) {
        if (isBarePageNumber(line.text))
            return true;
        const std::string key = runningKey(line.text);
        const int count = pagesWithKey[key];
        return !key.empty() && key.size() <= 160 && count >= 2 && count * 4 >= pageCount;
    };
    for (PageLines &page : pages) {
        for (int edge = 0; edge < 2; ++edge) {
            for (std::size_t depth = 0; depth < edgeDepth && !page.empty(); ++depth) {
                const auto extreme = edge == 0
                    ? std::min_element(page.begin(), page.end(), [](auto &a, auto &b) { return a.top < b.top; })
                    : std::max_element(page.begin(), page.end(), [](auto &a, auto &b) { return a.bottom < b.bottom; });
                if (!isRunning(*extreme))
                    break;
                page.erase(extreme);
            }
        }
    }
}

std::vector<std::string> shapePdfPages(std::vector<PageLines> pages)
{
    dropRunningLines(pages);
    std::vector<std::string> out;
    out.reserve(pages.size());
    for (const PageLines &page : pages) {
        std::vector<double> heights, steps;
        double leftMargin = 1e9, rightEdge = 0;
        for (std::size_t i = 0; i < page.size(); ++i) {
            heights.push_back(page[i].bottom - page[i].top);
            leftMargin = std::min(leftMargin, page[i].left);
            rightEdge = std::max(rightEdge, page[i].right);
            if (i > 0)
                steps.push_back(page[i].top - page[i - 1].top);
        }
        const double height = std::max(1.0, median(heights));
        std::erase_if(steps, [&](double s) { return s <= 0 || s > 3 * height; });
        // Few lines give no reliable median (two lines around a gap measure the gap itself), so
        // the usual spacing is capped by what the glyph height allows.
        const double step = std::min(steps.empty() ? 1.2 * height : median(steps), 1.5 * height);

        std::string text;
        std::vector<std::string> paragraph;
        const auto flush = [&] {
            std::string joined = joinParagraphLines(paragraph);
            paragraph.clear();
            if (joined.empty())
                return;
            if (!text.empty())
                text += "\n\n";
            text += joined;
        };
        for (std::size_t i = 0; i < page.size(); ++i) {
            const TextLine &line = page[i];
            if (i > 0) {
                const TextLine &prev = page[i - 1];
                const double advance = line.top - prev.top;
                const bool gap = advance > step * 1.4 || advance < -height / 2;
                const bool indent = line.left - leftMargin > 0.8 * height
                                 && prev.left - leftMargin < 0.4 * height;
                const bool shortEnd = endsSentence(prev.text) && prev.right < rightEdge - 3 * height;
                if (gap || indent || shortEnd)
                    flush();
            }
            paragraph.push_back(line.text);
        }
        flush();
        out.push_back(std::move(text));
    }
    return out;
}

std::vector<std::string> plainTextParagraphs(std::string_view text)
{
    std::vector<std::string_view> lines;
    bool hasBlank = false;
    std::size_t totalLength = 0;
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        hasBlank = hasBlank || (trim(lines.back()).empty() && end < text.size());
        totalLength += lines.back().size();
        start = end + 1;
    }
    // Without any blank line, long lines are paragraphs of their own; short ones are a hard wrap.
    const bool linePerParagraph = !hasBlank && !lines.empty() && totalLength / lines.size() > 100;
    std::vector<std::string> paragraphs;
    std::vector<std::string> current;
    const auto flush = [&] {
        std::string joined = joinParagraphLines(current);
        current.clear();
        if (!joined.empty())
            paragraphs.push_back(expandLigatures(joined));
    };
    for (const std::string_view line : lines) {
        if (trim(line).empty()) {
            flush();
            continue;
        }
        current.emplace_back(line);
        if (linePerParagraph)
            flush();
    }
    flush();
    return paragraphs;
}

std::vector<std::string> paginate(const std::vector<std::string> &paragraphs, std::size_t minChars,
                                  std::size_t maxChars)
{
    PieceCutter cutter(minChars, maxChars);
    for (const std::string &paragraph : paragraphs)
        cutter.add(paragraph);
    return packPages(cutter.pieces(), minChars, maxChars);
}

} // namespace tavro::server
