// POST /api/documents/upload: a PDF, EPUB or text file made a document for the reader.

#include "http/api_routes.h"

#include "common/base64.h"
#include "common/ids.h"
#include "common/utf8_text.h"
#include "http/json_request.h"
#include "language/text_language.h"

#include <cctype>
#include <memory>

namespace tavro::server {

namespace {

constexpr std::size_t previewChars = 200;

/// The upload carries the file in Base64 (4 bytes for 3) plus a little JSON around it.
std::size_t uploadBodyLimit(const UploadLimits &limits)
{
    return limits.maxBytes / 3 * 4 + 64 * 1024;
}

Json metadataJson(const ImportedDocument &document)
{
    Json metadata;
    metadata["title"] = document.title;
    if (!document.author.empty())
        metadata["author"] = document.author;
    if (!document.creator.empty())
        metadata["creator"] = document.creator;
    if (!document.producer.empty())
        metadata["producer"] = document.producer;
    if (!document.language.empty())
        metadata["language"] = document.language;
    if (document.rightToLeft)
        metadata["pageProgression"] = "rtl";
    return metadata;
}

const char *fileTypeName(DocumentKind kind)
{
    return kind == DocumentKind::pdf ? "pdf" : kind == DocumentKind::epub ? "epub" : "txt";
}

/// The book language a book states ("de" for "de-AT"); nothing when it states none or another.
std::optional<std::string> statedLanguage(const ImportedDocument &document)
{
    std::string code = document.language.substr(0, document.language.find_first_of("-_"));
    for (char &c : code)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!TextLanguageIdentifier::isBookLanguage(code))
        return std::nullopt;
    return code;
}

Json documentJson(const std::string &fileName, const UploadedDocument &upload, const TextLanguageIdentifier &languages)
{
    const ImportedDocument &document = upload.document;
    const std::string text = fullText(document);
    Json reply;
    reply["documentId"] = randomUuid();
    reply["fileName"] = fileName;
    reply["fileType"] = fileTypeName(upload.kind);
    reply["pages"] = document.pageTexts.size();
    reply["uploadedAt"] = localTimestamp();
    reply["status"] = "ready";
    reply["preview"] = utf8Prefix(text, previewChars);
    reply["text"] = text;
    reply["pageTexts"] = document.pageTexts;
    reply["metadata"] = metadataJson(document);
    if (document.coverPng)
        reply["coverImageBase64"] = encodeBase64(*document.coverPng);
    // Found here, from the text the parse child returned, rather than in the app: the fingerprints
    // are the server's data like its dictionaries, and a book is judged once, when it arrives.
    // A language the book states itself (an EPUB's metadata) is taken as it stands.
    std::optional<std::string> language = statedLanguage(document);
    if (!language)
        language = languages.identify(text);
    reply["language"] = language ? Json(*language) : Json(nullptr);
    return reply;
}

} // namespace

std::vector<Route> documentRoutes(const UploadLimits &limits)
{
    // Shared by every upload; its fingerprints are read at the first one.
    auto languages = std::make_shared<const TextLanguageIdentifier>();
    return {
        {"POST", "/api/documents/upload", uploadBodyLimit(limits), [&limits, languages](const Request &req, Response &res) {
             const Json body = parseObjectBody(req);
             const std::string fileName = optionalText(body, "fileName").value_or("document");
             const std::string mimeType = optionalText(body, "mimeType").value_or("");
             const std::string base64Data = requiredText(body, "base64Data");
             sendJson(res, 200, documentJson(fileName, readUpload(fileName, mimeType, base64Data, limits), *languages));
         }, true},
    };
}

} // namespace tavro::server
