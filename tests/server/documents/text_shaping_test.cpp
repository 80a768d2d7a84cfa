// Line joining, page-number recognition and page cutting: the small decisions behind readable
// page texts.

#include "documents/text_shaping.h"

#include <QTest>

using namespace tavro::server;

// QTest columns and QFETCH need these standard types registered as metatypes before the data rows
// can hold them.
Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(std::vector<std::string>)

class TextShapingTest : public QObject {
    Q_OBJECT

private slots:
    void joinsParagraphLines_data();
    void joinsParagraphLines();
    void recognisesBarePageNumbers_data();
    void recognisesBarePageNumbers();
    void cutsALongParagraphAtSentenceEnds();
};

void TextShapingTest::joinsParagraphLines_data()
{
    QTest::addColumn<std::vector<std::string>>("lines");
    QTest::addColumn<std::string>("expected");

    // A hyphen at a line end is dropped only when it splits a lowercase continuation. It stays
    // before a capital or after a digit, and a spaced dash keeps its spaces.
    QTest::addRow("plain wrap") << std::vector<std::string>{"one two", "three"} << std::string("one two three");
    QTest::addRow("hyphen breaking a word") << std::vector<std::string>{"Verwand-", "lung"} << std::string("Verwandlung");
    QTest::addRow("hyphen before a capital stays") << std::vector<std::string>{"Ost-", "West"} << std::string("Ost-West");
    QTest::addRow("dash between words stays spaced") << std::vector<std::string>{"wait -", "now"} << std::string("wait - now");
    QTest::addRow("soft hyphen at line end") << std::vector<std::string>{"Kaf\xC2\xAD", "fee"} << std::string("Kaffee");
    QTest::addRow("hyphen after a digit") << std::vector<std::string>{"1914-", "1918"} << std::string("1914-1918");
    // Outer spaces are trimmed and empty lines vanish, so {"  a  ", "", " b"} joins to "a b" with
    // exactly one space.
    QTest::addRow("surrounding spaces trimmed") << std::vector<std::string>{"  a  ", "", " b"} << std::string("a b");
}

void TextShapingTest::joinsParagraphLines()
{
    QFETCH(std::vector<std::string>, lines);
    QFETCH(std::string, expected);
    QCOMPARE(joinParagraphLines(lines), expected);
}

void TextShapingTest::recognisesBarePageNumbers_data()
{
    QTest::addColumn<std::string>("line");
    QTest::addColumn<bool>("isNumber");

    // True rows cover bare digits, digits framed by dashes or en dashes, a page word, "n / total"
    // and roman numerals. The false rows guard against a year inside prose, a title, and a word
    // made only of roman-numeral letters.
    QTest::addRow("digits") << std::string("12") << true;
    QTest::addRow("dashed") << std::string("- 12 -") << true;
    QTest::addRow("en dashes") << std::string("\xE2\x80\x93 7 \xE2\x80\x93") << true;
    QTest::addRow("page word") << std::string("Page 3") << true;
    QTest::addRow("of total") << std::string("3 / 40") << true;
    QTest::addRow("roman") << std::string("xii") << true;
    QTest::addRow("a year in a sentence") << std::string("In 1914 war began.") << false;
    QTest::addRow("chapter title") << std::string("Chapter One") << false;
    QTest::addRow("a word of roman letters") << std::string("civil") << false;
}

void TextShapingTest::recognisesBarePageNumbers()
{
    QFETCH(std::string, line);
    QFETCH(bool, isNumber);
    QCOMPARE(isBarePageNumber(line), isNumber);
}

void TextShapingTest::cutsALongParagraphAtSentenceEnds()
{
    // One paragraph of 20,000 code points, a quarter of them two bytes long in UTF-8, so that
    // counting bytes instead of code points would cut in the wrong places.
    std::string paragraph;
    // The loop stops at the first sentence that brings the paragraph to 25,000 bytes. Each
    // sentence ends with its own index and a period, so any cut can be checked for landing at a
    // sentence end.
    for (int i = 0; paragraph.size() < 25'000; ++i)
        paragraph += (i ? " " : "") + std::string("\xC3\x9C" "ber \xC3\x84pfel und B\xC3\xA4ume ") + std::to_string(i) + ".";
    // The test holds every page except the last to between 1500 and 2500 characters, and expects
    // more than five pages from this paragraph.
    const std::vector<std::string> pages = paginate({paragraph}, 1500, 2500);
    QVERIFY(pages.size() > 5);
    std::string joined;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // QString's size counts UTF-16 units. These two-byte UTF-8 characters are each a single
        // unit, so this equals the code-point count.
        const std::size_t chars = QString::fromStdString(pages[i]).size();
        QVERIFY2(chars <= 2500 && (i + 1 == pages.size() || chars >= 1500), pages[i].c_str());
        QVERIFY2(pages[i].ends_with('.') || i + 1 == pages.size(), pages[i].c_str());
        // Rejoining the pages with single spaces must rebuild the paragraph exactly, so each cut
        // may only drop the one space between sentences.
        joined += (i ? " " : "") + pages[i];
    }
    QCOMPARE(joined, paragraph);
}

QTEST_APPLESS_MAIN(TextShapingTest)
#include "text_shaping_test.moc"
