// The selection of a reader page on its own: which words of each sentence a drag selects, in
// either direction and across sentences, and the text that is copied.
#include "screens/reader_screen/page_selection.h"

#include <QSignalSpy>
#include <QtTest>

using namespace tavro;
using namespace Qt::StringLiterals;

namespace {

// Rows as the reader hands them to a page; the selection reads only their words.
QVariantList rowsOf(const QList<QStringList> &sentences)
{
    // Each row carries the sentence as "text", its words joined by single spaces, and the words
    // themselves under "words"; no "spaceAfter" entry is given here.
    QVariantList rows;
    for (const QStringList &words : sentences)
        rows.append(QVariantMap{{u"text"_s, words.join(u' ')}, {u"words"_s, words}});
    return rows;
}

// Four sentences of 3, 4, 1 and 4 words, so their last word indexes are 2, 3, 0 and 3, which is
// exactly what a whole-page selection reports as "0-2 0-3 0-0 0-3".
const QList<QStringList> page = {
    {u"Der"_s, u"Hund"_s, u"bellt."_s},
    {u"Die"_s, u"Katze"_s, u"schläft"_s, u"nicht."_s},
    {u"Ja."_s},
    {u"Dann"_s, u"kam"_s, u"der"_s, u"Regen."_s},
};

// What the sentences' tiles are given, one sentence after another: "1-2" for its words 1 to 2,
// "-" for none.
QString rangesText(const PageSelection &selection)
{
    QStringList shown;
    // Each range is a two-element list of first and last word; a negative first element marks a
    // sentence with nothing selected, and then its second element is not read.
    for (const QVariant &range : selection.ranges()) {
        const QVariantList ends = range.toList();
        // For example [1, 2] is shown as "1-2" and [-1, -1] as "-".
        shown.append(ends.at(0).toInt() < 0 ? u"-"_s : u"%1-%2"_s.arg(ends.at(0).toInt()).arg(ends.at(1).toInt()));
    }
    return shown.join(u' ');
}

} // namespace

class PageSelectionTest : public QObject {
    Q_OBJECT
private slots:
    void dragSelects_data();
    void dragSelects();
    void wholePageThenClear_data();
    void wholePageThenClear();
    void newRowsDropTheSelection();
    void japaneseIsCopiedWithoutSpaces();
};

void PageSelectionTest::dragSelects_data()
{
    QTest::addColumn<int>("anchorSentence");
    QTest::addColumn<int>("anchorWord");
    QTest::addColumn<int>("focusSentence");
    QTest::addColumn<int>("focusWord");
    QTest::addColumn<QString>("ranges");
    QTest::addColumn<QString>("text");
    // Each pair of forward and backward rows gives the same ranges and text, so the order of
    // anchor and focus never matters to the result.
    QTest::addRow("forward within a sentence") << 1 << 1 << 1 << 2 << u"- 1-2 - -"_s << u"Katze schläft"_s;
    QTest::addRow("backward within a sentence") << 1 << 2 << 1 << 1 << u"- 1-2 - -"_s << u"Katze schläft"_s;
    QTest::addRow("pressed and held on one word") << 0 << 1 << 0 << 1 << u"1-1 - - -"_s << u"Hund"_s;
    QTest::addRow("forward into the next sentence") << 0 << 2 << 1 << 0 << u"2-2 0-0 - -"_s << u"bellt. Die"_s;
    QTest::addRow("backward into the sentence before") << 1 << 0 << 0 << 2 << u"2-2 0-0 - -"_s << u"bellt. Die"_s;
    QTest::addRow("forward over whole middle sentences")
        << 0 << 1 << 3 << 1 << u"1-2 0-3 0-0 0-1"_s << u"Hund bellt. Die Katze schläft nicht. Ja. Dann kam"_s;
    QTest::addRow("backward over whole middle sentences")
        << 3 << 1 << 0 << 1 << u"1-2 0-3 0-0 0-1"_s << u"Hund bellt. Die Katze schläft nicht. Ja. Dann kam"_s;
    // Sentence 3 has four words, so focus word 9 counts as word 3 and the selection runs from 2 to
    // 3, "der Regen.".
    QTest::addRow("a word past the sentence's end stands for its last")
        << 3 << 2 << 3 << 9 << u"- - - 2-3"_s << u"der Regen."_s;
    // A focus of -1, -1 leaves only the anchor word, here the single word of sentence 2.
    QTest::addRow("no word found near the pointer: the pressed word alone")
        << 2 << 0 << -1 << -1 << u"- - 0-0 -"_s << u"Ja."_s;
}

