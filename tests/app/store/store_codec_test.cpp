/*
 * Checks the store's binary codec: the CRC-32 it uses, the exact bytes of two example frames, and
 * values encoded and decoded back. Each encoded value starts with a one-byte tag for its kind,
 * checked row by row. Hand-built byte strings also cover tags the encoder never writes, reference
 * lists that must share maps, inputs that must be refused, and the length limit on keys.
 */
#include "store/store_codec.h"
#include "tests/app/store/store_test_util.h"

#include <QRandomGenerator>
#include <QTest>

#include <set>

using namespace tavro;
using namespace storetest;
using namespace Qt::StringLiterals;

class StoreCodecTest : public QObject {
    Q_OBJECT
private slots:
    void checksumIsIsoHdlc();
    void exampleFramesMatchByteForByte();
    void valuesRoundTripWithTheirKind_data();
    void valuesRoundTripWithTheirKind();
    void tagsNeverWrittenAreRead_data();
    void tagsNeverWrittenAreRead();
    void repeatedReferencesShareOneMap();
    void undecodableValuesAreRefused_data();
    void undecodableValuesAreRefused();
    void keysTooLongForTheEncodingAreRefused_data();
    void keysTooLongForTheEncodingAreRefused();
};

void StoreCodecTest::checksumIsIsoHdlc()
{
    // 0xCBF43926 is the CRC-32/ISO-HDLC check value for the digits 1 to 9, and the empty input
    // gives 0.
    QCOMPARE(codec::crc32("123456789"), 0xCBF43926u);
    QCOMPARE(codec::crc32(""), 0u);
    // Long enough for the eight-byte loop and an odd tail.
    QCOMPARE(codec::crc32("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
    // The folding path (64 bytes and more) against the plain table, at every length and alignment
    // of interest.
    QRandomGenerator random(7);
    QByteArray data(70000, Qt::Uninitialized);
    for (char &c : data)
        c = char(random.bounded(256));
    // The lengths lie on either side of 64 and 128 and include long and odd sizes. The largest,
    // 69990 at offset 8, ends at byte 69998, inside the 70000 bytes.
    for (qsizetype length : {63, 64, 65, 79, 80, 127, 128, 129, 200, 1000, 4097, 69990}) {
        for (qsizetype offset : {0, 1, 3, 8}) {
            const QByteArrayView slice(data.constData() + offset, length);
            QCOMPARE(codec::crc32(slice), codec::crc32Reference(slice));
        }
    }
}

void StoreCodecTest::exampleFramesMatchByteForByte()
{
    // Adjacent literals join into one hex string, and fromHex skips the space inside it. Comparing
    // the toHex(' ') forms shows any differing byte readably when the test fails.
    const QByteArray put = QByteArray::fromHex("1B000000" "0108666F6E7453697A65" "0200000000000032 40" "36686B65");
    const QByteArray del = QByteArray::fromHex("12000000" "0108666F6E7453697A65" "7DA11D21");
    QCOMPARE(frame(u"fontSize"_s, 18.0).toHex(' '), put.toHex(' '));
    QCOMPARE(deletion(u"fontSize"_s).toHex(' '), del.toHex(' '));
}

void StoreCodecTest::valuesRoundTripWithTheirKind_data()
{
    QTest::addColumn<Value>("value");
    // The tag is the first byte of the encoding and names the value's kind.
    QTest::addColumn<int>("tag");
    const ValueMap nested{{u"z"_s, 1}, {u"a"_s, ValueMap{{u"y"_s, u"inner"_s}, {u"b"_s, ValueList{1, u"x"_s}}}},
                          {u"m"_s, nullptr}};
    QTest::addRow("null") << Value() << 0;
    // 4278225807 is beyond 32 bits yet keeps the integer tag 1, and 18.0 below keeps the real tag
    // 2 although it is whole.
    QTest::addRow("colour integer stays integer") << Value(qint64(4278225807)) << 1;
    QTest::addRow("negative integer") << Value(qint64(-9007199254740992)) << 1;
    QTest::addRow("whole real stays real") << Value(18.0) << 2;
    QTest::addRow("fractional real") << Value(0.1) << 2;
    QTest::addRow("true") << Value(true) << 3;
    QTest::addRow("false") << Value(false) << 3;
    QTest::addRow("text beyond ASCII") << Value(u"Grüße, 世界 😀"_s) << 4;
    QTest::addRow("empty text") << Value(QString()) << 4;
    QTest::addRow("bytes") << Value(QByteArray("\0\xff\x01", 3)) << 5;
    QTest::addRow("UTC date") << Value(QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC)) << 18;
    QTest::addRow("local date") << Value(QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::LocalTime)) << 18;
    QTest::addRow("big integer") << Value(BigInteger{u"-123456789012345678901234567890"_s}) << 17;
    // A QStringList gets tag 9 while a ValueList holding only texts keeps tag 10, so the kind of
    // container, not its contents, chooses the tag.
    QTest::addRow("list of texts") << Value(QStringList{u"page one"_s, QString(), u"page three"_s}) << 9;
    QTest::addRow("empty list of texts") << Value(QStringList{}) << 9;
    QTest::addRow("texts in a mixed list stay mixed") << Value(ValueList{u"a"_s, u"b"_s}) << 10;
    QTest::addRow("mixed list with null") << Value(ValueList{u"a"_s, 2, nullptr, 2.5, true}) << 10;
    QTest::addRow("nested map keeps entry order") << Value(nested) << 11;
    QTest::addRow("map with a non-text key") << Value([] { ValueMap m; m.insert(Value(7), u"seven"_s); return m; }()) << 11;
}

