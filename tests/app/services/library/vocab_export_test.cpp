/*
 * Tests vocabularyCsv, which turns a list of VocabEntry into CSV bytes, and writeVocabularyCsv,
 * which puts those bytes into a file. The output is parsed back with readCsv from the test support
 * code. The tests check the header row and that commas, quotes, line breaks, lone carriage
 * returns, non-Latin text and empty values survive a round trip. They also check that a field
 * starting with a formula sign is written with an apostrophe in front. The write test checks that
 * success leaves exactly the bytes vocabularyCsv gives and that failure leaves no file.
 */
#include "services/library/vocab_export.h"
#include "tests/support/csv_reader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tavro;
using namespace tavro::test;
using namespace Qt::StringLiterals;

namespace {

VocabEntry entry(const QString &word, const QString &meaning, const QString &context, const QString &createdAt)
{
    VocabEntry e;
    // The id is built from the word, so each entry gets its own.
    e.id = word + u"_de-DE_1"_s;
    e.word = word;
    e.meaning = meaning;
    e.context = context;
    e.bookLanguage = u"de-DE"_s;
    e.nativeLanguage = u"English"_s;
    e.sourceTitle = u"Der Hund von Baskerville"_s;
    e.createdAt = createdAt;
    return e;
}

// The first record of every export, in this column order.
const QStringList header{u"word"_s, u"meaning"_s, u"context"_s, u"book language"_s, u"own language"_s,
                         u"source"_s, u"saved at"_s};

} // namespace

class VocabExportTest : public QObject {
    Q_OBJECT
private slots:
    void fieldsReadBackExactly_data();
    void fieldsReadBackExactly();
    void formulaLikeFieldsAreDefused_data();
    void formulaLikeFieldsAreDefused();
    void writesTheWholeFileOrNothing();
};

void VocabExportTest::fieldsReadBackExactly_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("meaning");
    QTest::addColumn<QString>("context");
    QTest::addRow("plain") << u"Haus"_s << u"house"_s << u"Das Haus ist alt."_s;
    QTest::addRow("comma") << u"gehen"_s << u"to go, to walk"_s << u"Er geht, sie bleibt."_s;
    QTest::addRow("quotes") << u"sagen"_s << u"to say \"hello\""_s << u"\"Ja\", sagte er."_s;
    QTest::addRow("line breaks") << u"Zeile"_s << u"line\nrow"_s << u"Erste Zeile.\r\nZweite Zeile."_s;
    // Old Mac text pasted into a note: a CR alone still ends a record in most spreadsheet readers.
    QTest::addRow("lone carriage return") << u"Wagen"_s << u"car\rcarriage"_s << u"Der Wagen.\rEr fährt."_s;
    QTest::addRow("non-Latin") << u"日本語"_s << u"Японский язык"_s << u"كتاب جميل 📚"_s;
    QTest::addRow("empty fields") << u"leer"_s << QString() << QString();
}

void VocabExportTest::fieldsReadBackExactly()
{
    QFETCH(QString, word);
    QFETCH(QString, meaning);
    QFETCH(QString, context);
    const VocabEntry newer = entry(word, meaning, context, u"2025-03-02T10:00:00.000"_s);
    // It is passed after the newer entry, and the file keeps that order, so it is row 2.
    const VocabEntry older = entry(u"alt"_s, u"old"_s, u"Alt."_s, u"2025-03-01T10:00:00.000"_s);

    const QByteArray csv = vocabularyCsv({newer, older});
    const auto records = readCsv(QString::fromUtf8(csv));
    // When parsing fails, the raw CSV is printed with the message.
    QVERIFY2(records, csv.constData());
    // The header and two entries: line breaks inside fields must not start a new record.
    QCOMPARE(records->size(), 3);
    QCOMPARE(records->at(0), header);
    QCOMPARE(records->at(1), (QStringList{word, meaning, context, u"de-DE"_s, u"English"_s,
                                          u"Der Hund von Baskerville"_s, u"2025-03-02T10:00:00.000"_s}));
    QCOMPARE(records->at(2).first(), u"alt"_s);
}

void VocabExportTest::formulaLikeFieldsAreDefused_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("written");
    // Only a field whose first character is =, +, - or @ gets an apostrophe in front.
    QTest::addRow("equals") << u"=HYPERLINK(\"http://x\")"_s << u"'=HYPERLINK(\"http://x\")"_s;
    QTest::addRow("plus") << u"+49 30"_s << u"'+49 30"_s;
    QTest::addRow("minus") << u"-1+2"_s << u"'-1+2"_s;
    QTest::addRow("at") << u"@SUM(A1)"_s << u"'@SUM(A1)"_s;
    QTest::addRow("sign inside is kept") << u"E=mc²"_s << u"E=mc²"_s;
    // A field that already starts with an apostrophe is written as it is.
    QTest::addRow("apostrophe word unchanged") << u"'s"_s << u"'s"_s;
}

void VocabExportTest::formulaLikeFieldsAreDefused()
{
    QFETCH(QString, word);
    QFETCH(QString, written);
    // The same text goes into word, meaning and context, so all three columns are checked; the
    // empty createdAt plays no part here.
    const auto records = readCsv(QString::fromUtf8(vocabularyCsv({entry(word, word, word, {})})));
    QVERIFY(records);
    QCOMPARE(records->at(1).at(0), written);
    QCOMPARE(records->at(1).at(1), written);
    QCOMPARE(records->at(1).at(2), written);
}

void VocabExportTest::writesTheWholeFileOrNothing()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"tavro-vocabulary.csv"_s);
    const QList<VocabEntry> entries{entry(u"Haus"_s, u"house"_s, u"Das Haus."_s, u"2025-03-02T10:00:00.000"_s)};
    QVERIFY(writeVocabularyCsv(path, entries).ok());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file holds exactly the bytes vocabularyCsv gives for the same entries.
    QCOMPARE(file.readAll(), vocabularyCsv(entries));

    // The parent folders do not exist, so the file cannot be created.
    const auto failed = writeVocabularyCsv(dir.filePath(u"missing/folder/list.csv"_s), entries);
    QVERIFY(!failed.ok());
    QVERIFY(!failed.error().message.isEmpty());
    // The failed write leaves nothing behind in the folder, not even a partial or temporary file.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{u"tavro-vocabulary.csv"_s});
}

QTEST_GUILESS_MAIN(VocabExportTest)
#include "vocab_export_test.moc"
