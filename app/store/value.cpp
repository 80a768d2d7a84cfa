/*
 * Implements the ordered ValueMap and Value's accessors, display text, equality and hashing. A
 * ValueMap keeps its entries in a list in first-insertion order and finds keys by scanning that
 * list. Once the list passes kScannedEntries, buildIndex fills a hash from key to position, and
 * every later insert keeps that hash current. Lookups by text key wrap the key in a Value, so
 * every typed getter goes through indexOf. Equality and qHash are written to agree, including for
 * NaN and signed zero, because Values serve as keys of that hash.
 */
#include "store/value.h"

#include <cmath>

namespace tavro {

namespace {

// A single static Null, so value() can return a reference for an absent key without a dangling
// temporary.
const Value &nullValue()
{
    static const Value null;
    return null;
}

// Up to this many entries a scan finds a key faster than a hash would, and records (a dozen
// fields at most) carry no index.
constexpr qsizetype kScannedEntries = 16;

} // namespace

// Goes through insert, so a key listed twice keeps its first position and takes its last value.
ValueMap::ValueMap(std::initializer_list<std::pair<QString, Value>> entries)
{
    m_entries.reserve(qsizetype(entries.size()));
    for (const auto &[key, value] : entries)
        insert(key, value);
}

void ValueMap::reserve(qsizetype n)
{
    m_entries.reserve(n);
    // The hash is reserved only past the scan threshold; it stays empty, and indexOf keeps
    // scanning, until buildIndex fills it.
    if (n > kScannedEntries)
        m_index.reserve(n);
}

qsizetype ValueMap::indexOf(const Value &key) const
{
    // Nothing removes entries, so a non-empty index covers every entry and is used alone.
    if (!m_index.isEmpty())
        return m_index.value(key, -1);
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].first == key)
            return i;
    }
    return -1;
}

void ValueMap::buildIndex()
{
    // Runs when the 17th distinct key is appended (17 > 16): all 17 positions, 0 to 16, go into
    // the hash at once.
    if (m_index.capacity() < m_entries.size())
        m_index.reserve(m_entries.size());
    for (qsizetype i = 0; i < m_entries.size(); ++i)
        m_index.insert(m_entries[i].first, i);
}

void ValueMap::insert(const Value &key, Value value)
{
    // An existing key keeps its position, so neither the entry order nor the index changes.
    if (const qsizetype at = indexOf(key); at >= 0) {
        m_entries[at].second = std::move(value);
        return;
    }
    m_entries.emplace_back(key, std::move(value));
    // After buildIndex, each new key is added to the hash at its position in the list, so later
    // inserts never rebuild it.
    if (!m_index.isEmpty())
        m_index.insert(key, m_entries.size() - 1);
    else if (m_entries.size() > kScannedEntries)
        buildIndex();
}

void ValueMap::insert(const QString &key, Value value)
{
    insert(Value(key), std::move(value));
}

const Value *ValueMap::find(const QString &key) const
{
    const qsizetype at = indexOf(Value(key));
    return at < 0 ? nullptr : &m_entries[at].second;
}

bool ValueMap::contains(const QString &key) const
{
    return find(key) != nullptr;
}

const Value &ValueMap::value(const QString &key) const
{
    const Value *found = find(key);
    return found ? *found : nullValue();
}

QString ValueMap::text(const QString &key, const QString &fallback) const
{
    return value(key).asText().value_or(fallback);
}

qint64 ValueMap::integer(const QString &key, qint64 fallback) const
{
    return value(key).asInteger().value_or(fallback);
}

double ValueMap::real(const QString &key, double fallback) const
{
    return value(key).asReal().value_or(fallback);
}

double ValueMap::number(const QString &key, double fallback) const
{
    const Value &v = value(key);
    // An integer 3 reads as 3.0, a real stays as it is, and any other kind gives the fallback.
    if (const auto i = v.asInteger())
        return double(*i);
    return v.asReal().value_or(fallback);
}

bool ValueMap::boolean(const QString &key, bool fallback) const
{
    return value(key).asBool().value_or(fallback);
}

QStringList ValueMap::textList(const QString &key, const QStringList &fallback) const
{
    const Value &v = value(key);
    if (const QStringList *texts = v.asTextList())
        return *texts;
    // A mixed list such as [1, "a", null] reads as ("1", "a", "null"), each element in its display
    // form.
    if (const ValueList *list = v.asList()) {
        QStringList out;
        out.reserve(list->size());
        for (const Value &element : *list)
            out.append(element.toDisplayString());
        return out;
    }
    return fallback;
}

bool operator==(const ValueMap &a, const ValueMap &b)
{
    // Entries are compared in order and the index is ignored, so the same pairs in a different
    // order are unequal.
    return a.m_entries == b.m_entries;
}

std::optional<qint64> Value::asInteger() const
{
    if (const auto *v = std::get_if<qint64>(&m_data))
        return *v;
    return std::nullopt;
}

std::optional<double> Value::asReal() const
{
    if (const auto *v = std::get_if<double>(&m_data))
        return *v;
    return std::nullopt;
}

