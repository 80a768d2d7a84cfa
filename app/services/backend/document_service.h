#pragma once

#include "models/document_import_result.h"
#include "services/backend/backend_client.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace tavro {

/// Sends a chosen document to the backend, which turns it into page texts. Holds no data.
class DocumentService {
public:
    explicit DocumentService(BackendClient client = BackendClient::fromEnvironment());

    /// Uploads the whole file (no size or time limit). Fails with the reply's "error", with
    /// "Failed to process document", or with a description of what went wrong on the way.
    QCoro::Task<Result<DocumentImportResult>> importDocument(QByteArray bytes, QString fileName,
                                                             std::optional<QString> mimeType) const;

private:
    BackendClient m_client;
};

} // namespace tavro
