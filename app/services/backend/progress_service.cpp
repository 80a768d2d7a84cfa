/*
 * Keeps reading positions. getLocal reads the record stored under the document's id in the
 * "progress" store. save writes the position there first, and only after a successful write
 * reports the same values to the backend, whose outcome is only logged.
 */
#include "services/backend/progress_service.h"

#include "store/store.h"

#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;

namespace tavro {

namespace {
Store &box()
{
    return Stores::lookup(u"progress"_s);
}
} // namespace

ProgressService::ProgressService(BackendClient client) : m_client(std::move(client)) {}

ProgressRecord ProgressService::getLocal(const QString &docId) const
{
    // A missing or non-map record gives the default: page 0, sentence 0, 0 percent. totalPages is
    // stored but not read back.
    const Value stored = box().get(docId);
    const ValueMap *map = stored.asMap();
    if (!map)
        return {};
    return ProgressRecord{
        .pageIdx = map->integer(u"pageIdx"_s),
        .percentage = map->number(u"percentage"_s),
        .sentenceIdx = map->integer(u"sentenceIdx"_s),
    };
}

QCoro::Task<> ProgressService::save(QString docId, qint64 pageIdx, qint64 sentenceIdx, qint64 totalPages,
                                    double percentage) const
{
    const BackendClient client = m_client; // the service may be gone when the write completes
    const ValueMap record{
        {u"sentenceIdx"_s, sentenceIdx},
        {u"pageIdx"_s, pageIdx},
        {u"totalPages"_s, totalPages},
        {u"percentage"_s, percentage},
    };
    // The position is written locally first; the report depends on this write succeeding.
    const auto written = co_await box().put(docId, record);
    if (!written) {
        qCWarning(lcHttp) << "Reading position not saved:" << written.error().message;
        co_return;
    }

    Json body = Json::object();
    body["docId"] = docId.toStdString();
    body["sentenceIdx"] = sentenceIdx;
    body["pageIdx"] = pageIdx;
    body["totalPages"] = totalPages;
    body["percentage"] = percentage;
    // The backend's copy is a convenience: whatever becomes of the report is not the reader's concern.
    const auto reply = co_await client.send("POST", "/api/progress", toJsonBytes(body), client.limits().progress);
    // Only a transport failure is logged; an error status in the reply passes without notice.
    if (!reply)
        qCDebug(lcHttp) << "Progress report not delivered:" << reply.error().message;
}

} // namespace tavro
