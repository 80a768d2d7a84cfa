/*
 * Uploads a document to the backend as a JSON object that carries its name, its optional MIME type
 * and the file in base64, and turns the reply object into a DocumentImportResult.
 */
#include "services/backend/document_service.h"

#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;

namespace tavro {

DocumentService::DocumentService(BackendClient client) : m_client(std::move(client)) {}

QCoro::Task<Result<DocumentImportResult>> DocumentService::importDocument(QByteArray bytes, QString fileName,
                                                                          std::optional<QString> mimeType) const
{
    Json body = Json::object();
    body["fileName"] = fileName.toStdString();
    // An absent MIME type is sent as JSON null rather than left out.
    body["mimeType"] = mimeType ? Json(mimeType->toStdString()) : Json(nullptr);
    body["base64Data"] = bytes.toBase64().toStdString();
    QByteArray encoded = toJsonBytes(body);
    body = Json(); // the file can be large: keep one copy of it, not three
    // Drops the coroutine's own reference to the raw bytes before the upload is awaited.
    bytes.clear();

    auto reply = co_await m_client.callForObject("POST", "/api/documents/upload", std::move(encoded),
                                                 m_client.limits().upload, u"Tavro could not read this file. Try again in a moment."_s);
    if (!reply)
        co_return reply.error();
    co_return DocumentImportResult::fromJson(reply.value());
}

} // namespace tavro
