/*
 * Checks that reading chosen fields straight from an encoded map gives what full decoding gives.
 * Each row of the first test puts a value of one kind before the wanted field and again after it,
 * so codec::encodedValueLength must jump it exactly. Input cut short must fail at every length.
 * codec::selectMapFields on a decoded map must match codec::decodeMapFields on its bytes. The last
 * test writes a frame with codec::appendFrame and keeps the MapOutline that codec::scanFrames
 * notes for it; it then reads fields through that outline from bytes in which everything but the
 * long entries is overwritten.
 */
#include "store/store_codec.h"
#include "store/store_fields.h"
#include "tests/app/store/store_test_util.h"

#include <QTest>

using namespace tavro;
using namespace storetest;
using namespace Qt::StringLiterals;

namespace {

QByteArray encoded(const Value &value)
{
    return codec::encodeValue(value);
}

// A map of three entries written by hand, so that the value before the wanted field can be of
// any kind, including those the program never writes.
QByteArray mapAround(const QByteArray &skipped)
{
    // The skipped value comes twice: once before "wanted" and once as the very last value. A wrong
    // length then either hides the wanted field or runs past the end of the bytes.
    return QByteArray("\x0B") + le32(3) + encoded(u"before"_s) + skipped + encoded(u"wanted"_s) + encoded(u"found"_s)
        + encoded(u"after"_s) + skipped;
}

} // namespace

class StoreFieldsTest : public QObject {
    Q_OBJECT
private slots:
    void fieldAfterAValueOfEveryKindIsFound_data();
    void fieldAfterAValueOfEveryKindIsFound();
    void cutShortMapFailsInsteadOfReadingPastIt();
    void decodedMapIsCutDownAlike();
    void longEntriesNotedAtOpenAreJumpedOver_data();
    void longEntriesNotedAtOpenAreJumpedOver();
};

void StoreFieldsTest::fieldAfterAValueOfEveryKindIsFound_data()
{
    QTest::addColumn<QByteArray>("skipped");
    QTest::addRow("null") << encoded(Value());
    QTest::addRow("integer") << encoded(qint64(4278225807));
    QTest::addRow("real") << encoded(0.5);
    QTest::addRow("boolean") << encoded(true);
    QTest::addRow("text beyond ASCII") << encoded(u"Grüße, 世界 😀"_s);
    QTest::addRow("bytes") << encoded(QByteArray("\0\xff\x01", 3));
    QTest::addRow("date") << encoded(QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC));
    QTest::addRow("big integer") << encoded(BigInteger{u"-1234567890123456789012"_s});
    QTest::addRow("page texts") << encoded(QStringList{u"page one"_s, QString(), u"Seite drei"_s});
    QTest::addRow("mixed list") << encoded(ValueList{u"a"_s, 2, nullptr, 2.5, true});
    // The nested map has its own "wanted" key, and only the top-level one may be returned.
    QTest::addRow("nested map") << encoded(ValueMap{{u"wanted"_s, u"not this one"_s}, {u"b"_s, ValueList{1}}});
    // These rows are built from raw bytes with le32 and le64 counts instead of through
    // codec::encodeValue.
    QTest::addRow("list of integers") << QByteArray("\x06" + le32(2) + le64(1) + le64(2));
    QTest::addRow("list of truth values") << QByteArray("\x08" + le32(3) + QByteArray("\x01\x00\x01", 3));
    QTest::addRow("list of record references")
        << QByteArray("\x0C" + le32(2) + "\x05" + "books" + textKey("b1") + QByteArray("\x00", 1) + le32(9));
    QTest::addRow("local date") << QByteArray("\x10" + le64(86400000));
}

void StoreFieldsTest::fieldAfterAValueOfEveryKindIsFound()
{
    QFETCH(QByteArray, skipped);
    // The measured length must be the whole encoding of the value, no more and no less. A
    // std::nullopt or a different size fails here, before the map is searched.
    QCOMPARE(codec::encodedValueLength(skipped), std::optional<qsizetype>(skipped.size()));

    const QByteArray map = mapAround(skipped);
    // "absent" is not in the map, so it is simply left out of the result; it does not fail the
    // read.
    const auto fields = codec::decodeMapFields(map, {u"wanted"_s, u"absent"_s});
    QVERIFY(fields.ok());
    QCOMPARE(*fields, Value(ValueMap{{u"wanted"_s, u"found"_s}}));
    // Whole decoding agrees on what the wanted field holds.
    QCOMPARE(codec::decodeValue(map)->asMap()->value(u"wanted"_s), Value(u"found"_s));
}

void StoreFieldsTest::cutShortMapFailsInsteadOfReadingPastIt()
{
    const QByteArray map = mapAround(encoded(QStringList{u"a long page"_s}));
    // Every length from 1 up to one byte short of the whole is tried, so each tag, count and the
    // long page list is cut at every point.
    for (qsizetype length = 1; length < map.size(); ++length) {
        const QByteArrayView cut(map.constData(), length);
        QVERIFY2(!codec::decodeMapFields(cut, {u"after"_s}).ok(), qPrintable(QString::number(length)));
        QVERIFY(!codec::encodedValueLength(cut));
    }
}

