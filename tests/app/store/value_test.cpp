#include "value.h"

#include <QTest>

using namespace tavro;
using namespace Qt::StringLiterals;

class ValueTest : public QObject {
    Q_OBJECT
private slots:
    void mapKeepsInsertionOrderAndReplacesInPlace();
    void typedReadsApplyDefaultsOnWrongKind_data();
    void typedReadsApplyDefaultsOnWrongKind();
    void integerAndRealStayDistinct();
};

void ValueTest::mapKeepsInsertionOrderAndReplacesInPlace()
{
    ValueMap map{{u"z"_s, 1}, {u"a"_s, 2}, {u"m"_s, 3}};
    map.insert(u"a"_s, u"two"_s);
    QStringList keys;
    for (const auto &[key, value] : map)
        keys.append(*key.asText());
    QCOMPARE(keys, (QStringList{u"z"_s, u"a"_s, u"m"_s}));
    QCOMPARE(map.text(u"a"_s), u"two"_s);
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
    QCOMPARE(Value(18.0).toDisplayString(), u"18.0"_s);
    QCOMPARE(Value(18).toDisplayString(), u"18"_s);
    QVERIFY(Value(QStringList{u"a"_s}) != Value(ValueList{u"a"_s}));
}

QTEST_GUILESS_MAIN(ValueTest)
#include "value_test.moc"
