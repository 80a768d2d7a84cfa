#pragma once
// A plain TCP connection to a test server, for requests no well-behaved client sends: partial
// request lines, trickled headers, lying lengths.

#include <chrono>
#include <string>
#include <string_view>

namespace tavro::server::test {

struct RawReply {
    int status = 0; ///< 0: no complete reply head arrived in time
    std::string head;
    std::string body;
};

class RawConnection {
public:
    /// Connects to 127.0.0.1:port; throws std::runtime_error when that fails.
    explicit RawConnection(int port);
    ~RawConnection();
    RawConnection(const RawConnection &) = delete;
    RawConnection &operator=(const RawConnection &) = delete;

    /// Sends all of `bytes`; false once the server no longer takes them.
    bool send(std::string_view bytes);
    /// Reads one reply: its head and a body of its Content-Length.
    RawReply readReply(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    /// What one receive call returns once the first bytes are there (empty after `timeout`).
    std::string receiveOnce(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    /// True when the server ends the connection within `timeout`; bytes still arriving are dropped.
    bool closedWithin(std::chrono::milliseconds timeout);

private:
    bool waitReadable(std::chrono::steady_clock::time_point deadline) const;

    int m_socket = -1;
    std::string m_pending;
};

} // namespace tavro::server::test