void StoreCodecTest::valuesRoundTripWithTheirKind()
{
    QFETCH(Value, value);
    QFETCH(int, tag);
    const QByteArray encoded = codec::encodeValue(value);
    QCOMPARE(int(quint8(encoded[0])), tag);
    const auto decoded = codec::decodeValue(encoded);
    QVERIFY2(decoded.ok(), qPrintable(decoded.ok() ? QString() : decoded.error().message));
    QCOMPARE(*decoded, value);
    if (const ValueMap *map = decoded->asMap()) {
        // entries() is compared as well, so nested maps come back with their entries in the order
        // written (z, a, m), not only with the same content.
        QCOMPARE(map->entries(), value.asMap()->entries());
    }
    // QDateTime equality compares only the instant, so UTC and local dates would match without
    // this check of the time spec.
    if (const auto dt = decoded->asDateTime())
        QCOMPARE(dt->timeSpec(), value.asDateTime()->timeSpec());
}

void StoreCodecTest::tagsNeverWrittenAreRead_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Value>("expected");
    // These tags decode although the encoder never writes them: tag 1 over a real's bytes reads
    // -2.9 as -2.
    QTest::addRow("integer read by truncation toward zero") << QByteArray("\x01" + le64(-2.9)) << Value(-2);
    // Any non-zero byte decodes as true, such as 2 here and 7 in the list of truth values below.
    QTest::addRow("any non-zero byte is true") << QByteArray("\x03\x02", 2) << Value(true);
    QTest::addRow("list of integers")
        << QByteArray("\x06" + le32(2) + le64(1) + le64(4278225807.0)) << Value(ValueList{1, qint64(4278225807)});
    QTest::addRow("list of reals") << QByteArray("\x07" + le32(2) + le64(18) + le64(0.5)) << Value(ValueList{18.0, 0.5});
    QTest::addRow("list of truth values") << QByteArray("\x08" + le32(3) + QByteArray("\x01\x00\x07", 3))
                                          << Value(ValueList{true, false, true});
    // Each record reference decodes to a map of store and key, with the key as text or integer as
    // written.
    QTest::addRow("list of record references")
        << QByteArray("\x0C" + le32(2) + "\x05" + "books" + textKey("b1") + QByteArray("\x00", 1) + le32(9))
        << Value(ValueList{ValueMap{{u"store"_s, u"books"_s}, {u"key"_s, u"b1"_s}},
                           ValueMap{{u"store"_s, u"books"_s}, {u"key"_s, 9}}});
    QTest::addRow("local date") << QByteArray("\x10" + le64(86400000))
                                << Value(QDateTime::fromMSecsSinceEpoch(86400000, Qt::LocalTime));
    QTest::addRow("big integer") << QByteArray("\x11\x04-123") << Value(BigInteger{u"-123"_s});
    QTest::addRow("UTC date") << QByteArray("\x12" + le64(1000) + "\x01")
                              << Value(QDateTime::fromMSecsSinceEpoch(1000, Qt::UTC));
}

