#include "services/backend/vocab_service.h"

#include "models/timestamp.h"
#include "store/store.h"

#include <QDateTime>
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
    Json body = Json::object();
    body["word"] = word.toStdString();
    body["context"] = context.toStdString();
    body["meaning"] = meaning.toStdString();
    body["bookLanguage"] = bookLanguage.toStdString();
    body["nativeLanguage"] = nativeLanguage.toStdString();
    body["sourceTitle"] = sourceTitle.toStdString();
    const auto sent = co_await m_client.send("POST", "/api/vocab", toJsonBytes(body), m_client.limits().vocabPush);
    if (!sent)
        qCDebug(lcHttp) << "Saved word not sent to the backend:" << sent.error().message;

    VocabEntry entry;
    entry.id = makeId(word, bookLanguage, QDateTime::currentMSecsSinceEpoch());
    entry.word = word;
    entry.context = context;
    entry.meaning = meaning;
    entry.bookLanguage = bookLanguage;
    entry.nativeLanguage = nativeLanguage;
    entry.sourceTitle = sourceTitle;
    entry.createdAt = isoTimestamp();
    const ValueMap record = entry.toMap();
    const auto written = co_await box().put(entry.id, record);
    if (!written)
        co_return written.error();
    co_return entry;
}

QCoro::Task<Result<void>> VocabService::remove(QString id) const
{
    const BackendClient client = m_client; // the service may be gone when the write completes
    const auto removed = co_await box().remove(id);
    if (!removed)
        co_return removed.error();

    // One path segment whatever the identifier holds: "/", "?", "#", "%" are encoded. An empty
    // identifier, "." or ".." cannot be one segment (they would address the list or a path above
    // it, encoded or not), so the backend is not asked about them.
    if (id.isEmpty() || id == u"."_s || id == u".."_s) {
        qCDebug(lcHttp) << "Removal of an identifier that cannot form a path segment not sent";
        co_return Result<void>();
    }
    const QByteArray segment = QUrl::toPercentEncoding(id);
    const auto sent = co_await client.send("DELETE", "/api/vocab/" + segment, {}, client.limits().vocabPush);
    if (!sent)
        qCDebug(lcHttp) << "Removal not sent to the backend:" << sent.error().message;
    co_return Result<void>();
}

QCoro::Task<> VocabService::syncFromServer() const
{
    const auto reply = co_await m_client.send("GET", "/api/vocab", {}, m_client.limits().vocabPull);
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
        // Looked up just before storing: saves and removals may run between the steps.
        if (box().containsKey(key))
            continue;
        const Value record = valueFromJson(item);
        const auto written = co_await box().put(key, record);
        if (!written) {
            qCDebug(lcHttp) << "Vocabulary pull stopped:" << written.error().message;
            co_return;
        }
    }
}

} // namespace tavro
