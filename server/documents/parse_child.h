#pragma once
// Reading an uploaded document in a short-lived child process, so that a hostile or broken file
// can take neither the server's memory nor its cores nor the server itself: the child is
// tavro-parse (programs/tavro_parse.cpp), started afresh for every document.

#include "documents/imported_document.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace tavro::server {

struct ChildLimits {
    std::filesystem::path program;               ///< empty: parseProgramFor(the running program)
    std::chrono::milliseconds timeLimit{60'000}; ///< wall time; the child is killed when it passes
    std::size_t memoryBytes = std::size_t(1) << 30; ///< the child's address space
    std::size_t replyBytes = std::size_t(256) << 20; ///< the most the child may write back
};

/// Reads `bytes` as a document of `kind` in a new child process. The child's limits are set
/// between fork and exec, before it reads a byte: address space, CPU seconds, no file written,
/// no core dump, no socket created (seccomp), no descriptor inherited but its own three. The
/// parent reads the reply and kills the child when the wall time or the reply size passes its
/// limit. One child is started ahead of need, so that an upload does not wait for the start;
/// each child reads one document only. The network is closed by refusing socket() rather than
/// by a network namespace: a namespace costs about 4 ms more per child (measured on the
/// development machine), and a child that can create no socket and inherits none reaches no
/// network either way.
/// Throws ImportError: the child's own refusal (tooLarge or unreadable), or unreadable when it
/// crashed, hit a limit or was killed. Throws std::runtime_error when the child cannot be started at all.
/// Blocks the calling thread; any number of threads may call it at once.
ImportedDocument parseInChild(DocumentKind kind, std::string_view bytes, const ChildLimits &limits);

/// Where the server at `serverProgram` finds tavro-parse: beside itself, as in a build tree, or
/// else where an installation keeps helpers, PREFIX/libexec/tavro/tavro-parse for PREFIX/bin/tavro-server.
std::filesystem::path parseProgramFor(const std::filesystem::path &serverProgram);

/// How parent and child meet. The child starts with the document on standard input (an
/// in-memory file, empty at first), its reply going to standard output, and a socket on
/// descriptor 3 on which it waits for the document's kind, "pdf", "text" or "epub", and the socket's end:
/// then the document is complete. A child whose socket ends without a kind leaves quietly.
/// Exit code `sandboxFailureExitCode` means the limits could not be set.
inline constexpr int startDescriptor = 3;
inline constexpr int sandboxFailureExitCode = 125;
inline constexpr const char *pdfKindArgument = "pdf";
inline constexpr const char *textKindArgument = "text";
inline constexpr const char *epubKindArgument = "epub";

/// The kind's word on the start descriptor.
inline const char *kindArgument(DocumentKind kind)
{
    return kind == DocumentKind::pdf ? pdfKindArgument : kind == DocumentKind::epub ? epubKindArgument : textKindArgument;
}

/// How a message to the user names a file of this kind.
inline std::string fileNoun(DocumentKind kind)
{
    return kind == DocumentKind::pdf ? "The PDF file" : kind == DocumentKind::epub ? "The EPUB file" : "The text file";
}

} // namespace tavro::server
