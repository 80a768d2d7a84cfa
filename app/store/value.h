#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>
#include <variant>

namespace tavro {

class Value;
class ValueMap;
using ValueList = QList<Value>;

/// A big integer as the store file keeps it: decimal digits with an optional leading "-".
struct BigInteger {
    QString digits;
    friend bool operator==(const BigInteger &, const BigInteger &) = default;
};

/// A map that keeps its entries in the order they were first inserted. Keys are values (the file
/// format allows any); the program's records use text keys, and the typed getters read those.
/// Insertion and lookup take constant time on average: past a few entries, a hash index of the
/// keys stands beside the ordered entries.
class ValueMap {
public:
    using Entry = std::pair<Value, Value>;

    ValueMap() = default;
    ValueMap(std::initializer_list<std::pair<QString, Value>> entries);

    qsizetype size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    void reserve(qsizetype n);
    const QList<Entry> &entries() const { return m_entries; }
    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }

    /// Replaces the value of an existing key in place, or appends a new entry.
    void insert(const Value &key, Value value);
    void insert(const QString &key, Value value);
    bool contains(const QString &key) const;
    /// The value under a text key; a null value when absent.
    const Value &value(const QString &key) const;
    const Value *find(const QString &key) const;

    // Typed field reads: the default when the field is absent or of another kind.
    QString text(const QString &key, const QString &fallback = {}) const;
    qint64 integer(const QString &key, qint64 fallback = 0) const;
    double real(const QString &key, double fallback = 0.0) const;
    /// An integer or a real field as a real (a real never reads as an integer).
    double number(const QString &key, double fallback = 0.0) const;
    bool boolean(const QString &key, bool fallback = false) const;
    /// A list field with each element in its text form; the fallback when the field is no list.
    QStringList textList(const QString &key, const QStringList &fallback = {}) const;

    friend bool operator==(const ValueMap &, const ValueMap &);

private:
    qsizetype indexOf(const Value &key) const;
    void buildIndex();

    QList<Entry> m_entries;
    // Entry positions by key; empty while a scan of the few entries is cheaper.
    QHash<Value, qsizetype> m_index;
};

/// One value of a store record. Keeps what the file format distinguishes: integer vs real,
/// list of texts vs mixed list, maps in entry order.
class Value {
public:
    enum class Kind {
        Null,
        Integer,
        Real,
        Bool,
        Text,
        Bytes,
        DateTime,
        BigInteger,
        TextList,
        List,
        Map,
    };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(int v) : m_data(qint64(v)) {}
    Value(qint64 v) : m_data(v) {}
    Value(double v) : m_data(v) {}
    Value(bool v) : m_data(v) {}
    Value(const char *utf8) : m_data(QString::fromUtf8(utf8)) {}
    Value(const QString &v) : m_data(v) {}
    Value(QStringView v) : m_data(v.toString()) {}
    Value(const QByteArray &v) : m_data(v) {}
    Value(const QDateTime &v) : m_data(v) {}
    Value(const BigInteger &v) : m_data(v) {}
    Value(const QStringList &v) : m_data(v) {}
    Value(const ValueList &v) : m_data(std::make_shared<ValueList>(v)) {}
    Value(const ValueMap &v) : m_data(std::make_shared<ValueMap>(v)) {}

    Kind kind() const { return Kind(m_data.index()); }
    bool isNull() const { return kind() == Kind::Null; }

    // Exact-kind reads: nothing when the value is of another kind.
    std::optional<qint64> asInteger() const;
    std::optional<double> asReal() const;
    std::optional<bool> asBool() const;
    std::optional<QString> asText() const;
    /// The text without a copy; null when the value is no text.
    const QString *textRef() const { return std::get_if<QString>(&m_data); }
    const QByteArray *asBytes() const { return std::get_if<QByteArray>(&m_data); }
    std::optional<QDateTime> asDateTime() const;
    const BigInteger *asBigInteger() const { return std::get_if<BigInteger>(&m_data); }
    const QStringList *asTextList() const { return std::get_if<QStringList>(&m_data); }
    const ValueList *asList() const;
    const ValueMap *asMap() const;

    /// Text form for display and for lists read element by element: texts as they are,
    /// numbers in their shortest form, null as "null", booleans as "true"/"false".
    QString toDisplayString() const;

    friend bool operator==(const Value &a, const Value &b);

private:
    // Lists and maps are shared and immutable once built, so copies of large records are cheap.
    std::variant<std::monostate, qint64, double, bool, QString, QByteArray, QDateTime, BigInteger,
                 QStringList, std::shared_ptr<const ValueList>, std::shared_ptr<const ValueMap>>
        m_data;
};

/// Equal values hash alike (0.0 and -0.0, and every NaN, as operator== has it).
size_t qHash(const Value &value, size_t seed = 0);

} // namespace tavro

Q_DECLARE_METATYPE(tavro::Value)
