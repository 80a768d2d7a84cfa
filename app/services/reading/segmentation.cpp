// Sentence and paragraph splitting. A hand-written scanner rather than a regular expression: the
// rules use the white space of JavaScript's \s, which no Qt regular-expression engine matches
// exactly (PCRE2 leaves out U+FEFF and, without Unicode mode, the no-break spaces), and one pass
// over the text keeps opening a long book fast.
#include "services/reading/reading_service.h"
#include "services/reading/segmentation.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tavro {

namespace {

/// Shorter trimmed pieces are dropped: they are mostly stray abbreviations, numbering and titles.
constexpr qsizetype minSentenceLength = 16;

constexpr char16_t greekQuestionMark = u'\u037E';

/// What ends a sentence when white space and a sentence opener follow: the Latin marks, the
/// Arabic question mark and full stop, and the Hebrew sof pasuq.
constexpr bool isSentenceEnd(char16_t c)
{
    switch (c) {
    case u'.': case u'!': case u'?': case u'\u00BB':
    case u'\u061F': case u'\u06D4': case u'\u05C3':
        return true;
    default:
        return false;
    }
}

/// A–Z and the capitals of German and French that may open a sentence.
constexpr bool isSentenceCapital(char16_t c)
{
    if (c >= u'A' && c <= u'Z')
        return true;
    switch (c) {
    case u'Ä': case u'Ö': case u'Ü': case u'À': case u'Â': case u'É': case u'È':
    case u'Ê': case u'Î': case u'Ï': case u'Ô': case u'Ù': case u'Û': case u'Ç':
        return true;
    default:
        return false;
    }
}

/// The full stops of Chinese and Japanese, after which a sentence ends with no white space.
constexpr bool isCjkStop(char16_t c)
{
    return c == u'\u3002' || c == u'\uFF01' || c == u'\uFF1F' || c == u'\uFF0E';
}

/// Closing brackets and quotation marks stay with the sentence they close (「…。」).
bool isClosingMark(char16_t c)
{
    const auto category = QChar::category(char32_t(c));
    return category == QChar::Punctuation_Close || category == QChar::Punctuation_FinalQuote;
}

/// Where the letter that may open a sentence stands when the next one begins at `at`: past an
/// opening quotation mark («Что…) or a dialogue dash and its white space (— Куда…), else at.
qsizetype openingLetter(const char16_t *d, qsizetype n, qsizetype at)
{
    const auto category = QChar::category(char32_t(d[at]));
    if (category == QChar::Punctuation_InitialQuote || category == QChar::Punctuation_Open)
        return at + 1 < n ? at + 1 : at;
    if (d[at] != u'\u2014' && d[at] != u'\u2013')
        return at;
    qsizetype letter = at + 1;
    while (letter < n && isSplitWhiteSpace(d[letter]))
        ++letter;
    return letter > at + 1 && letter < n ? letter : at;
}

/// Whether the letter after a sentence end and its white space opens a new sentence. Latin, Greek
/// and Cyrillic are cased: only a capital does (in Greek also after its question mark, written
/// ";"). Arabic and Hebrew have no capitals, so any of their letters does. In those four scripts
/// a quotation mark or dialogue dash may stand before the letter; Latin text keeps its narrower
/// rule, where it may not.
bool opensSentence(char16_t end, char16_t c, bool afterMark)
{
    const bool greekQuestion = end == u';' || end == greekQuestionMark;
    if (!greekQuestion && !isSentenceEnd(end))
        return false;
    const char32_t letter = c;
    switch (QChar::script(letter)) {
    case QChar::Script_Greek:
        return QChar::isUpper(letter) || QChar::isTitleCase(letter);
    case QChar::Script_Cyrillic:
        return !greekQuestion && QChar::isUpper(letter);
    case QChar::Script_Arabic:
    case QChar::Script_Hebrew:
        return !greekQuestion && QChar::isLetter(letter);
    default:
        return !greekQuestion && !afterMark && isSentenceCapital(c);
    }
}

/// Whether the text at `at` names who spoke a quotation that closed just before it, as Chinese
/// writes it (“好。”他说。): a few letters ending in a verb of saying, then a punctuation mark.
bool isSpeechAttribution(const char16_t *d, qsizetype n, qsizetype at)
{
    constexpr qsizetype longest = 5;
    // 道 alone is no verb of saying (知道 "know" ends in it), only after one (说道, 笑道).
    static const QStringList verbs{u"说"_s, u"說"_s, u"问"_s, u"問"_s, u"答"_s, u"喊"_s, u"说道"_s, u"說道"_s,
                                   u"问道"_s, u"問道"_s, u"答道"_s, u"笑道"_s, u"叫道"_s, u"喊道"_s};
    qsizetype end = at;
    while (end < n && end - at < longest && QChar::isLetter(char32_t(d[end])))
        ++end;
    if (end == at || end >= n || !QChar::isPunct(char32_t(d[end])))
        return false;
    const QStringView words(d + at, end - at);
    return std::any_of(verbs.begin(), verbs.end(), [&](const QString &verb) { return words.endsWith(verb); });
}

/// Whether a sentence goes on after a quotation closed by a CJK stop and a closing mark: a
/// Japanese quotative particle (「…。」と彼は言った, 「…。」って), a mark that never opens a
/// sentence (， 、 ： ；), or the speaker's name and verb in Chinese.
bool continuesAfterQuotation(const char16_t *d, qsizetype n, qsizetype at)
{
    if (at >= n)
        return false;
    switch (d[at]) {
    case u'と': case u'\uFF0C': case u'\u3001': case u'\uFF1A': case u'\uFF1B':
        return true;
    case u'っ':
        return at + 1 < n && d[at + 1] == u'て';
    default:
        return isSpeechAttribution(d, n, at);
    }
}

/// Where a sentence that ends in a CJK stop at i (and the stops and closing marks right after it)
/// ends; i itself when nothing there ends one. A full-width point between digits is a decimal point.
qsizetype cjkSentenceEnd(const char16_t *d, qsizetype n, qsizetype i)
{
    if (!isCjkStop(d[i]))
        return i;
    if (d[i] == u'\uFF0E' && i + 1 < n && QChar::isDigit(char32_t(d[i + 1])))
        return i;
    qsizetype end = i + 1;
    while (end < n && (isCjkStop(d[end]) || isClosingMark(d[end])))
        ++end;
    if (isClosingMark(d[end - 1]) && continuesAfterQuotation(d, n, end))
        return i;
    return end;
}

/// Whether a piece holds a letter of a script other than Latin. Such a short piece is no stray
/// abbreviation but a short sentence or an initial ("Н. В. Гоголь"), so it is kept with the text
/// that follows rather than dropped.
bool hasNonLatinLetter(QStringView piece)
{
    for (const char32_t c : piece.toUcs4()) {
        if (!QChar::isLetter(c))
            continue;
        const QChar::Script script = QChar::script(c);
        if (script != QChar::Script_Latin && script != QChar::Script_Common && script != QChar::Script_Inherited)
            return true;
    }
    return false;
}

bool endsWithCjkStop(QStringView trimmed)
{
    qsizetype end = trimmed.size();
    while (end > 0 && isClosingMark(trimmed[end - 1].unicode()))
        --end;
    return end > 0 && isCjkStop(trimmed[end - 1].unicode());
}

/// The sentences of one text as they are cut. A piece is kept when it is long enough or ends in a
/// CJK stop (Chinese and Japanese sentences are short, and their stops end nothing else); a short
/// piece of another script waits to be joined with the next; a short Latin piece is dropped.
class SentenceCollector {
public:
    SentenceCollector(QStringView text, QStringList &out) : m_text(text), m_out(out), m_before(out.size()) {}