void PageSelectionTest::dragSelects()
{
    QFETCH(int, anchorSentence);
    QFETCH(int, anchorWord);
    QFETCH(int, focusSentence);
    QFETCH(int, focusWord);
    QFETCH(QString, ranges);
    QFETCH(QString, text);
    PageSelection selection;
    selection.setRows(rowsOf(page));
    // The spy is made after setRows, so it counts only what select emits.
    QSignalSpy changed(&selection, &PageSelection::selectionChanged);

    selection.select(anchorSentence, anchorWord, focusSentence, focusWord);
    QCOMPARE(changed.size(), 1); // the tiles' highlight follows this signal alone
    QVERIFY(selection.hasSelection());
    QCOMPARE(rangesText(selection), ranges);
    QCOMPARE(selection.selectedText(), text);
}

void PageSelectionTest::wholePageThenClear_data()
{
    QTest::addColumn<QList<QStringList>>("sentences");
    QTest::addColumn<QString>("ranges");
    QTest::addColumn<QString>("text");
    QTest::addRow("a page of sentences")
        << page << u"0-2 0-3 0-0 0-3"_s << u"Der Hund bellt. Die Katze schläft nicht. Ja. Dann kam der Regen."_s;
    // With no sentences there are no ranges at all, so the joined text is empty and selectAll
    // leaves nothing selected.
    QTest::addRow("a page without text") << QList<QStringList>{} << QString() << QString();
}

void PageSelectionTest::wholePageThenClear()
{
    QFETCH(QList<QStringList>, sentences);
    QFETCH(QString, ranges);
    QFETCH(QString, text);
    PageSelection selection;
    selection.setRows(rowsOf(sentences));

    selection.selectAll();
    QCOMPARE(selection.hasSelection(), !sentences.isEmpty());
    QCOMPARE(rangesText(selection), ranges);
    QCOMPARE(selection.selectedText(), text);

    selection.clear();
    QVERIFY(!selection.hasSelection());
    // After clear every sentence reports "-", one per sentence; for the empty page this joins to
    // an empty string.
    QCOMPARE(rangesText(selection), QStringList(sentences.size(), u"-"_s).join(u' '));
    QCOMPARE(selection.selectedText(), QString());
}

// A page shown in place of another (the window grew to two pages side by side) keeps no selection
// of the words that were there.
void PageSelectionTest::newRowsDropTheSelection()
{
    PageSelection selection;
    selection.setRows(rowsOf(page));
    // Selects from the first word of the page to the last word of its last sentence, before the
    // rows are replaced.
    selection.select(0, 0, 3, 3);
    QSignalSpy changed(&selection, &PageSelection::selectionChanged);

    // Replacing the rows has to emit selectionChanged exactly once, so tiles that showed a
    // highlight drop it.
    selection.setRows(rowsOf({{u"Neu."_s}}));
    QCOMPARE(changed.size(), 1);
    QVERIFY(!selection.hasSelection());
    // The new page has one sentence, hence a single "-".
    QCOMPARE(rangesText(selection), u"-"_s);
    QCOMPARE(selection.selectedText(), QString());
}

void PageSelectionTest::japaneseIsCopiedWithoutSpaces()
{
    // One flag per word of the first sentence, all false; the second sentence, with four words,
    // takes four of them through mid(1).
    const QList<bool> noSpaces{false, false, false, false, false};
    // These rows have no "text" entry; the copied text comes from the words and their spaceAfter
    // flags alone.
    const QVariantList rows{
        QVariantMap{{u"words"_s, QStringList{u"吾輩"_s, u"は"_s, u"猫"_s, u"で"_s, u"ある。"_s}},
                    {u"spaceAfter"_s, QVariant::fromValue(noSpaces)}},
        QVariantMap{{u"words"_s, QStringList{u"名前"_s, u"は"_s, u"まだ"_s, u"無い。"_s}},
                    {u"spaceAfter"_s, QVariant::fromValue(noSpaces.mid(1))}},
    };
    PageSelection selection;
    selection.setRows(rows);
    // Words 3 to 4 of the first sentence and 0 to 1 of the second; the expected text has no space
    // anywhere, not even where the two sentences meet.
    selection.select(0, 3, 1, 1);
    QCOMPARE(selection.selectedText(), u"である。名前は"_s);
    selection.selectAll();
    QCOMPARE(selection.selectedText(), u"吾輩は猫である。名前はまだ無い。"_s);
}

QTEST_GUILESS_MAIN(PageSelectionTest)
#include "page_selection_test.moc"
