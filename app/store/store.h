#pragma once

#include "core/result.h"
#include "store/value.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

namespace tavro {

/// A record key: an integer (0 to 4294967295) or a text of at most 255 UTF-8 bytes.
/// Integer keys sort before text keys; texts sort by UTF-16 code units.
class StoreKey {
public:
    StoreKey(const QString &text) : m_key(text) {}
    StoreKey(const char *utf8) : m_key(QString::fromUtf8(utf8)) {}
    StoreKey(quint32 integer) : m_key(integer) {}

    bool isInteger() const { return m_key.index() == 0; }
    quint32 integer() const { return std::get<0>(m_key); }
    QString text() const { return isInteger() ? QString() : std::get<1>(m_key); }
    /// The key as a user reads it: the text, or the integer in decimal.
    QString toDisplayString() const;

    friend std::strong_ordering operator<=>(const StoreKey &a, const StoreKey &b);
    friend bool operator==(const StoreKey &a, const StoreKey &b) = default;

private:
    std::variant<quint32, QString> m_key;
};

} // namespace tavro

// A quint32 or a QString, both of which may be moved in memory bit by bit.
Q_DECLARE_TYPEINFO(tavro::StoreKey, Q_RELOCATABLE_TYPE);

namespace tavro {

class StoreFile;

/// What opening a store found when its file was damaged before its end: the frames before the
/// damage were kept, and the damaged file itself was kept whole at copyPath for recovery.
struct StoreDamage {
    QString store;
    int recordsKept = 0;
    QString copyPath;
    friend bool operator==(const StoreDamage &, const StoreDamage &) = default;
};

/// One named, open store: every record in memory, each change appended to the store's file.
/// Reads never touch the disk; a change is visible at once and its task completes once it is
/// written (or has been rolled back after a failed write).
class Store {
public:
    ~Store();
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    QString name() const;

    /// The value under the key; a null Value when absent (containsKey tells the two apart).
    Value get(const StoreKey &key) const;
    bool containsKey(const StoreKey &key) const;
    /// All values in ascending key order.
    ValueList values() const;
    /// The value under the key with a map cut down to the named fields. A record not read before
    /// is decoded only as far as those fields and stays undecoded, so reading the titles of
    /// large records costs little more than their titles.
    Value getFields(const StoreKey &key, const QStringList &fields) const;
    /// All values in ascending key order, each map cut down to the named fields as by getFields.
    ValueList valuesWithFields(const QStringList &fields) const;
    /// All keys in ascending order (for tools; the program never lists keys).
    QList<StoreKey> keys() const;
    /// Frames in the file that a later frame replaced or removed (since the last compaction).
    std::uint32_t supersededFrames() const;
    /// Bytes in the store file; appends go here.
    qint64 fileSize() const;
    /// The damage found when the store was opened, if any.
    std::optional<StoreDamage> damage() const;

    /// Fails before anything changes when a key is too long for the file format.
    QCoro::Task<Result<void>> put(const StoreKey &key, const Value &value);
    QCoro::Task<Result<void>> putAll(const QList<std::pair<StoreKey, Value>> &entries);
    /// An absent key is no change and writes nothing.
    QCoro::Task<Result<void>> remove(const StoreKey &key);
    QCoro::Task<Result<void>> removeAll(const QList<StoreKey> &keys);

    /// Rewrites the file with only the live frames (normally triggered by writes).
    QCoro::Task<Result<void>> compact();

private:
    friend class Stores;
    explicit Store(std::unique_ptr<StoreFile> file);
    std::unique_ptr<StoreFile> m_file;
};

/// The process-wide registry of named stores in one directory.
class Stores {
public:
    /// Sets the directory of all store files (created with its parents when missing).
    static void initialise(const QString &directory);
    static QString directory();

    /// Opens a store by name (case-insensitive). Opening an open store completes with it; two
    /// overlapping opens of one name share one opening. Fails when another process holds the lock.
    /// The file is read and checked on a pool thread; the task completes on the calling thread,
    /// which must run an event loop (the interface thread).
    static QCoro::Task<Result<Store *>> open(const QString &name);
    /// Starts reading and checking a store on a pool thread for an open() that comes later, which
    /// then only waits for it. Needs no event loop: it may run before the application object exists.
    static void beginOpening(const QString &name);

    /// The open store of that name; a programming error (qFatal) when it was never opened.
    static Store &lookup(const QString &name);
    static Store *find(const QString &name);

    /// Closes every store and releases the locks (tests and tools; the program never closes).
    static void closeAll();
};

} // namespace tavro