    /// The piece from the last accepted cut to `end`; the next piece starts at `next`.
    void cut(qsizetype end, qsizetype next)
    {
        const QStringView piece = trimmedText(m_text.sliced(m_start, end - m_start));
        if (piece.size() < minSentenceLength && !endsWithCjkStop(piece) && hasNonLatinLetter(piece))
            return;
        keep(piece);
        m_start = next;
    }

    /// Ends the text; returns how many sentences it has.
    qsizetype finish()
    {
        const QStringView rest = trimmedText(m_text.sliced(m_start));
        const bool joinable = rest.size() < minSentenceLength && !endsWithCjkStop(rest) && hasNonLatinLetter(rest);
        if (joinable && m_lastKept >= 0)
            m_out[m_lastKept] = trimmedText(m_text.sliced(m_lastKeptStart)).toString();
        else
            keep(rest);
        if (m_out.size() == m_before) {
            const QStringView whole = trimmedText(m_text);
            if (!whole.isEmpty())
                m_out.append(whole.toString());
        }
        return m_out.size() - m_before;
    }

private:
    void keep(QStringView piece)
    {
        if (piece.size() < minSentenceLength && !endsWithCjkStop(piece) && !hasNonLatinLetter(piece))
            return;
        if (piece.isEmpty())
            return;
        m_lastKept = m_out.size();
        m_lastKeptStart = m_start;
        m_out.append(piece.toString());
    }

