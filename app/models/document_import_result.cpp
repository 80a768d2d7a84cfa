/*
 * Turns a backend import reply into a DocumentImportResult and its nested DocumentMetadata through
 * JsonFieldReader, so a member of the wrong kind becomes an Error rather than an exception.
 * Members are read in turn, the reader's first failure is checked once afterwards, and then the
 * metadata object is parsed on its own and its failure passed on.
 */
#include "models/document_import_result.h"

#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;

namespace tavro {

Result<DocumentMetadata> DocumentMetadata::fromJson(const Json &object)
{
    JsonFieldReader read(object, u"document metadata"_s);
    DocumentMetadata metadata;
    metadata.title = read.text("title", metadata.title);
    metadata.author = read.optionalText("author");
    // Not used, but a reply that breaks their kind is not one this program understands.
    read.optionalText("creator");
    read.optionalText("producer");
    if (auto error = read.error())
        return *error;
    return metadata;
}

Result<DocumentImportResult> DocumentImportResult::fromJson(const Json &object)
{
    JsonFieldReader read(object, u"document reply"_s);
    DocumentImportResult result;
    result.documentId = read.text("documentId");
    result.fileName = read.text("fileName", result.fileName);
    result.fileType = read.text("fileType", result.fileType);
    result.pages = read.integer("pages");
    result.uploadedAt = read.text("uploadedAt");
    result.text = read.text("text");
    read.optionalText("status");
    read.optionalText("preview");
    result.coverImageBase64 = read.optionalText("coverImageBase64");
    result.language = read.optionalText("language");

    // Read outside the reader: a non-array is ignored, and each element keeps its text form, so
    // the number 12 becomes "12".
    const auto pageTexts = object.find("pageTexts");
    if (pageTexts != object.end() && pageTexts->is_array()) {
        for (const Json &page : *pageTexts)
            result.pageTexts.append(jsonTextForm(page));
    }

    const Json empty = Json::object();
    const Json *metadata = read.object("metadata");
    if (auto error = read.error())
        return *error;
    // An absent or null "metadata" parses as an empty object, so the title keeps "Untitled
    // document".
    auto parsed = DocumentMetadata::fromJson(metadata ? *metadata : empty);
    if (!parsed)
        return parsed.error();
    result.metadata = std::move(parsed.value());
    return result;
}

} // namespace tavro
