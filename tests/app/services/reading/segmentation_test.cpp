#include "services/reading/reading_service.h"

#include <QTest>

using namespace tavro;
using namespace Qt::StringLiterals;

class SegmentationTest : public QObject {
    Q_OBJECT
private slots:
    void splitIntoSentences_data();
    void splitIntoSentences();
    void splitsAtEveryJavaScriptWhiteSpace_data();
    void splitsAtEveryJavaScriptWhiteSpace();
    void splitsBeforeEveryCapitalOfTheClass();
    void splitPageText_data();
    void splitPageText();
};

void SegmentationTest::splitIntoSentences_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("sentences");

    QTest::addRow("short pieces around a long one are dropped")
        << u"Hello. How are you today? I am fine."_s << QStringList{u"How are you today?"_s};
    QTest::addRow("no piece long enough: the whole text is the sentence")
        << u"Hello world. This is fine."_s << QStringList{u"Hello world. This is fine."_s};
    QTest::addRow("15 units dropped, 16 kept")
        << u"It is late now. The door opened."_s << QStringList{u"The door opened."_s};
    QTest::addRow("lower-case letter after the stop")
        << u"It was late. the door opened."_s << QStringList{u"It was late. the door opened."_s};
    QTest::addRow("accented capital after the stop")
        << u"Il était tard dans la nuit. Élise entra dans la pièce."_s
        << QStringList{u"Il était tard dans la nuit."_s, u"Élise entra dans la pièce."_s};
    QTest::addRow("exclamation, question mark and guillemet end sentences")
        << u"Er rief laut: «Komm sofort her!» Sie rannte los. Wohin wollte sie nur? Niemand wusste es!"_s
        << QStringList{u"Er rief laut: «Komm sofort her!»"_s, u"Wohin wollte sie nur?"_s, u"Niemand wusste es!"_s};
    QTest::addRow("ellipsis, colon, quotation marks: no split")
        << u"He waited a while… Then he spoke: Nothing came. “Go away” Said she."_s
        << QStringList{u"He waited a while… Then he spoke: Nothing came. “Go away” Said she."_s};
    QTest::addRow("Cyrillic is not split")
        << u"Было уже очень поздно. Дверь медленно открылась."_s
        << QStringList{u"Было уже очень поздно. Дверь медленно открылась."_s};
    QTest::addRow("Chinese is not split")
        << u"天色已经很晚了。门慢慢地打开了，他走了进来。"_s
        << QStringList{u"天色已经很晚了。门慢慢地打开了，他走了进来。"_s};
    QTest::addRow("Japanese is not split")
        << u"もう遅い時間でした。ドアがゆっくりと開きました。"_s
        << QStringList{u"もう遅い時間でした。ドアがゆっくりと開きました。"_s};
    QTest::addRow("Arabic is not split")
        << u"كان الوقت متأخرا جدا. انفتح الباب ببطء شديد."_s
        << QStringList{u"كان الوقت متأخرا جدا. انفتح الباب ببطء شديد."_s};
    QTest::addRow("single line feed splits where the rule matches")
        << u"It was a dark night.\nThe rain fell hard."_s
        << QStringList{u"It was a dark night."_s, u"The rain fell hard."_s};
    QTest::addRow("single line feed elsewhere stays in the sentence")
        << u"It was a dark night and\nthe rain fell hard."_s
        << QStringList{u"It was a dark night and\nthe rain fell hard."_s};
    QTest::addRow("a mixed run of white space is dropped whole")
        << u"It was a dark night. \n\t\u00A0 The rain fell hard."_s
        << QStringList{u"It was a dark night."_s, u"The rain fell hard."_s};
    QTest::addRow("trims BOM, no-break, ideographic space and NEL")
        << u"\uFEFF\u00A0\u0085A sentence long enough.\u3000\u0085"_s << QStringList{u"A sentence long enough."_s};
    QTest::addRow("short text alone is kept") << u"  Hi.  "_s << QStringList{u"Hi."_s};
    QTest::addRow("empty text") << QString() << QStringList{};
    QTest::addRow("white space only") << u" \u2028\uFEFF\u0085\t"_s << QStringList{};
}

void SegmentationTest::splitIntoSentences()
{
    QFETCH(QString, text);
    QFETCH(QStringList, sentences);
    QCOMPARE(ReadingService::splitIntoSentences(text), sentences);
}

