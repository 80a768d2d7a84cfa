#include "services/backend/vocab_service.h"

#include "models/timestamp.h"
#include "store/store.h"

#include <QDateTime>
#include <QHash>
#include <QPair>
#include <QSet>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tavro {

namespace {

Store &box()
{
    return Stores::lookup(u"vocab"_s);
}

// What stands under a removed word's id until the backend has removed its copy too. It has no
// "id", so nothing reads it as a word.
const QString kPendingRemoval = u"pendingRemoval"_s;

ValueMap pendingRemoval()
{
    return ValueMap{{kPendingRemoval, true}};
}

bool isPendingRemoval(const Value &record)
{
    const ValueMap *map = record.asMap();
    return map && map->boolean(kPendingRemoval);
}

qsizetype utf8Length(QStringView text)
{
    return text.toUtf8().size();
}

// The longest prefix of `text` whose UTF-8 form fits in `budget` bytes, never splitting a
// surrogate pair.
QString prefixWithin(const QString &text, qsizetype budget)
{
    qsizetype used = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        const bool pair = text.at(end).isHighSurrogate() && end + 1 < text.size() && text.at(end + 1).isLowSurrogate();
        const qsizetype units = pair ? 2 : 1;
        const qsizetype bytes = utf8Length(QStringView(text).mid(end, units));
        if (used + bytes > budget)
            break;
        used += bytes;
        end += units;
    }
    return text.left(end);
}

} // namespace

VocabService::VocabService(BackendClient client) : m_client(std::move(client)) {}

QString VocabService::makeId(const QString &word, const QString &bookLanguage, qint64 msecsSinceEpoch)
{
    const QString suffix = u"_"_s + bookLanguage + u"_"_s + QString::number(msecsSinceEpoch);
    // A word can be a whole selected passage; its full text stays in the record's "word".
    const qsizetype budget = std::max<qsizetype>(0, maxKeyBytes - utf8Length(suffix));
    return prefixWithin(word, budget) + suffix;
}

QList<VocabEntry> VocabService::getAll() const
{
    QList<VocabEntry> entries;
    for (const Value &value : box().values()) {
        const ValueMap *map = value.asMap();
        if (!map)
            continue;
        auto entry = VocabEntry::fromMap(*map);
        if (entry)
            entries.append(std::move(entry.value()));
    }
    // Descending text order of the timestamps is newest first; an empty one sorts last.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const VocabEntry &a, const VocabEntry &b) { return a.createdAt > b.createdAt; });
    return entries;
}

bool VocabService::contains(const QString &word, const QString &bookLanguage) const
{
    for (const Value &value : box().values()) {
        const ValueMap *map = value.asMap();
        if (map && map->value(u"word"_s).asText() == word && map->value(u"bookLanguage"_s).asText() == bookLanguage)
            return true;
    }
    return false;
}

QCoro::Task<Result<VocabEntry>> VocabService::add(QString word, QString context, QString meaning,
                                                  QString bookLanguage, QString nativeLanguage,
                                                  QString sourceTitle) const
{
    VocabEntry entry;
    entry.id = makeId(word, bookLanguage, QDateTime::currentMSecsSinceEpoch());
    entry.word = word;
    entry.context = context;
    entry.meaning = meaning;
    entry.bookLanguage = bookLanguage;
    entry.nativeLanguage = nativeLanguage;
    entry.sourceTitle = sourceTitle;
    entry.createdAt = isoTimestamp();
    co_await sendEntry(m_client, entry);

    const ValueMap record = entry.toMap();
    const auto written = co_await box().put(entry.id, record);
    if (!written)
        co_return written.error();
    co_return entry;
}

QCoro::Task<Result<void>> VocabService::restore(VocabEntry entry) const
{
    const BackendClient client = m_client; // the service may be gone when the write completes
    const ValueMap record = entry.toMap();
    const auto written = co_await box().put(entry.id, record);
    if (!written)
        co_return written.error();
    co_await sendEntry(client, entry);
    co_return Result<void>();
}

QCoro::Task<Result<void>> VocabService::remove(QString id) const
{
    const BackendClient client = m_client; // the service may be gone when the write completes
    co_return co_await removeEverywhere(client, id);
}

QCoro::Task<> VocabService::syncFromServer() const
{
    const BackendClient client = m_client;
    co_await sendPendingRemovals(client);
    co_await mergeDuplicates(client);

    const auto reply = co_await client.send("GET", "/api/vocab", {}, client.limits().vocabPull);
    if (!reply || reply->status != 200)
        co_return;
    const auto object = parseJsonObject(reply->body);
    if (!object)
        co_return;
    const auto items = object->find("items");
    if (items == object->end() || items->is_null() || !items->is_array())
        co_return;

    for (const Json &item : *items) {
        if (!item.is_object())
            co_return;
        const auto id = item.find("id");
        if (id == item.end() || !id->is_string())
            co_return;
        const QString key = QString::fromStdString(id->get_ref<const std::string &>());
        const Value record = valueFromJson(item);
        // Looked up just before storing: saves and removals may run between the steps.
        if (box().containsKey(key) || isSavedAlready(*record.asMap()))
            continue;
        const auto written = co_await box().put(key, record);
        if (!written) {
            qCDebug(lcHttp) << "Vocabulary pull stopped:" << written.error().message;
            co_return;
        }
    }
}

