/*
 * Keeps a drag selection over a page's words as two positions, the anchor and the focus, held to
 * the page. setRows copies each row's words and spacing into parallel lists and drops both ends.
 * select, selectAll and clear all go through setEnds, which signals only on a change.
 * selectedRange puts the ends in page order and answers for one sentence; ranges and selectedText
 * build on it.
 */
#include "screens/reader_screen/page_selection.h"

#include <QVariantMap>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tavro {

PageSelection::PageSelection(QObject *parent) : QObject(parent) {}

void PageSelection::setRows(const QVariantList &rows)
{
    // Rows equal to the current ones change nothing and keep the selection.
    if (rows == m_rows)
        return;
    m_rows = rows;
    m_words.clear();
    m_words.reserve(rows.size());
    m_spaceAfter.clear();
    m_spaceAfter.reserve(rows.size());
    for (const QVariant &row : rows) {
        const QVariantMap map = row.toMap();
        m_words.append(map.value(u"words"_s).toStringList());
        // A row without spaceAfter gives an empty list, which selectedText treats as spaced
        // throughout.
        m_spaceAfter.append(map.value(u"spaceAfter"_s).value<QList<bool>>());
    }
    // Ends on the sentences that were there before would mark words of other sentences.
    m_anchor = m_focus = {};
    Q_EMIT rowsChanged();
    Q_EMIT selectionChanged();
}

void PageSelection::select(int anchorSentence, int anchorWord, int focusSentence, int focusWord)
{
    // An anchor past the last sentence is held to it; only a negative sentence, or a page without
    // sentences, clears.
    const Position anchor = heldToPage({anchorSentence, anchorWord});
    if (anchorSentence < 0 || anchor.sentence < 0) {
        clear();
        return;
    }
    // The list finds no sentence near the pointer only while it has none built; the press
    // itself was on a word.
    const Position focus = focusSentence < 0 ? anchor : heldToPage({focusSentence, focusWord});
    setEnds(anchor, focus);
}

void PageSelection::selectAll()
{
    if (m_words.isEmpty())
        return;
    // An empty last sentence gives -1 as its last word, which heldToPage raises to 0.
    setEnds(heldToPage({0, 0}), heldToPage({int(m_words.size()) - 1, int(m_words.constLast().size()) - 1}));
}

void PageSelection::clear()
{
    setEnds({}, {});
}

QString PageSelection::selectedText() const
{
    QString text;
    bool spaceBefore = false;
    for (int sentence = 0; sentence < m_words.size(); ++sentence) {
        const Range range = selectedRange(sentence);
        const QList<bool> &spaces = m_spaceAfter.at(sentence);
        // Testing range.first skips sentences with nothing selected.
        for (int word = range.first; range.first >= 0 && word <= range.last; ++word) {
            if (spaceBefore)
                text += u' ';
            text += m_words.at(sentence).at(word);
            // Rows without spacing are spaced throughout.
            spaceBefore = word >= spaces.size() || spaces.at(word);
        }
    }
    return text;
}

PageSelection::Range PageSelection::selectedRange(int sentence) const
{
    if (!hasSelection() || sentence < 0 || sentence >= m_words.size())
        return {};
    // Positions compare by sentence, then by word, so from and to follow the page's order
    // whichever way the drag went.
    const auto [from, to] = std::minmax(m_anchor, m_focus);
    if (sentence < from.sentence || sentence > to.sentence)
        return {};
    // A sentence between the two ends is selected whole.
    const int first = sentence == from.sentence ? from.word : 0;
    // Capping at the last index makes an empty sentence give last -1 < first, so no range.
    const int last = std::min(sentence == to.sentence ? to.word : int(m_words.at(sentence).size()) - 1,
                              int(m_words.at(sentence).size()) - 1);
    if (last < first)
        return {};
    return {first, last};
}

QVariantList PageSelection::ranges() const
{
    QVariantList list;
    list.reserve(m_words.size());
    for (int sentence = 0; sentence < m_words.size(); ++sentence) {
        const Range range = selectedRange(sentence);
        // Each sentence gets an entry, so the list lines up with the rows; an unselected one gets
        // [-1, -1].
        list.append(QVariant(QVariantList{range.first, range.last}));
    }
    return list;
}

PageSelection::Position PageSelection::heldToPage(Position position) const
{
    if (m_words.isEmpty())
        return {};
    const int sentence = std::clamp(position.sentence, 0, int(m_words.size()) - 1);
    const int lastWord = std::max(0, int(m_words.at(sentence).size()) - 1);
    // A word index past the end is held to the last word, and a negative one to 0.
    return {sentence, std::clamp(position.word, 0, lastWord)};
}

void PageSelection::setEnds(Position anchor, Position focus)
{
    // Equal ends emit nothing, so repeated drag updates over the same word cost no repaint.
    if (anchor == m_anchor && focus == m_focus)
        return;
    m_anchor = anchor;
    m_focus = focus;
    Q_EMIT selectionChanged();
}

} // namespace tavro