void SegmentationTest::splitsAtEveryJavaScriptWhiteSpace_data()
{
    QTest::addColumn<char16_t>("space");
    QTest::addColumn<bool>("splits");
    const char16_t splitting[] = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0xA0, 0x1680, 0x2000, 0x2001,
                                  0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009,
                                  0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000, 0xFEFF};
    for (char16_t c : splitting)
        QTest::addRow("U+%04X splits", unsigned(c)) << c << true;
    // Unicode white space outside JavaScript's \s, an old space, and invisible non-spaces.
    const char16_t keeping[] = {0x85, 0x180E, 0x200B, 0x2060, 0x00AD};
    for (char16_t c : keeping)
        QTest::addRow("U+%04X does not split", unsigned(c)) << c << false;
}

void SegmentationTest::splitsAtEveryJavaScriptWhiteSpace()
{
    QFETCH(char16_t, space);
    QFETCH(bool, splits);
    const QString first = u"The first sentence."_s;
    const QString second = u"The second sentence."_s;
    const QString text = first + QChar(space) + second;
    const QStringList expected = splits ? QStringList{first, second} : QStringList{text};
    QCOMPARE(ReadingService::splitIntoSentences(text), expected);
}

void SegmentationTest::splitsBeforeEveryCapitalOfTheClass()
{
    const QString capitals = u"ABCDEFGHIJKLMNOPQRSTUVWXYZÄÖÜÀÂÉÈÊÎÏÔÙÛÇ"_s;
    for (QChar capital : capitals) {
        const QString text = u"The first sentence. "_s + capital + u"nd the second one."_s;
        QCOMPARE(ReadingService::splitIntoSentences(text).size(), 2);
    }
    for (QChar other : u"ÑØŚÁÓÍäéçσΣДא1\"(«"_s) {
        const QString text = u"The first sentence. "_s + other + u"nd the second one."_s;
        QCOMPARE(ReadingService::splitIntoSentences(text), QStringList{text});
    }
}

void SegmentationTest::splitPageText_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("sentences");
    QTest::addColumn<QList<int>>("paragraphStarts");

    const QString a = u"The first paragraph."_s;
    const QString b = u"Here is the second."_s;
    const QString c = u"And a third sentence."_s;
    QTest::addRow("two line feeds part paragraphs") << a + u"\n\n"_s + b << QStringList{a, b} << QList<int>{0, 1};
    QTest::addRow("longer runs of line feeds are one break")
        << a + u"\n\n\n\n"_s + b << QStringList{a, b} << QList<int>{0, 1};
    QTest::addRow("CR LF CR LF is no break") << a + u"\r\n\r\n"_s + b << QStringList{a, b} << QList<int>{0};
    QTest::addRow("a space between line feeds is no break")
        << a + u"\n \n"_s + b << QStringList{a, b} << QList<int>{0};
    QTest::addRow("white-space paragraph starts nothing")
        << a + u"\n\n \t\u00A0\n\n"_s + b << QStringList{a, b} << QList<int>{0, 1};
    QTest::addRow("paragraph starts count sentences")
        << a + u" "_s + b + u"\n\n"_s + c << QStringList{a, b, c} << QList<int>{0, 2};
    QTest::addRow("short paragraph is kept whole")
        << u"Hi.\n\n"_s + a << QStringList{u"Hi."_s, a} << QList<int>{0, 1};
    QTest::addRow("leading and trailing breaks") << u"\n\n"_s + a + u"\n\n"_s << QStringList{a} << QList<int>{0};
    QTest::addRow("empty page") << QString() << QStringList{} << QList<int>{0};
    QTest::addRow("white-space page") << u" \n\n\t\u3000\n\n\uFEFF"_s << QStringList{} << QList<int>{0};
}

void SegmentationTest::splitPageText()
{
    QFETCH(QString, page);
    QFETCH(QStringList, sentences);
    QFETCH(QList<int>, paragraphStarts);
    const PageSplit split = ReadingService::splitPageText(page);
    QCOMPARE(split.sentences, sentences);
    QCOMPARE(split.paragraphStarts, paragraphStarts);
}

QTEST_GUILESS_MAIN(SegmentationTest)
#include "segmentation_test.moc"
