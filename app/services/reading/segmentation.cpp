// Sentence and paragraph splitting. A hand-written scanner rather than a regular expression: the
// rules use the white space of JavaScript's \s, which no Qt regular-expression engine matches
// exactly (PCRE2 leaves out U+FEFF and, without Unicode mode, the no-break spaces), and one pass
// over the text keeps opening a long book fast.
#include "services/reading/reading_service.h"
#include "services/reading/segmentation.h"

namespace tavro {

namespace {

/// Shorter trimmed pieces are dropped: they are mostly stray abbreviations, numbering and titles.
constexpr qsizetype minSentenceLength = 16;

constexpr bool isSentenceEnd(char16_t c)
{
    return c == u'.' || c == u'!' || c == u'?' || c == u'\u00BB';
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

void keepPiece(QStringView piece, QStringList &out)
{
    const QStringView trimmed = trimmedText(piece);
    if (trimmed.size() >= minSentenceLength)
        out.append(trimmed.toString());
}

/// Appends the sentences of text to out and returns how many there are.
qsizetype appendSentences(QStringView text, QStringList &out)
{
    const qsizetype before = out.size();
    const char16_t *d = text.utf16();
    const qsizetype n = text.size();
    qsizetype pieceStart = 0;
    qsizetype i = 1; // a split needs a sentence end before its white space
    while (i < n) {
        if (!isSplitWhiteSpace(d[i]) || !isSentenceEnd(d[i - 1])) {
            ++i;
            continue;
        }
        qsizetype runEnd = i;
        while (runEnd < n && isSplitWhiteSpace(d[runEnd]))
            ++runEnd;
        if (runEnd < n && isSentenceCapital(d[runEnd])) {
            keepPiece(text.sliced(pieceStart, i - pieceStart), out);
            pieceStart = runEnd;
        }
        // No split can begin inside the run: its characters follow white space, not a sentence end.
        i = runEnd + 1;
    }
    keepPiece(text.sliced(pieceStart), out);
    if (out.size() == before) {
        const QStringView whole = trimmedText(text);
        if (!whole.isEmpty())
            out.append(whole.toString());
    }
    return out.size() - before;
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