void StoreFieldsTest::decodedMapIsCutDownAlike()
{
    const Value map = ValueMap{{u"id"_s, u"b1"_s}, {u"pageTexts"_s, QStringList{u"p"_s}}, {u"title"_s, u"T"_s}};
    const QStringList keys{u"title"_s, u"id"_s};
    // selectMapFields works on a Value that is already decoded and decodeMapFields on its
    // encoding; with the same keys both must give the same map.
    QCOMPARE(codec::selectMapFields(map, keys), *codec::decodeMapFields(encoded(map), keys));
    QCOMPARE(codec::selectMapFields(map, keys), Value(ValueMap{{u"id"_s, u"b1"_s}, {u"title"_s, u"T"_s}}));
    // A value that is not a map comes back unchanged, not as an empty map.
    QCOMPARE(codec::selectMapFields(Value(7), keys), Value(7));
}

void StoreFieldsTest::longEntriesNotedAtOpenAreJumpedOver_data()
{
    const QString page = QString(700, u'ü'); // 1,400 bytes: each page is long on its own
    ValueMap manyShort;
    // 300 short entries plus two more are too many for the outline to keep a copy of the short
    // ones, which the row below expects.
    for (int i = 0; i < 300; ++i)
        manyShort.insert(u"short %1"_s.arg(i), i);
    manyShort.insert(u"pageTexts"_s, QStringList{page});
    manyShort.insert(u"title"_s, u"T"_s);
    QTest::addColumn<Value>("map");
    QTest::addColumn<int>("longEntries");
    QTest::addColumn<bool>("copied");
    // Here pageTexts, text (two pages, 2,800 bytes) and cover (5,000 bytes) are long while id and
    // title are short, so three long entries are noted.
    QTest::addRow("book: page texts and text between the fields")
        << Value(ValueMap{{u"id"_s, u"b1"_s}, {u"pageTexts"_s, QStringList(40, page)}, {u"text"_s, page + page},
                          {u"title"_s, u"Die Verwandlung"_s}, {u"cover"_s, QByteArray(5000, 'x')}})
        << 3 << true;
    QTest::addRow("long entry first and last") << Value(ValueMap{{u"pageTexts"_s, QStringList{page}},
                                                                 {u"title"_s, u"T"_s}, {u"id"_s, page}})
                                               << 2 << true;
    QTest::addRow("a long nested map counts once, as one entry")
        << Value(ValueMap{{u"nested"_s, ValueMap{{u"a"_s, page}, {u"b"_s, page}}}, {u"title"_s, u"T"_s}}) << 1 << true;
    QTest::addRow("too many short entries to copy: long ones jumped over") << Value(manyShort) << 1 << false;
    QTest::addRow("short entries only") << Value(ValueMap{{u"id"_s, u"b1"_s}, {u"title"_s, u"T"_s}}) << 0 << false;
    // A list has no entries to outline, so nothing is noted and nothing is copied.
    QTest::addRow("not a map") << Value(QStringList(3, page)) << 0 << false;
}

// What checking a frame notes must lead exactly to the entries' values: one byte off and the
// fields after a long value are misread. With a copy of the short entries, the fields come from
// the copy and not from the stored bytes, which are scrambled here to show it.
void StoreFieldsTest::longEntriesNotedAtOpenAreJumpedOver()
{
    QFETCH(Value, map);
    QFETCH(int, longEntries);
    QFETCH(bool, copied);
    QByteArray file;
    codec::appendFrame(file, StoreKey(u"b1"_s), &map);
    codec::MapOutline outline;
    QByteArray stored;
    // The callback keeps the outline and the value bytes of the single frame written. The scan
    // must reach the normal end of the data.
    const auto end = codec::scanFrames(file, [&](codec::Frame &&frame) {
        outline = frame.outline;
        stored = frame.encodedValue.toByteArray();
    }, false);
    QCOMPARE(end.kind, codec::ScanEnd::End);
    QCOMPARE(int(outline.longEntries.size()), longEntries);
    QCOMPARE(!outline.shortCopy.isEmpty(), copied);
    if (copied) {
        // Every byte is set to 0xEE except the ranges of the long entries, which are copied back.
        // The short fields can then be read correctly only from outline.shortCopy.
        QByteArray scrambled(stored.size(), '\xEE');
        for (const auto &entry : outline.longEntries)
            scrambled.replace(entry.offset, entry.length, stored.mid(entry.offset, entry.length));
        stored = scrambled;
    }
    const QStringList keys{u"title"_s, u"id"_s, u"pageTexts"_s};
    // Read through the outline, the fields must equal what selectMapFields takes from the original
    // map, whether the bytes were scrambled or not.
    const auto fields = codec::decodeMapFields(stored, keys, outline);
    QVERIFY(fields.ok());
    QCOMPARE(*fields, codec::selectMapFields(map, keys));
}

QTEST_GUILESS_MAIN(StoreFieldsTest)
#include "store_fields_test.moc"
