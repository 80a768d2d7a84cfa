// tavro-parse: reads one uploaded document for tavro-server and exits. The server starts it with
// its limits already in place, and it meets the server as parse_child.h describes: the document
// on standard input, its kind on descriptor 3, the reply (parse_reply.h) on standard output.
// By hand: tavro-parse < book.pdf 3< <(printf pdf) > reply

#include "documents/epub_import.h"
#include "documents/parse_child.h"
#include "documents/parse_reply.h"
#include "documents/pdf_assembly.h"
#include "documents/pdf_import.h"
#include "documents/txt_import.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace tavro::server;

/// The whole of standard input, mapped when it is a file and read otherwise.
std::string_view readInput(std::string &buffer)
{
    struct stat info {};
    if (::fstat(STDIN_FILENO, &info) == 0 && S_ISREG(info.st_mode)) {
        if (info.st_size == 0)
            return {};
        void *mapped = ::mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ, MAP_PRIVATE, STDIN_FILENO, 0);
        if (mapped != MAP_FAILED)
            return {static_cast<const char *>(mapped), static_cast<std::size_t>(info.st_size)};
    }
    char chunk[65536];
    for (ssize_t got; (got = ::read(STDIN_FILENO, chunk, sizeof chunk)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        buffer.append(chunk, static_cast<std::size_t>(got));
    }
    return buffer;
}

bool writeAll(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

ImportedDocument import(DocumentKind kind, std::string_view input)
{
    switch (kind) {
    case DocumentKind::pdf:
        return extractPdf(input);
    case DocumentKind::epub:
        return importEpub(input);
    case DocumentKind::text:
        break;
    }
    return importTxt(input);
}

std::string parse(DocumentKind kind, std::string_view input)
{
    try {
        return encodeDocumentReply(import(kind, input));
    } catch (const ImportError &refusal) {
        return encodeRefusalReply(refusal);
    } catch (const std::bad_alloc &) {
        return encodeRefusalReply(ImportError(ImportError::Kind::unreadable, fileNoun(kind) + " needs more memory to read than the server allows."));
    }
}

/// A one-page PDF with a line of text in a standard font, made here rather than read.
std::string samplePdf()
{
    const std::string content = "BT /F1 12 Tf 40 520 Td (Ein Satz.) Tj ET";
    const std::vector<std::string> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 420 595] /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
    };
    return assemblePdf(objects);
}

/// Runs both readers once on documents of our own while the child waits for its upload: the
/// first run of each pays for loading pages of code, setting up poppler, its fonts and renderer,
/// and the encoding detector, which would otherwise be paid by the upload.
void warmUp()
{
    try {
        encodeDocumentReply(importTxt("Ein Satz.\n"));
        encodeDocumentReply(extractPdf(samplePdf()));
    } catch (const std::exception &) {
        // Only a head start: the upload pays for whatever failed here.
    }
}

/// The kind, read to the end of the start descriptor; waiting here is what a spare child does.
std::string readKind()
{
    std::string kind;
    char chunk[16];
    for (ssize_t got; (got = ::read(startDescriptor, chunk, sizeof chunk)) != 0 && kind.size() < 16;) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        kind.append(chunk, static_cast<std::size_t>(got));
    }
    return kind;
}

constexpr std::string_view help =
    "Usage: tavro-parse < DOCUMENT 3< KIND > REPLY\n"
    "Reads one uploaded document for tavro-server, which starts it with its limits in place;\n"
    "not meant to be run by hand. KIND is \"pdf\", \"text\" or \"epub\".\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n";

void say(std::string_view text, int descriptor)
{
    [[maybe_unused]] const ssize_t ignored = ::write(descriptor, text.data(), text.size());
}

} // namespace

int main(int argc, char **argv)
{
    // Answered before the warm-up: asking for help must not read a document.
    if (argc > 1) {
        const std::string_view option = argv[1];
        if (option == "--help" || option == "-h") {
            say(help, STDOUT_FILENO);
            return 0;
        }
        if (option == "--version") {
            say("tavro-parse " TAVRO_VERSION "\n", STDOUT_FILENO);
            return 0;
        }
        say(help, STDERR_FILENO);
        return 2;
    }
    warmUp();
    const std::string kind = readKind();
    if (kind.empty())
        ::_exit(0); // not needed after all: the server let go of this child
    std::optional<DocumentKind> documentKind;
    for (const DocumentKind each : {DocumentKind::pdf, DocumentKind::text, DocumentKind::epub})
        if (kind == kindArgument(each))
            documentKind = each;
    if (!documentKind) {
        say(help, STDERR_FILENO);
        return 2;
    }
    std::string buffer;
    const std::string reply = parse(*documentKind, readInput(buffer));
    // Nothing is left to tidy up: leave without running poppler's global destructors.
    ::_exit(writeAll(reply) ? 0 : 1);
}
