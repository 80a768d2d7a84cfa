#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QStringList>
#include <QVariantList>

namespace tavro {

/// The words selected on one page, also across sentences: from the anchor (where a drag began)
/// to the focus (where it is now), each a word of a sentence of the page. Either end may come
/// first. The page's list finds the words under the pointer; this class keeps the two ends and
/// answers what is selected in each sentence and as text.
///
/// Created by the page in QML and given its rows; new rows drop the selection. Interface thread.
class PageSelection : public QObject {
    Q_OBJECT
    QML_ELEMENT
    /// The page's sentences as ReaderViewModel::pageRows gives them; only their "words" and
    /// "spaceAfter" are read.
    Q_PROPERTY(QVariantList rows READ rows WRITE setRows NOTIFY rowsChanged)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY selectionChanged)
    /// For each sentence of the page, its selected words as [first, last], or [-1, -1].
    Q_PROPERTY(QVariantList ranges READ ranges NOTIFY selectionChanged)

public:
    /// The selected words of one sentence, first to last; both -1 when none is.
    struct Range {
        int first = -1;
        int last = -1;
        friend bool operator==(const Range &, const Range &) = default;
    };

    explicit PageSelection(QObject *parent = nullptr);

    QVariantList rows() const { return m_rows; }
    void setRows(const QVariantList &rows);

    /// Selects from the anchor to the focus, both held to the page's words. A focus with a
    /// negative sentence (none found near the pointer) selects the anchor's word alone; an
    /// anchor with one clears the selection.
    Q_INVOKABLE void select(int anchorSentence, int anchorWord, int focusSentence, int focusWord);
    /// Every word of the page; nothing on a page without words.
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void clear();
    /// The selected words across sentences too, a space between two where the rows' spaceAfter
    /// puts one (everywhere when the rows carry none).
    Q_INVOKABLE QString selectedText() const;

    bool hasSelection() const { return m_anchor.sentence >= 0; }
    Range selectedRange(int sentence) const;
    QVariantList ranges() const;

Q_SIGNALS:
    void rowsChanged();
    void selectionChanged();

private:
    /// A word of the page: the sentence's place on the page and the word's in the sentence.
    struct Position {
        int sentence = -1;
        int word = -1;
        friend auto operator<=>(const Position &, const Position &) = default;
    };

    Position heldToPage(Position position) const;
    void setEnds(Position anchor, Position focus);

    QVariantList m_rows;
    QList<QStringList> m_words; ///< the words of each sentence, read from the rows
    QList<QList<bool>> m_spaceAfter; ///< per sentence, whether a space follows each word
    Position m_anchor;
    Position m_focus;
};

} // namespace tavro
