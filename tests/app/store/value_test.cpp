/*
 * Checks ValueMap and Value through their public interface. The tests expect the map to keep
 * insertion order, to replace a value at its old position, and to tell keys apart by kind, at
 * sizes on both sides of small and large. They also expect typed reads to fall back to the
 * caller's default when a field is absent, null or of another kind. Integers, reals, string lists
 * and value lists must stay unequal across kinds. Each data function feeds its rows to the test of
 * the same name through QFETCH.
 */
#include "store/value.h"

#include <QTest>

#include <limits>

using namespace tavro;
using namespace Qt::StringLiterals;

class ValueTest : public QObject {
    Q_OBJECT
private slots:
    void mapKeepsInsertionOrderAndReplacesInPlace_data();
    void mapKeepsInsertionOrderAndReplacesInPlace();
    void mapKeysOfDifferentKindsStayApart_data();
    void mapKeysOfDifferentKindsStayApart();
    void typedReadsApplyDefaultsOnWrongKind_data();
    void typedReadsApplyDefaultsOnWrongKind();
    void integerAndRealStayDistinct();
};

void ValueTest::mapKeepsInsertionOrderAndReplacesInPlace_data()
{
    QTest::addColumn<int>("size");
    // The sizes sit on both sides of 16 and 17, the boundary the row names describe, and 5000
    // covers a large map.
    QTest::addRow("a record's few fields") << 3;
    QTest::addRow("the most entries found by scanning") << 16;
    QTest::addRow("one entry past that") << 17;
    QTest::addRow("a large map") << 5000;
}

void ValueTest::mapKeepsInsertionOrderAndReplacesInPlace()
{
    QFETCH(int, size);
    // Keys in an order that is neither sorted nor hash order.
    QStringList keys;
    for (int i = 0; i < size; ++i)
        keys.append(u"k%1"_s.arg((i * 7919) % size));
    ValueMap map;
    for (int i = 0; i < size; ++i)
        map.insert(keys[i], i);
    // Every third key gets a text value, but the map must keep the same size and leave each entry
    // where it was first inserted.
    for (int i = 0; i < size; i += 3)
        map.insert(keys[i], u"replaced"_s);

    QCOMPARE(map.size(), size);
    for (int i = 0; i < size; ++i) {
        const Value expected = i % 3 == 0 ? Value(u"replaced"_s) : Value(i);
        // entries() is read in insertion order, so index i must still hold keys[i], whether or not
        // its value was replaced.
        QCOMPARE(map.entries()[i].first, Value(keys[i]));
        QCOMPARE(map.entries()[i].second, expected);
        QCOMPARE(map.value(keys[i]), expected);
    }
    QVERIFY(!map.contains(u"absent"_s));
    // A copy has the same entries and finds the same keys, and changing it leaves the original.
    ValueMap copy = map;
    copy.insert(keys.last(), u"changed"_s);
    QCOMPARE(copy.value(keys.last()), Value(u"changed"_s));
    QVERIFY(map.value(keys.last()) != Value(u"changed"_s));
}

void ValueTest::mapKeysOfDifferentKindsStayApart_data()
{
    QTest::addColumn<int>("padding");
    QTest::addRow("small map") << 0;
    QTest::addRow("large map") << 100;
}

void ValueTest::mapKeysOfDifferentKindsStayApart()
{
    QFETCH(int, padding);
    ValueMap map;
    // With a padding of 100 text keys the map holds 109 entries, so the same kind checks run in
    // both a small and a large map.
    for (int i = 0; i < padding; ++i)
        map.insert(u"pad%1"_s.arg(i), i);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The test expects these nine to be nine separate keys: integer 1, real 1.0, text "1", a bool,
    // null, 0.0, NaN, a string list and a value list.
    const QList<Value> distinct{Value(1), Value(1.0), Value(u"1"_s), Value(true), Value(),
                                Value(0.0), Value(nan), Value(QStringList{u"1"_s}), Value(ValueList{u"1"_s})};
    for (qsizetype i = 0; i < distinct.size(); ++i)
        map.insert(distinct[i], qint64(i));
    // Keys that compare equal to one already there replace its value.
    map.insert(Value(-0.0), u"negative zero"_s);
    // The test expects -NaN to count as equal to the NaN key already present, even though NaN ==
    // NaN is false for doubles.
    map.insert(Value(-nan), u"another NaN"_s);
    // Neither replacement adds an entry, so the size is padding plus 9.
    QCOMPARE(map.size(), padding + distinct.size());
    for (qsizetype i = 0; i < distinct.size(); ++i)
        QCOMPARE(map.entries()[padding + i].first, distinct[i]);
    // Indexes 5 and 6 of distinct hold 0.0 and NaN, so these two checks confirm that -0.0 and -NaN
    // landed on those keys.
    QCOMPARE(map.entries()[padding + 5].second, Value(u"negative zero"_s));
    QCOMPARE(map.entries()[padding + 6].second, Value(u"another NaN"_s));
    // The text key "1" is index 2 of distinct, so the lookup must skip the integer and the real 1
    // and return 2.
    QCOMPARE(map.value(u"1"_s), Value(2));
}

void ValueTest::typedReadsApplyDefaultsOnWrongKind_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("integer");
    QTest::addColumn<double>("number");
    QTest::addRow("text field") << u"title"_s << u"Faust"_s << qint64(-1) << -1.0;
    QTest::addRow("integer field reads as number, not as real") << u"pages"_s << u"?"_s << qint64(12) << 12.0;
    QTest::addRow("real field is no integer") << u"pct"_s << u"?"_s << qint64(-1) << 0.5;
    QTest::addRow("absent field") << u"nope"_s << u"?"_s << qint64(-1) << -1.0;
    QTest::addRow("null field") << u"author"_s << u"?"_s << qint64(-1) << -1.0;
}

void ValueTest::typedReadsApplyDefaultsOnWrongKind()
{
    // Each read gets the defaults "?", -1 and -1.0. The integer pages still gives 12.0 from
    // number(), but the real pct gives -1 from integer(). The null author and the absent field
    // give every default.
    const ValueMap record{{u"title"_s, u"Faust"_s}, {u"pages"_s, 12}, {u"pct"_s, 0.5}, {u"author"_s, nullptr}};
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(qint64, integer);
    QFETCH(double, number);
    QCOMPARE(record.text(field, u"?"_s), text);
    QCOMPARE(record.integer(field, -1), integer);
    QCOMPARE(record.number(field, -1.0), number);
}

void ValueTest::integerAndRealStayDistinct()
{
    QVERIFY(Value(18) != Value(18.0));
    // A real keeps its ".0" when displayed, so 18.0 and 18 still read differently.
    QCOMPARE(Value(18.0).toDisplayString(), u"18.0"_s);
    QCOMPARE(Value(18).toDisplayString(), u"18"_s);
    QVERIFY(Value(QStringList{u"a"_s}) != Value(ValueList{u"a"_s}));
}

QTEST_GUILESS_MAIN(ValueTest)
#include "value_test.moc"