std::optional<bool> Value::asBool() const
{
    if (const auto *v = std::get_if<bool>(&m_data))
        return *v;
    return std::nullopt;
}

std::optional<QString> Value::asText() const
{
    if (const auto *v = std::get_if<QString>(&m_data))
        return *v;
    return std::nullopt;
}

std::optional<QDateTime> Value::asDateTime() const
{
    if (const auto *v = std::get_if<QDateTime>(&m_data))
        return *v;
    return std::nullopt;
}

const ValueList *Value::asList() const
{
    // The list is held behind a shared pointer; the pointer returned is to the one copy shared by
    // every Value copied from this one.
    const auto *v = std::get_if<std::shared_ptr<const ValueList>>(&m_data);
    return v ? v->get() : nullptr;
}

const ValueMap *Value::asMap() const
{
    const auto *v = std::get_if<std::shared_ptr<const ValueMap>>(&m_data);
    return v ? v->get() : nullptr;
}

QString Value::toDisplayString() const
{
    switch (kind()) {
    case Kind::Null:
        return QStringLiteral("null");
    case Kind::Integer:
        return QString::number(*asInteger());
    case Kind::Real: {
        const double d = *asReal();
        // Whole reals keep a fraction so that 18.0 does not read as the integer 18.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15)
            return QString::number(d, 'f', 1);
        return QString::number(d, 'g', 17);
    }
    case Kind::Bool:
        return *asBool() ? QStringLiteral("true") : QStringLiteral("false");
    case Kind::Text:
        return *asText();
    case Kind::Bytes:
        return QString::fromLatin1(asBytes()->toBase64());
    case Kind::DateTime:
        return asDateTime()->toString(Qt::ISODateWithMs);
    case Kind::BigInteger:
        return asBigInteger()->digits;
    case Kind::TextList:
        return QLatin1Char('[') + asTextList()->join(QStringLiteral(", ")) + QLatin1Char(']');
    case Kind::List: {
        QStringList parts;
        for (const Value &element : *asList())
            parts.append(element.toDisplayString());
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case Kind::Map: {
        QStringList parts;
        for (const auto &[key, value] : *asMap())
            parts.append(key.toDisplayString() + QStringLiteral(": ") + value.toDisplayString());
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    }
    // Every Kind returns above; this is reached only for a kind outside the enumeration.
    return {};
}

bool operator==(const Value &a, const Value &b)
{
    // Different kinds never compare equal, so the integer 1 differs from the real 1.0.
    if (a.kind() != b.kind())
        return false;
    switch (a.kind()) {
    // Compares the pointed-to contents, not the shared pointers, so two lists built apart from
    // each other with equal elements are equal.
    case Value::Kind::List:
        return *a.asList() == *b.asList();
    case Value::Kind::Map:
        return *a.asMap() == *b.asMap();
    case Value::Kind::Real: {
        // Bit-identical reals are equal, NaN included: a stored NaN reads back as the same value.
        const double x = *a.asReal(), y = *b.asReal();
        // 0.0 and -0.0 also compare equal here, since x == y holds for them.
        return x == y || (std::isnan(x) && std::isnan(y));
    }
    default:
        // For the other kinds, the variant compares its held alternatives directly.
        return a.m_data == b.m_data;
    }
}

size_t qHash(const Value &value, size_t seed)
{
    const auto kind = int(value.kind());
    switch (value.kind()) {
    case Value::Kind::Null:
        return qHash(kind, seed);
    case Value::Kind::Integer:
        return qHashMulti(seed, kind, *value.asInteger());
    case Value::Kind::Real: {
        const double d = *value.asReal();
        // Every NaN hashes to the kind alone, because operator== treats any two NaNs as equal.
        if (std::isnan(d))
            return qHash(kind, seed);
        // -0.0 == 0.0 is true, so both zeros hash as +0.0, matching their equality.
        return qHashMulti(seed, kind, d == 0.0 ? 0.0 : d);
    }
    case Value::Kind::Bool:
        return qHashMulti(seed, kind, *value.asBool());
    case Value::Kind::Text:
        return qHashMulti(seed, kind, *value.textRef());
    case Value::Kind::Bytes:
        return qHashMulti(seed, kind, *value.asBytes());
    case Value::Kind::DateTime:
        return qHashMulti(seed, kind, *value.asDateTime());
    case Value::Kind::BigInteger:
        return qHashMulti(seed, kind, value.asBigInteger()->digits);
    case Value::Kind::TextList:
        return qHashMulti(seed, kind, qHashRange(value.asTextList()->begin(), value.asTextList()->end()));
    case Value::Kind::List:
        return qHashMulti(seed, kind, qHashRange(value.asList()->begin(), value.asList()->end()));
    case Value::Kind::Map: {
        // Entries are folded in order, matching the order-sensitive equality of maps.
        size_t h = qHash(kind, seed);
        for (const auto &[key, element] : *value.asMap())
            h = qHashMulti(h, key, element);
        return h;
    }
    }
    return seed;
}

} // namespace tavro
