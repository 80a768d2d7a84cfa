// A stand-in for tavro-parse that misbehaves on request, to test how the server treats its
// parse child and what the sandbox lets a child do. The document's first line names the act:
//   crash        dies of SIGSEGV               hang       never answers
//   flood        writes without end            garbage    answers with bytes that are no reply
//   exhaust      touches 2 GiB of memory       probe      answers with what the sandbox allowed
//   <anything>   answers with one page holding the document
// It meets the server as tavro-parse does (parse_child.h) and links only the reply format.

#include "documents/parse_child.h"
#include "documents/parse_reply.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

using namespace tavro::server;

namespace {

std::string readAll(int fd)
{
    std::string input;
    char chunk[4096];
    for (ssize_t got; (got = ::read(fd, chunk, sizeof chunk)) > 0;)
        input.append(chunk, static_cast<std::size_t>(got));
    return input;
}

void writeAll(const std::string &bytes)
{
    for (std::size_t at = 0; at < bytes.size();) {
        const ssize_t written = ::write(STDOUT_FILENO, bytes.data() + at, bytes.size() - at);
        if (written <= 0)
            std::_Exit(1);
        at += static_cast<std::size_t>(written);
    }
}

/// What a child could reach: a network socket, a written file, the server's descriptors.
std::string probe()
{
    std::string found;
    const int socketFd = ::socket(AF_INET, SOCK_STREAM, 0);
    found += socketFd >= 0 ? "socket created;" : "no socket;";
    char path[] = "/tmp/tavro-probe-XXXXXX";
    const int file = ::mkstemp(path);
    if (file >= 0) {
        found += ::write(file, "x", 1) == 1 ? "file written;" : "no file written;";
        ::unlink(path);
    } else {
        found += "no file written;";
    }
    int open = 0;
    for (int fd = startDescriptor + 1; fd < 1024; ++fd)
        open += (fd != socketFd && fd != file && ::fcntl(fd, F_GETFD) >= 0) ? 1 : 0;
    found += std::to_string(open) + " inherited descriptors";
    return found;
}

} // namespace

int main()
{
    if (readAll(startDescriptor).empty())
        return 0; // a spare the server did not need
    const std::string input = readAll(STDIN_FILENO);
    const std::string act = input.substr(0, input.find('\n'));
    if (act == "crash")
        std::raise(SIGSEGV);
    if (act == "hang")
        std::this_thread::sleep_for(std::chrono::hours(1));
    if (act == "flood")
        for (const std::string block(1 << 16, 'x');;)
            writeAll(block);
    if (act == "garbage") {
        writeAll("D\x07not a reply");
        return 0;
    }
    if (act == "exhaust") {
        const std::size_t size = std::size_t(2) << 30;
        auto *memory = static_cast<char *>(std::malloc(size));
        if (!memory)
            std::abort();
        std::memset(memory, 1, size);
        writeAll(encodeDocumentReply({{"all of it"}, {}, {}, {}, {}, {}}));
        return 0;
    }
    ImportedDocument document;
    document.pageTexts.push_back(act == "probe" ? probe() : input);
    writeAll(encodeDocumentReply(document));
    return 0;
}
