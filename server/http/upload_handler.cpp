/*
 * Turns a Base64 upload into the reader's document reply. handleUpload checks the size twice:
 * first from a bound on the encoded length, before decoding, then exactly afterwards. It picks PDF
 * or text from the bytes, the MIME type and the extension. readDocument then waits for a slot in
 * the shared ParseQueue and parses in a child process capped in time, memory and reply size. The
 * pages are joined into one text, and the reply carries it with a fresh id, a preview and
 * metadata.
 */
#include "http/upload_handler.h"

#include "common/base64.h"
#include "common/ids.h"
#include "common/utf8_text.h"
#include "documents/parse_child.h"
#include "documents/pdf_import.h"
#include "documents/txt_import.h"

#include <algorithm>

namespace tavro::server {

namespace {

// Length of the reply's preview, as passed to utf8Prefix.
constexpr std::size_t previewChars = 200;

std::string lowerAscii(std::string s)
{
    // tolower gets an unsigned char value, since a negative char argument is undefined behaviour.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Text when the first 4096 bytes hold no NUL, or when the bytes begin with a UTF-16 byte-order
// mark, whose ASCII characters do contain NULs. "abc" passes; "ab\0c" without a mark does not.
bool looksLikeText(const std::string &bytes)
{
    const std::size_t n = std::min<std::size_t>(bytes.size(), 4096);
    return std::find(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n), '\0') == bytes.begin() + static_cast<std::ptrdiff_t>(n)
        || bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF");
}

std::string megabytes(std::size_t bytes)
{
    // 64 MiB prints "64 MB"; 500 KiB is 0.488 and prints "0.49 MB".
    const double mb = static_cast<double>(bytes) / (1024.0 * 1024.0);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, mb >= 1 ? "%.0f MB" : "%.2f MB", mb);
    return buffer;
}

ImportedDocument readDocument(DocumentKind kind, std::string_view bytes, const UploadLimits &limits)
{
    // An empty optional means the line is full. The slot is a local, so it is held across the
    // whole child parse below.
    const std::optional<ParseQueue::Slot> slot = limits.queue->enter();
    if (!slot)
        throw HttpError(503, "The server is busy reading other documents. Try again in a minute.");
    ChildLimits child;
    child.program = limits.parseProgram;
    child.timeLimit = limits.timeLimit;
    child.memoryBytes = limits.memoryBytes;
    // Decoding a text file at most triples it (one bad byte becomes a three-byte U+FFFD), and a
    // book's compressed PDF text grows about as much; a reply beyond that is refused.
    child.replyBytes = 3 * limits.maxBytes + (std::size_t(16) << 20);
    try {
        return parseInChild(kind, bytes, child);
    } catch (const ImportError &refusal) {
        throw HttpError(refusal.status(), refusal.what());
    }
}

} // namespace

Json handleUpload(const Json &request, const UploadLimits &limits)
{
    const std::string fileName = optionalText(request, "fileName").value_or("document");
    const std::string mimeType = lowerAscii(optionalText(request, "mimeType").value_or(""));
    const std::string encoded = requiredText(request, "base64Data");
    // This test runs before decoding, so an oversized upload is refused without allocating its
    // decoded bytes. The two bytes of slack allow for the bound's rounding, and the exact size is
    // checked after decoding.
    if (decodedLengthBound(encoded.size()) > limits.maxBytes + 2)
        throw HttpError(413, "The file is larger than the upload limit of " + megabytes(limits.maxBytes) + ".");
    std::optional<std::string> bytes = decodeBase64(encoded);
    if (!bytes)
        throw HttpError(400, "The member \"base64Data\" is not valid Base64.");
    if (bytes->size() > limits.maxBytes)
        throw HttpError(413, "The file is larger than the upload limit of " + megabytes(limits.maxBytes) + ".");
    if (bytes->empty())
        throw HttpError(422, "The file is empty.");

    // The text after the last dot, lowercased: "Book.PDF" gives "pdf" and "README" gives "".
    const std::string extension = lowerAscii(fileName.substr(fileName.rfind('.') == std::string::npos ? fileName.size() : fileName.rfind('.') + 1));
    // The bytes decide over the declared type, except that a text may mention "%PDF-" early on.
    const bool pdf = bytes->starts_with("%PDF-") || mimeType == "application/pdf"
                  || (!mimeType.starts_with("text/") && (looksLikePdf(*bytes) || extension == "pdf"));
    // Without a MIME type or a .txt name, only looksLikeText can make a file text.
    const bool text = !pdf && (mimeType.starts_with("text/") || extension == "txt" || (mimeType.empty() && looksLikeText(*bytes)));
    if (!pdf && !text)
        throw HttpError(415, "Unsupported file type: only PDF and plain-text files can be imported.");

    ImportedDocument document = readDocument(pdf ? DocumentKind::pdf : DocumentKind::text, *bytes, limits);
    // A title from the document's own metadata wins; otherwise the file name supplies it.
    if (document.title.empty())
        document.title = titleFromFileName(fileName);

    std::string fullText;
    // Pages are joined by a blank line, with no separator before or after an empty page: "A", "",
    // "B" gives "A\n\nB".
    for (const std::string &page : document.pageTexts) {
        if (!fullText.empty() && !page.empty())
            fullText += "\n\n";
        fullText += page;
    }

    Json reply;
    reply["documentId"] = randomUuid();
    reply["fileName"] = fileName;
    reply["fileType"] = pdf ? "pdf" : "txt";
    // Counts every page, empty ones included.
    reply["pages"] = document.pageTexts.size();
    reply["uploadedAt"] = localTimestamp();
    reply["status"] = "ready";
    reply["preview"] = utf8Prefix(fullText, previewChars);
    reply["text"] = fullText;
    reply["pageTexts"] = document.pageTexts;
    Json metadata;
    metadata["title"] = document.title;
    if (!document.author.empty())
        metadata["author"] = document.author;
    if (!document.creator.empty())
        metadata["creator"] = document.creator;
    if (!document.producer.empty())
        metadata["producer"] = document.producer;
    reply["metadata"] = std::move(metadata);
    if (document.coverPng)
        reply["coverImageBase64"] = encodeBase64(*document.coverPng);
    return reply;
}

} // namespace tavro::server
