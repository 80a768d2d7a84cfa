#include "store/store.h"
#include "store/store_fields.h"
#include "store/store_file.h"

#include <QDir>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <QCoro/QCoroFuture>

#include <map>
#include <memory>
#include <vector>

namespace tavro {

QString StoreKey::toDisplayString() const
{
    return isInteger() ? QString::number(integer()) : std::get<1>(m_key);
}

std::strong_ordering operator<=>(const StoreKey &a, const StoreKey &b)
{
    if (a.isInteger() != b.isInteger())
        return a.isInteger() ? std::strong_ordering::less : std::strong_ordering::greater;
    if (a.isInteger())
        return a.integer() <=> b.integer();
    // QString compares UTF-16 code units, which is the key order of a store.
    const int c = QString::compare(std::get<1>(a.m_key), std::get<1>(b.m_key), Qt::CaseSensitive);
    return c <=> 0;
}

Store::Store(std::unique_ptr<StoreFile> file) : m_file(std::move(file)) {}

Store::~Store() = default;

QString Store::name() const
{
    return m_file->name();
}

Value Store::get(const StoreKey &key) const
{
    const auto &records = m_file->records();
    const auto it = records.find(key);
    return it == records.end() ? Value() : m_file->value(it->second);
}

bool Store::containsKey(const StoreKey &key) const
{
    return m_file->records().contains(key);
}

ValueList Store::values() const
{
    ValueList out;
    out.reserve(qsizetype(m_file->records().size()));
    for (const auto &entry : m_file->records())
        out.append(m_file->value(entry.second));
    return out;
}

namespace {
// A record not read before is decoded only as far as the fields; one already read is cut down.
Value fieldsOf(const StoreFile::Record &record, const QStringList &fields)
{
    if (record.encoded.isEmpty())
        return codec::selectMapFields(record.decoded, fields);
    auto decoded = codec::decodeMapFields(record.encoded, fields, record.outline);
    return decoded ? std::move(decoded.value()) : Value(); // checked at open: cannot fail
}
} // namespace

Value Store::getFields(const StoreKey &key, const QStringList &fields) const
{
    const auto &records = m_file->records();
    const auto it = records.find(key);
    return it == records.end() ? Value() : fieldsOf(it->second, fields);
}

ValueList Store::valuesWithFields(const QStringList &fields) const
{
    ValueList out;
    out.reserve(qsizetype(m_file->records().size()));
    for (const auto &entry : m_file->records())
        out.append(fieldsOf(entry.second, fields));
    return out;
}

QList<StoreKey> Store::keys() const
{
    // Gathered in a vector first: QList::append of a variant type trips a false
    // -Wmaybe-uninitialized in g++ 12 at -O2.
    std::vector<StoreKey> keys;
    keys.reserve(m_file->records().size());
    for (const auto &entry : m_file->records())
        keys.push_back(entry.first);
    return QList<StoreKey>(keys.begin(), keys.end());
}

std::uint32_t Store::supersededFrames() const
{
    return m_file->supersededFrames();
}

qint64 Store::fileSize() const
{
    return m_file->fileSize();
}

std::optional<StoreDamage> Store::damage() const
{
    return m_file->damage();
}

// The work happens before the first suspension point, that is before put returns its task:
// the change is in memory and in the file (or rolled back) by then, in the order of the calls.
QCoro::Task<Result<void>> Store::put(const StoreKey &key, const Value &value)
{
    co_return m_file->write({{key, value}});
}

QCoro::Task<Result<void>> Store::putAll(const QList<std::pair<StoreKey, Value>> &entries)
{
    QList<StoreFile::Change> changes;
    changes.reserve(entries.size());
    for (const auto &[key, value] : entries)
        changes.append({key, value});
    co_return m_file->write(changes);
}

QCoro::Task<Result<void>> Store::remove(const StoreKey &key)
{
    co_return m_file->write({{key, std::nullopt}});
}

QCoro::Task<Result<void>> Store::removeAll(const QList<StoreKey> &keys)
{
    QList<StoreFile::Change> changes;
    changes.reserve(keys.size());
    for (const StoreKey &key : keys)
        changes.append({key, std::nullopt});
    co_return m_file->write(changes);
}

QCoro::Task<Result<void>> Store::compact()
{
    co_return m_file->compact();
}

namespace {
// One opening in progress: the file is read and checked on a pool thread, and whichever awaiter
// resumes first on the interface thread moves the result into the registry.
struct Opening {
    QFuture<void> done;
    std::shared_ptr<Result<std::unique_ptr<StoreFile>>> result;
};

struct Registry {
    QString directory;
    std::map<QString, std::unique_ptr<Store>> open;
    std::map<QString, Opening> opening;
};
Registry &registry()
{
    static Registry r;
    return r;
}

Opening startOpening(const QString &directory, const QString &name)
{
    auto result = std::make_shared<Result<std::unique_ptr<StoreFile>>>(Error{});
    auto promise = std::make_shared<QPromise<void>>();
    Opening opening{promise->future(), result};
    promise->start();
    QThreadPool::globalInstance()->start([promise, result, directory, name] {
        *result = StoreFile::open(directory, name);
        promise->finish();
    });
    return opening;
}

// The opening of the store in progress, started now when there is none.
const Opening &openingOf(Registry &reg, const QString &lower)
{
    auto pending = reg.opening.find(lower);
    if (pending == reg.opening.end())
        pending = reg.opening.emplace(lower, startOpening(reg.directory, lower)).first;
    return pending->second;
}
} // namespace

void Stores::initialise(const QString &directory)
{
    QString dir = QDir::cleanPath(directory); // drops a trailing separator
    QDir().mkpath(dir);
    registry().directory = dir;
}

QString Stores::directory()
{
    return registry().directory;
}

void Stores::beginOpening(const QString &name)
{
    const QString lower = name.toLower();
    auto &reg = registry();
    if (!reg.directory.isEmpty() && !reg.open.contains(lower))
        openingOf(reg, lower);
}

// Reading and checking a large store file takes a while; it runs off the interface thread so
// that the interface can prepare itself meanwhile. Everything else stays on the interface thread.
QCoro::Task<Result<Store *>> Stores::open(const QString &name)
{
    const QString lower = name.toLower();
    auto &reg = registry();
    if (const auto it = reg.open.find(lower); it != reg.open.end())
        co_return it->second.get();
    if (reg.directory.isEmpty())
        co_return Error{QStringLiteral("The stores were opened before their directory was set.")};
    const Opening opening = openingOf(reg, lower);
    co_await opening.done;

    auto &after = registry();
    if (const auto it = after.open.find(lower); it != after.open.end())
        co_return it->second.get();
    if (const auto it = after.opening.find(lower); it != after.opening.end() && it->second.result == opening.result)
        after.opening.erase(it);
    if (!*opening.result)
        co_return opening.result->error();
    if (!opening.result->value()) // taken by an earlier awaiter, and closed since
        co_return Error{QStringLiteral("The store \"%1\" was closed while it was being opened.").arg(lower)};
    Store *store = new Store(std::move(opening.result->value()));
    after.open.emplace(lower, std::unique_ptr<Store>(store));
    co_return store;
}

Store *Stores::find(const QString &name)
{
    auto &open = registry().open;
    const auto it = open.find(name.toLower());
    return it == open.end() ? nullptr : it->second.get();
}

Store &Stores::lookup(const QString &name)
{
    Store *store = find(name);
    if (!store)
        qFatal("The store \"%s\" is used before it was opened.", qPrintable(name.toLower()));
    return *store;
}

void Stores::closeAll()
{
    registry().open.clear();
}

} // namespace tavro