bool VocabService::isSavedAlready(const ValueMap &pulled) const
{
    const auto entry = VocabEntry::fromMap(pulled);
    return entry && contains(entry->word, entry->bookLanguage);
}

QCoro::Task<> VocabService::mergeDuplicates(BackendClient client)
{
    // Earlier versions kept a word twice: the record saved here and the backend's copy pulled
    // under the backend's own id. The earliest of each word and book language stays.
    QHash<QPair<QString, QString>, VocabEntry> earliest;
    QList<QString> dropped;
    for (const VocabEntry &entry : VocabService(client).getAll()) { // newest first
        const auto identity = qMakePair(entry.word, entry.bookLanguage);
        if (const auto later = earliest.constFind(identity); later != earliest.constEnd())
            dropped.append(later->id);
        earliest.insert(identity, entry);
    }
    if (dropped.isEmpty())
        co_return;

    QSet<QPair<QString, QString>> merged;
    for (const QString &id : dropped) {
        const Value record = box().get(id);
        const auto entry = VocabEntry::fromMap(record.asMap() ? *record.asMap() : ValueMap{});
        if (entry)
            merged.insert(qMakePair(entry->word, entry->bookLanguage));
        const auto removed = co_await removeEverywhere(client, id);
        if (!removed) {
            qCDebug(lcHttp) << "Duplicate word not merged:" << removed.error().message;
            co_return;
        }
    }
    // The kept record may be the one the backend never had under its id.
    for (const auto &identity : std::as_const(merged))
        co_await sendEntry(client, earliest.value(identity));
}

QCoro::Task<> VocabService::sendEntry(BackendClient client, VocabEntry entry)
{
    Json body = Json::object();
    body["id"] = entry.id.toStdString();
    body["word"] = entry.word.toStdString();
    body["context"] = entry.context.toStdString();
    body["meaning"] = entry.meaning.toStdString();
    body["bookLanguage"] = entry.bookLanguage.toStdString();
    body["nativeLanguage"] = entry.nativeLanguage.toStdString();
    body["sourceTitle"] = entry.sourceTitle.toStdString();
    body["createdAt"] = entry.createdAt.toStdString();
    const auto sent = co_await client.send("POST", "/api/vocab", toJsonBytes(body), client.limits().vocabPush);
    if (!sent)
        qCDebug(lcHttp) << "Saved word not sent to the backend:" << sent.error().message;
}

bool VocabService::canBeSent(const QString &id)
{
    // One path segment whatever the identifier holds: "/", "?", "#", "%" are encoded. An empty
    // identifier, "." or ".." cannot be one segment (they would address the list or a path above
    // it, encoded or not), so the backend is not asked about them.
    return !id.isEmpty() && id != u"."_s && id != u".."_s;
}

QCoro::Task<Result<void>> VocabService::removeEverywhere(BackendClient client, QString id)
{
    if (!canBeSent(id)) {
        qCDebug(lcHttp) << "Removal of an identifier that cannot form a path segment not sent";
        co_return co_await box().remove(id);
    }
    // The word gives way to a note that its removal is still to reach the backend, in one write:
    // should the backend not hear of it now (down, or the program closed meanwhile), the next
    // start sends it again, and until then the pull does not bring the backend's copy back.
    const auto noted = co_await box().put(id, pendingRemoval());
    if (!noted)
        co_return noted.error();
    co_await sendRemoval(client, id);
    co_return Result<void>();
}

QCoro::Task<> VocabService::sendPendingRemovals(BackendClient client)
{
    QList<StoreKey> pending;
    for (const StoreKey &key : box().keys()) {
        if (isPendingRemoval(box().get(key)))
            pending.append(key);
    }
    for (const StoreKey &key : std::as_const(pending)) {
        if (!co_await sendRemoval(client, key.text()))
            co_return; // the backend is still away: the rest waits for the next start too
    }
}

QCoro::Task<bool> VocabService::sendRemoval(BackendClient client, QString id)
{
    const QByteArray segment = QUrl::toPercentEncoding(id);
    const auto sent = co_await client.send("DELETE", "/api/vocab/" + segment, {}, client.limits().vocabPush);
    // A backend without the word has nothing left to remove.
    const bool done = sent && ((sent->status >= 200 && sent->status < 300) || sent->status == 404);
    if (!done) {
        qCDebug(lcHttp) << "Removal not sent to the backend; kept for the next start:"
                        << (sent ? QString::number(sent->status) : sent.error().message);
        co_return false;
    }
    // Saved again meanwhile (an undo): then the record is a word again and stays.
    if (isPendingRemoval(box().get(id))) {
        const auto cleared = co_await box().remove(id);
        if (!cleared)
            qCDebug(lcHttp) << "Sent removal not cleared:" << cleared.error().message;
    }
    co_return true;
}

} // namespace tavro
