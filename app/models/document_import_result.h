#pragma once

#include "core/result.h"
#include "models/json_value.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tavro {

/// The "metadata" object of an import reply.
struct DocumentMetadata {
    QString title = QStringLiteral("Untitled document");
    std::optional<QString> author;

    /// Absent or null members take their defaults; a member of another kind fails the read.
    static Result<DocumentMetadata> fromJson(const Json &object);
};

/// The backend's reply to a document upload: the document turned into texts.
struct DocumentImportResult {
    QString documentId;
    QString fileName = QStringLiteral("Untitled document");
    QString fileType = QStringLiteral("file");
    qint64 pages = 0;
    QString uploadedAt; ///< as the backend wrote it; orders the library once imported
    QString text;
    QStringList pageTexts;
    DocumentMetadata metadata;
    std::optional<QString> coverImageBase64;
    std::optional<QString> language; ///< ISO 639-1 code of the text's language, when the server found one

    /// Absent or null members take their defaults; a member of another kind fails the read,
    /// except "pageTexts", which then counts as empty.
    static Result<DocumentImportResult> fromJson(const Json &object);
};

} // namespace tavro
