/*
 * Implements RawConnection over a blocking loopback TCP socket: the constructor connects, send
 * writes until every byte is taken, and the receive methods wait through waitReadable, which turns
 * an absolute deadline into a poll timeout. readReply keeps bytes past one reply in m_pending so
 * the next readReply starts from them; receiveOnce and closedWithin read the socket directly and
 * do not look at m_pending.
 */
#include "tests/server/raw_connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace tavro::server::test {

using Clock = std::chrono::steady_clock;

RawConnection::RawConnection(int port)
{
    // SOCK_CLOEXEC keeps the descriptor out of child processes the test may start.
    m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Handles both a failed socket call and a failed connect; the descriptor is closed here
    // because a destructor does not run when the constructor throws.
    if (m_socket < 0 || ::connect(m_socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        if (m_socket >= 0)
            ::close(m_socket);
        throw std::runtime_error("cannot connect to the test server");
    }
}

RawConnection::~RawConnection()
{
    ::close(m_socket);
}

bool RawConnection::send(std::string_view bytes)
{
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a write to a connection the server closed into an error return
        // instead of SIGPIPE, so send can report false.
        const ssize_t n = ::send(m_socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        // A partial write drops what was sent and loops for the rest.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool RawConnection::waitReadable(Clock::time_point deadline) const
{
    // A deadline already past gives false without polling, so several waits against one deadline
    // share a single time budget.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0)
        return false;
    pollfd fd{m_socket, POLLIN, 0};
    // Any poll event counts, including end of stream or hang-up, so the following recv decides
    // what happened.
    return ::poll(&fd, 1, static_cast<int>(left)) > 0;
}

std::string RawConnection::receiveOnce(std::chrono::milliseconds timeout)
{
    if (!waitReadable(Clock::now() + timeout))
        return {};
    char buffer[65536];
    const ssize_t n = ::recv(m_socket, buffer, sizeof buffer, 0);
    // End of stream and receive errors both give an empty string, the same as a timeout.
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

// Each pass parses the head once the blank line is buffered, returns when head plus Content-Length
// body bytes are there, and otherwise waits and reads more. Example: "HTTP/1.1 404 ..." gives
// status 404 from characters 9 to 11, and "Content-Length: 5" needs headEnd + 4 + 5 bytes. Without
// that header the body is empty; timeout or close returns status 0.
RawReply RawConnection::readReply(std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    RawReply reply;
    std::size_t headEnd = std::string::npos;
    std::size_t bodyLength = 0;
    for (;;) {
        if (headEnd == std::string::npos && (headEnd = m_pending.find("\r\n\r\n")) != std::string::npos) {
            reply.head = m_pending.substr(0, headEnd + 4);
            if (reply.head.starts_with("HTTP/1.") && reply.head.size() > 12)
                reply.status = std::stoi(reply.head.substr(9, 3));
            // If both spellings are present, the later one wins.
            for (const char *name : {"\r\nContent-Length: ", "\r\ncontent-length: "}) {
                if (const auto at = reply.head.find(name); at != std::string::npos)
                    bodyLength = std::stoul(reply.head.substr(at + std::string_view(name).size()));
            }
        }
        if (headEnd != std::string::npos && m_pending.size() >= headEnd + 4 + bodyLength) {
            reply.body = m_pending.substr(headEnd + 4, bodyLength);
            // Bytes after this reply stay buffered for the next readReply call.
            m_pending.erase(0, headEnd + 4 + bodyLength);
            return reply;
        }
        if (!waitReadable(deadline))
            return {};
        char buffer[65536];
        const ssize_t n = ::recv(m_socket, buffer, sizeof buffer, 0);
        if (n <= 0)
            return {};
        m_pending.append(buffer, static_cast<std::size_t>(n));
    }
}

// Incoming data is read and dropped until recv reports end of stream or an error (true) or the
// deadline passes with the socket still open (false).
bool RawConnection::closedWithin(std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    char buffer[65536];
    while (waitReadable(deadline)) {
        const ssize_t n = ::recv(m_socket, buffer, sizeof buffer, 0);
        if (n <= 0)
            return true;
    }
    return false;
}

} // namespace tavro::server::test