void StoreCodecTest::tagsNeverWrittenAreRead()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Value, expected);
    const auto decoded = codec::decodeValue(bytes);
    QVERIFY2(decoded.ok(), qPrintable(decoded.ok() ? QString() : decoded.error().message));
    QCOMPARE(*decoded, expected);
}

// A reference takes two bytes in the file at least; a map per element would make a list of
// millions of them take a hundred times its size in memory.
void StoreCodecTest::repeatedReferencesShareOneMap()
{
    const QList<QByteArray> keys{textKey(""), textKey("b1"), QByteArray("\x00", 1) + le32(9)};
    const int n = 3000;
    QByteArray bytes = "\x0C" + le32(n) + "\x05" + "books";
    for (int i = 0; i < n; ++i)
        bytes += keys[(i * 7 / 3) % 3]; // the keys in turn, but not in a plain cycle
    const auto decoded = codec::decodeValue(bytes);
    QVERIFY(decoded.ok());
    const ValueList *list = decoded->asList();
    QVERIFY(list && list->size() == n);
    std::set<const ValueMap *> maps;
    for (const Value &reference : *list)
        maps.insert(reference.asMap());
    // 3000 references over three distinct keys must point at just three maps, one per key.
    QCOMPARE(maps.size(), size_t(keys.size()));
    QCOMPARE(list->mid(0, 3), (ValueList{ValueMap{{u"store"_s, u"books"_s}, {u"key"_s, u""_s}},
                                         ValueMap{{u"store"_s, u"books"_s}, {u"key"_s, 9}},
                                         ValueMap{{u"store"_s, u"books"_s}, {u"key"_s, u"b1"_s}}}));
}

void StoreCodecTest::undecodableValuesAreRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addRow("unassigned tag 13") << QByteArray("\x0D");
    QTest::addRow("unassigned tag 19") << QByteArray("\x13");
    // The text claims 10 bytes but only 3 follow.
    QTest::addRow("text longer than the bytes left") << QByteArray("\x04" + le32(10) + "abc");
    QTest::addRow("malformed UTF-8") << QByteArray("\x04" + le32(2) + "\xC3\x28");
    QTest::addRow("UTF-8 of a surrogate") << QByteArray("\x04" + le32(3) + "\xED\xA0\x80");
    QTest::addRow("overlong UTF-8") << QByteArray("\x04" + le32(2) + "\xC0\xAF");
    // The invalid byte follows 70 plain ASCII bytes, so checking must not stop after an ASCII run.
    QTest::addRow("malformed UTF-8 after a long ASCII run")
        << QByteArray("\x04" + le32(71) + QByteArray(70, 'a') + "\xFF");
    QTest::addRow("UTF-8 sequence cut at the end") << QByteArray("\x04" + le32(2) + "a\xE2");
    QTest::addRow("real cut short") << QByteArray("\x02\x00\x00", 3);
    // A count of a million with no elements after it must be refused from the bytes present.
    QTest::addRow("list count past the end") << QByteArray("\x09" + le32(1000000));
    QTest::addRow("big integer with letters") << QByteArray("\x11\x03" "12a");
}

void StoreCodecTest::undecodableValuesAreRefused()
{
    QFETCH(QByteArray, bytes);
    const auto decoded = codec::decodeValue(bytes);
    QVERIFY(!decoded.ok());
    QVERIFY(!decoded.error().message.isEmpty());
}

void StoreCodecTest::keysTooLongForTheEncodingAreRefused_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("accepted");
    // é takes two UTF-8 bytes. 127 of them plus a make 255 bytes and are accepted, and 128 of them
    // make 256 and are refused, so keys are limited to 255 UTF-8 bytes.
    QTest::addRow("255 UTF-8 bytes") << QString(u"é"_s.repeated(127) + u"a"_s) << true;
    QTest::addRow("256 UTF-8 bytes") << u"é"_s.repeated(128) << false;
    // A lone surrogate has no UTF-8 form and is refused; the empty key is accepted.
    QTest::addRow("lone surrogate") << QString(QChar(0xD800)) << false;
    QTest::addRow("empty") << QString() << true;
}

void StoreCodecTest::keysTooLongForTheEncodingAreRefused()
{
    QFETCH(QString, key);
    QFETCH(bool, accepted);
    QCOMPARE(codec::checkKey(key).ok(), accepted);
}

QTEST_GUILESS_MAIN(StoreCodecTest)
#include "store_codec_test.moc"
