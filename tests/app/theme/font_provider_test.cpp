// The bundled families under Chinese and Japanese text: the letters must come from a face that
// has them (no empty boxes), and of the family's own kind.
#include "theme/font_provider.h"

#include <QGlyphRun>
#include <QRawFont>
#include <QTest>
#include <QTextLayout>

using namespace tavro;
using namespace Qt::StringLiterals;

class FontProviderTest : public QObject {
    Q_OBJECT
private slots:
    // Registration runs once, before any row, so that every bundled family name can resolve.
    void initTestCase() { FontProvider::registerBundledFonts(); }
    void japaneseComesFromNotoCjkOfTheFamilysKind_data();
    void japaneseComesFromNotoCjkOfTheFamilysKind();
};

void FontProviderTest::japaneseComesFromNotoCjkOfTheFamilysKind_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("cjkFamily");
    QTest::addRow("Merriweather, serif") << u"Merriweather"_s << u"Noto Serif CJK JP"_s;
    QTest::addRow("Merriweather SemiBold, the current sentence's face") << u"Merriweather SemiBold"_s << u"Noto Serif CJK JP"_s;
    QTest::addRow("Lora, serif") << u"Lora"_s << u"Noto Serif CJK JP"_s;
    QTest::addRow("Poppins, sans") << u"Poppins"_s << u"Noto Sans CJK JP"_s;
}

void FontProviderTest::japaneseComesFromNotoCjkOfTheFamilysKind()
{
    QFETCH(QString, family);
    QFETCH(QString, cjkFamily);
    QVERIFY(FontProvider::isBundled(family));
    // The QFont is built from the family name that FontProvider::family returns for the row's
    // family.
    QFont font(FontProvider::family(family));
    font.setPixelSize(18);
    // One line of Japanese text, laid out at 18 px in the row's family.
    QTextLayout layout(u"吾輩は猫である。名前はまだ無い。"_s, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();

    const QList<QGlyphRun> runs = layout.glyphRuns();
    // A single glyph run means one raw font drew the whole line, and its family must be the row's
    // CJK family, compared without case.
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs.first().rawFont().familyName().toLower(), cjkFamily.toLower());
    // Glyph index 0 is the font's missing-glyph (notdef) glyph, so any zero means a character fell
    // back to a box.
    for (const quint32 glyph : runs.first().glyphIndexes())
        QVERIFY2(glyph != 0, "a letter drawn as the face's empty box");
}

QTEST_MAIN(FontProviderTest)
#include "font_provider_test.moc"