    QStringView m_text;
    QStringList &m_out;
    qsizetype m_before;
    qsizetype m_start = 0;
    qsizetype m_lastKept = -1;
    qsizetype m_lastKeptStart = 0;
};

/// Appends the sentences of text to out and returns how many there are.
qsizetype appendSentences(QStringView text, QStringList &out)
{
    SentenceCollector sentences(text, out);
    const char16_t *d = text.utf16();
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype cjkEnd = cjkSentenceEnd(d, n, i);
        if (cjkEnd > i) {
            qsizetype next = cjkEnd;
            while (next < n && isSplitWhiteSpace(d[next]))
                ++next;
            if (next < n)
                sentences.cut(cjkEnd, next);
            i = next;
            continue;
        }
        if (i == 0 || !isSplitWhiteSpace(d[i])) {
            ++i;
            continue;
        }
        qsizetype runEnd = i;
        while (runEnd < n && isSplitWhiteSpace(d[runEnd]))
            ++runEnd;
        if (runEnd < n) {
            const qsizetype letter = openingLetter(d, n, runEnd);
            if (opensSentence(d[i - 1], d[letter], letter != runEnd))
                sentences.cut(i, runEnd);
        }
        // No split can begin inside the run: its characters follow white space, not a sentence end.
        i = runEnd;
    }
    return sentences.finish();
}

} // namespace

QStringView trimmedText(QStringView text)
{
    const char16_t *d = text.utf16();
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimWhiteSpace(d[begin]))
        ++begin;
    while (end > begin && isTrimWhiteSpace(d[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

QStringList ReadingService::splitIntoSentences(const QString &text)
{
    QStringList sentences;
    appendSentences(text, sentences);
    return sentences;
}

PageSplit ReadingService::splitPageText(const QString &pageText)
{
    PageSplit page;
    const QStringView text(pageText);
    const auto addParagraph = [&](QStringView paragraph) {
        const auto count = page.sentences.size();
        if (appendSentences(trimmedText(paragraph), page.sentences) > 0)
            page.paragraphStarts.append(int(count));
    };

    // Paragraphs end at two or more consecutive line feeds; "\r\n\r\n" and "\n \n" are no break.
    const char16_t *d = text.utf16();
    const qsizetype n = text.size();
    qsizetype paragraphStart = 0;
    qsizetype i = 0;
    while (i < n) {
        if (d[i] != u'\n' || i + 1 >= n || d[i + 1] != u'\n') {
            ++i;
            continue;
        }
        qsizetype runEnd = i;
        while (runEnd < n && d[runEnd] == u'\n')
            ++runEnd;
        addParagraph(text.sliced(paragraphStart, i - paragraphStart));
        paragraphStart = runEnd;
        i = runEnd;
    }
    addParagraph(text.sliced(paragraphStart));

    if (page.sentences.isEmpty()) {
        const QStringView whole = trimmedText(text);
        if (!whole.isEmpty())
            page.sentences.append(whole.toString());
        page.paragraphStarts = {0};
    }
    return page;
}

} // namespace tavro
