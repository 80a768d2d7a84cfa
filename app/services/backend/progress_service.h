#pragma once

#include "services/backend/backend_client.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace tavro {

/// Where the user stopped in a book.
struct ProgressRecord {
    qint64 pageIdx = 0;
    double percentage = 0.0; ///< part of the book before the current sentence, 0 to below 1
    qint64 sentenceIdx = 0;

    friend bool operator==(const ProgressRecord &, const ProgressRecord &) = default;
};

/// Keeps the reading position of each book in the "progress" store and reports a copy to the
/// backend. Holds no data: the store is looked up on every call.
class ProgressService {
public:
    explicit ProgressService(BackendClient client = BackendClient::fromEnvironment());

    /// The saved position; the start of the book when nothing is saved.
    ProgressRecord getLocal(const QString &docId) const;

    /// Writes the position, then reports it to the backend. Completes once both have ended; a
    /// failed write skips the report, and no failure of either reaches the caller.
    QCoro::Task<> save(QString docId, qint64 pageIdx, qint64 sentenceIdx, qint64 totalPages, double percentage) const;

private:
    BackendClient m_client;
};

} // namespace tavro
