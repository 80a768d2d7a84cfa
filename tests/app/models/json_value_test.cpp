/*
 * Checks valueFromJson row by row: each row gives JSON text, the form to read it in and the Value
 * expected, and the test parses the text with nlohmann's parser and compares. In the Plain form
 * the JSON shapes stay as they are, so wrapper objects such as $bytes and $date remain maps and
 * string arrays remain mixed lists. The Typed form turns recognised wrappers and all-string arrays
 * into their own kinds and leaves an object it cannot read as a plain map.
 */
#include "models/json_value.h"

#include <QTest>

#include <nlohmann/json.hpp>

using namespace tavro;
using namespace Qt::StringLiterals;

// The form column holds this enum, so QTest needs it as a registered metatype for addColumn and
// QFETCH.
Q_DECLARE_METATYPE(tavro::JsonValueForm)

class JsonValueTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void jsonBecomesTheValueItStandsFor_data();
    void jsonBecomesTheValueItStandsFor();
};

void JsonValueTest::jsonBecomesTheValueItStandsFor_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<JsonValueForm>("form");
    QTest::addColumn<Value>("expected");
    const auto plain = JsonValueForm::Plain;
    const auto typed = JsonValueForm::Typed;
    // 18 and 18.0 must keep integer and real apart.
    QTest::addRow("integer stays an integer") << u"18"_s << plain << Value(18);
    QTest::addRow("real stays a real") << u"18.0"_s << plain << Value(18.0);
    // The largest unsigned 64-bit value does not fit a signed integer, so the typed form keeps its
    // digits as a BigInteger.
    QTest::addRow("past 64 bits a big integer") << u"18446744073709551615"_s << typed
                                                << Value(BigInteger{u"18446744073709551615"_s});
    QTest::addRow("object keeps member order") << u"{\"z\": 1, \"a\": [null, true]}"_s << plain
                                               << Value(ValueMap{{u"z"_s, 1}, {u"a"_s, ValueList{nullptr, true}}});
    QTest::addRow("strings received stay a mixed list") << u"[\"a\", \"b\"]"_s << plain
                                                        << Value(ValueList{u"a"_s, u"b"_s});
    QTest::addRow("typed strings are a list of texts") << u"[\"a\", \"b\"]"_s << typed
                                                       << Value(QStringList{u"a"_s, u"b"_s});
    QTest::addRow("typed strings nested in a map") << u"{\"p\": [\"a\"]}"_s << typed
                                                   << Value(ValueMap{{u"p"_s, QStringList{u"a"_s}}});
    QTest::addRow("typed mixed array stays mixed") << u"[\"a\", 1]"_s << typed << Value(ValueList{u"a"_s, 1});
    QTest::addRow("bytes object received is a map") << u"{\"$bytes\": \"AAE=\"}"_s << plain
                                                    << Value(ValueMap{{u"$bytes"_s, u"AAE="_s}});
    QTest::addRow("typed bytes") << u"{\"$bytes\": \"AAE=\"}"_s << typed << Value(QByteArray("\x00\x01", 2));
    QTest::addRow("typed date") << u"{\"$date\": \"2026-12-15T13:00:00.123Z\"}"_s << typed
                                << Value(QDateTime::fromMSecsSinceEpoch(1797339600123, Qt::UTC));
    // One {store, key} map per key, in the order of keys, with integer and text keys both
    // accepted.
    QTest::addRow("typed references are what a reference list reads as")
        << u"{\"$references\": {\"store\": \"library\", \"keys\": [3, \"b1\"]}}"_s << typed
        << Value(ValueList{ValueMap{{u"store"_s, u"library"_s}, {u"key"_s, 3}},
                           ValueMap{{u"store"_s, u"library"_s}, {u"key"_s, u"b1"_s}}});
    // A real key fails the reference read, so the whole object is kept, its keys still a mixed
    // list.
    QTest::addRow("typed references with a key of another kind stay a map")
        << u"{\"$references\": {\"store\": \"s\", \"keys\": [1.5]}}"_s << typed
        << Value(ValueMap{{u"$references"_s, ValueMap{{u"store"_s, u"s"_s}, {u"keys"_s, ValueList{1.5}}}}});
    QTest::addRow("typed date that is none stays a map") << u"{\"$date\": \"soon\"}"_s << typed
                                                         << Value(ValueMap{{u"$date"_s, u"soon"_s}});
}

void JsonValueTest::jsonBecomesTheValueItStandsFor()
{
    QFETCH(QString, json);
    QFETCH(JsonValueForm, form);
    QFETCH(Value, expected);
    const Value value = valueFromJson(Json::parse(json.toStdString()), form);
    QCOMPARE(value, expected);
    // QCOMPARE returns on failure, so expected is a map here too; comparing the entry lists checks
    // member order directly.
    if (const ValueMap *map = value.asMap())
        QCOMPARE(map->entries(), expected.asMap()->entries());
}

QTEST_GUILESS_MAIN(JsonValueTest)
#include "json_value_test.moc"
