#include "documents/document_upload.h"

#include "common/base64.h"
#include "documents/epub_import.h"
#include "documents/parse_child.h"
#include "documents/pdf_import.h"
#include "documents/txt_import.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>

namespace tavro::server {

namespace {

std::string lowerAscii(std::string_view text)
{
    std::string s(text);
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool looksLikeText(const std::string &bytes)
{
    const std::size_t n = std::min<std::size_t>(bytes.size(), 4096);
    return std::find(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n), '\0') == bytes.begin() + static_cast<std::ptrdiff_t>(n)
        || bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF");
}

std::string megabytes(std::size_t bytes)
{
    const double mb = static_cast<double>(bytes) / (1024.0 * 1024.0);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, mb >= 1 ? "%.0f MB" : "%.2f MB", mb);
    return buffer;
}

ImportError tooLarge(const UploadLimits &limits)
{
    return ImportError(ImportError::Kind::tooLarge,
                       "The file is larger than the upload limit of " + megabytes(limits.maxBytes) + ".");
}

/// The file's bytes, checked for size before and after decoding: an encoded text far beyond the
/// limit is refused before it costs the memory of its decoding.
std::string decodedFile(std::string_view base64Data, const UploadLimits &limits)
{
    if (decodedLengthBound(base64Data.size()) > limits.maxBytes + 2)
        throw tooLarge(limits);
    std::optional<std::string> bytes = decodeBase64(base64Data);
    if (!bytes)
        throw ImportError(ImportError::Kind::badEncoding, "The file is not valid Base64.");
    if (bytes->size() > limits.maxBytes)
        throw tooLarge(limits);
    if (bytes->empty())
        throw ImportError(ImportError::Kind::empty, "This file is empty: there is no text to read.");
    return std::move(*bytes);
}

DocumentKind kindOf(const std::string &bytes, const std::string &fileName, std::string_view declaredType)
{
    const std::string mimeType = lowerAscii(declaredType);
    const auto dot = fileName.rfind('.');
    const std::string extension = lowerAscii(dot == std::string::npos ? std::string_view() : std::string_view(fileName).substr(dot + 1));
    // The bytes decide over the declared type, except that a text may mention "%PDF-" early on.
    // A file that says it is an EPUB is read as one even when it is no ZIP: then it is refused as
    // any damaged file is, rather than read as text.
    if (!bytes.starts_with("%PDF-")
        && (looksLikeEpub(bytes) || mimeType == "application/epub+zip" || extension == "epub"))
        return DocumentKind::epub;
    if (bytes.starts_with("%PDF-") || mimeType == "application/pdf"
        || (!mimeType.starts_with("text/") && (looksLikePdf(bytes) || extension == "pdf")))
        return DocumentKind::pdf;
    if (mimeType.starts_with("text/") || extension == "txt" || (mimeType.empty() && looksLikeText(bytes)))
        return DocumentKind::text;
    throw ImportError(ImportError::Kind::unsupportedType,
                      "Unsupported file type: only PDF, EPUB and plain-text files can be imported.");
}

ImportedDocument readInChild(DocumentKind kind, std::string_view bytes, const UploadLimits &limits)
{
    const std::optional<ParseQueue::Slot> slot = limits.queue->enter();
    if (!slot)
        throw ImportError(ImportError::Kind::busy, "The server is busy reading other documents. Try again in a minute.");
    ChildLimits child;
    child.program = limits.parseProgram;
    child.timeLimit = limits.timeLimit;
    child.memoryBytes = limits.memoryBytes;
    // Decoding a text file at most triples it (one bad byte becomes a three-byte U+FFFD), and a
    // book's compressed PDF or EPUB text grows about as much; a reply beyond that is refused.
    child.replyBytes = 3 * limits.maxBytes + (std::size_t(16) << 20);
    return parseInChild(kind, bytes, child);
}

} // namespace

UploadedDocument readUpload(const std::string &fileName, std::string_view mimeType, std::string_view base64Data,
                            const UploadLimits &limits)
{
    const std::string bytes = decodedFile(base64Data, limits);
    const DocumentKind kind = kindOf(bytes, fileName, mimeType);
    UploadedDocument upload{kind, readInChild(kind, bytes, limits)};
    if (upload.document.title.empty())
        upload.document.title = titleFromFileName(fileName);
    return upload;
}

std::string fullText(const ImportedDocument &document)
{
    std::string text;
    for (const std::string &page : document.pageTexts) {
        if (!text.empty() && !page.empty())
            text += "\n\n";
        text += page;
    }
    return text;
}

} // namespace tavro::server
