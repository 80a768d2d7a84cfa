/*
 * Tests how LibraryEntry reads from and writes to a ValueMap. fromMap fills absent fields with
 * defaults, turns page text elements into text and fails on each tested field of the wrong kind,
 * while toMap writes a fixed set of keys in a fixed order that fromMap reads back to an equal
 * entry. The last case checks the text form of isoTimestamp.
 */
#include "models/library_entry.h"
#include "models/timestamp.h"

#include <QTest>

using namespace tavro;
using namespace Qt::StringLiterals;

class LibraryEntryTest : public QObject {
    Q_OBJECT
private slots:
    void absentFieldsTakeTheirDefaults();
    void pageTextElementsAreTakenInTextForm();
    void fieldsOfAnotherKindFailTheRead_data();
    void fieldsOfAnotherKindFailTheRead();
    void toMapWritesTwelveKeysAndReadsBack();
    void timestampsSortAsText();
};

void LibraryEntryTest::absentFieldsTakeTheirDefaults()
{
    // Only the id is given, so every other field shows its default.
    const auto entry = LibraryEntry::fromMap(ValueMap{{u"id"_s, u"b1"_s}});
    QVERIFY(entry.ok());
    QCOMPARE(entry->title, u"Untitled"_s);
    QCOMPARE(entry->fileType, u"pdf"_s);
    QCOMPARE(entry->coverColor, qint64(0xFF008B8F));
    QCOMPARE(entry->pages, 0);
    QVERIFY(entry->pageTexts.isEmpty());
    QVERIFY(!entry->author);
    QVERIFY(!entry->coverImageBase64);
    // Books stored before languages were kept read without one.
    QVERIFY(!entry->language);
}

void LibraryEntryTest::pageTextElementsAreTakenInTextForm()
{
    // Numbers in pageTexts become their text: 1 gives "1", 2.5 gives "2.5".
    const ValueMap map{{u"id"_s, u"b1"_s}, {u"pageTexts"_s, ValueList{1, 2.5, u"three"_s}}};
    const auto entry = LibraryEntry::fromMap(map);
    QVERIFY(entry.ok());
    QCOMPARE(entry->pageTexts, (QStringList{u"1"_s, u"2.5"_s, u"three"_s}));
}

void LibraryEntryTest::fieldsOfAnotherKindFailTheRead_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<Value>("value");
    QTest::addRow("id as integer") << u"id"_s << Value(7);
    QTest::addRow("title as integer") << u"title"_s << Value(7);
    // A whole real such as 12.0 still fails where an integer is read.
    QTest::addRow("pages as real") << u"pages"_s << Value(12.0);
    QTest::addRow("coverColor as text") << u"coverColor"_s << Value(u"teal"_s);
    QTest::addRow("pageTexts as text") << u"pageTexts"_s << Value(u"page"_s);
    QTest::addRow("author as boolean") << u"author"_s << Value(true);
    QTest::addRow("language as integer") << u"language"_s << Value(7);
}

void LibraryEntryTest::fieldsOfAnotherKindFailTheRead()
{
    QFETCH(QString, field);
    QFETCH(Value, value);
    // The map starts from the id alone, which reads ok in absentFieldsTakeTheirDefaults, so the
    // row's field is what fails the read.
    ValueMap map{{u"id"_s, u"b1"_s}};
    map.insert(field, value);
    QVERIFY(!LibraryEntry::fromMap(map).ok());
}

void LibraryEntryTest::toMapWritesTwelveKeysAndReadsBack()
{
    LibraryEntry entry;
    entry.id = u"b1"_s;
    entry.title = u"Märchen"_s;
    entry.pages = 3;
    entry.pageTexts = {u"eins"_s, u"zwei"_s};
    entry.author = u"Grimm"_s;
    entry.language = u"de-DE"_s;
    const ValueMap map = entry.toMap();
    QStringList keys;
    for (const auto &[key, value] : map)
        keys.append(*key.asText());
    // Fields never set, such as fileName and importedAt, are written too, and the keys come out in
    // this order.
    QCOMPARE(keys, (QStringList{u"id"_s, u"title"_s, u"fileName"_s, u"fileType"_s, u"pages"_s, u"importedAt"_s,
                                u"pageTexts"_s, u"text"_s, u"coverColor"_s, u"author"_s, u"coverImageBase64"_s,
                                u"language"_s}));
    // An absent optional is written as a null value, not left out.
    QVERIFY(map.value(u"coverImageBase64"_s).isNull());
    QCOMPARE(map.value(u"pageTexts"_s).kind(), Value::Kind::TextList);
    // The written map reads back to an entry equal to the one written.
    QCOMPARE(LibraryEntry::fromMap(map).value(), entry);
}

void LibraryEntryTest::timestampsSortAsText()
{
    const QDateTime t(QDate(2026, 3, 4), QTime(5, 6, 7, 8));
    // Zero-padded fields, three-digit milliseconds and no zone suffix make text order match time
    // order, as one millisecond later shows.
    QCOMPARE(isoTimestamp(t), u"2026-03-04T05:06:07.008"_s);
    QVERIFY(isoTimestamp(t.addMSecs(1)) > isoTimestamp(t));
}

QTEST_GUILESS_MAIN(LibraryEntryTest)
#include "library_entry_test.moc"
