// Normal word lookups while many connections hold the server: silent ones (connect, send nothing)
// or slow ones (one header byte every few seconds). Prints the lookups' latency and how many held
// connections the server had closed by the end.
//
// usage: slow_clients PORT HELD silent|slow LOOKUPS [SECONDS_BETWEEN_BYTES]

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int connectTo(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

/// One lookup on its own connection, as the desktop program asks; milliseconds, or -1 on failure.
double lookup(int port)
{
    // The body is fixed, and Content-Length is computed from its size, so the two always agree.
    const std::string body = R"({"word":"Haus","context":"","sourceLanguage":"de-DE","targetLanguage":"English"})";
    const std::string request = "POST /api/translate/word HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                                "Connection: close\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    const auto start = Clock::now();
    const int fd = connectTo(port);
    if (fd < 0)
        return -1;
    // MSG_NOSIGNAL makes a write to a closed peer return an error instead of raising SIGPIPE. A
    // partial send also counts as a failed lookup.
    bool ok = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
    std::string reply;
    char buffer[4096];
    while (ok) {
        pollfd p{fd, POLLIN, 0};
        // Each chunk gets up to 30 s. A timeout or poll error fails the lookup, so stalled replies
        // are counted as failures, not as latencies.
        if (::poll(&p, 1, 30'000) <= 0) {
            ok = false;
            break;
        }
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // With "Connection: close" the server ends the stream after its reply, so end of stream or
        // an error stops reading with ok still true. The status line then decides.
        if (n <= 0)
            break;
        reply.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    // Only a 200 counts. The time covers connect, send and the whole reply.
    if (!ok || !reply.starts_with("HTTP/1.1 200"))
        return -1;
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

/// True when the server has closed `fd` (end of stream or reset).
bool closedByServer(int fd)
{
    // A zero timeout makes this a non-blocking check of whether anything is pending.
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0)
        return false;
    char byte;
    // recv returns 0 at end of stream and -1 on reset. If the server sent data instead, one byte
    // is read and the connection still counts as open.
    return ::recv(fd, &byte, 1, MSG_DONTWAIT) <= 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s PORT HELD silent|slow LOOKUPS [SECONDS_BETWEEN_BYTES]\n", argv[0]);
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const int heldCount = std::atoi(argv[2]);
    const bool slow = std::string_view(argv[3]) == "slow";
    const int lookups = std::atoi(argv[4]);
    // Without a fifth argument, the slow connections get one byte every 3 seconds.
    const auto byteInterval = std::chrono::seconds(argc > 5 ? std::atoi(argv[5]) : 3);

    std::vector<int> held;
    for (int i = 0; i < heldCount; ++i) {
        const int fd = connectTo(port);
        // Opening stops at the first failure, and the run goes on with the connections already
        // held.
        if (fd < 0) {
            std::fprintf(stderr, "could only open %d connections\n", i);
            break;
        }
        held.push_back(fd);
    }
    // The slow ones send a request a byte at a time, forever.
    const std::string_view trickle = "POST /api/translate/word HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Filler: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
    std::size_t sent = 0;
    auto nextByte = Clock::now();

    std::vector<double> latencies;
    int failures = 0;
    for (int i = 0; i < lookups; ++i) {
        // The clock is only checked between lookups, so a byte can be late by one lookup. Because
        // nextByte advances by a fixed step, a backlog is worked off one byte per lookup.
        if (slow && Clock::now() >= nextByte) {
            for (const int fd : held)
                ::send(fd, trickle.data() + sent % trickle.size(), 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            ++sent;
            nextByte += byteInterval;
        }
        const double ms = lookup(port);
        if (ms < 0)
            ++failures;
        else
            latencies.push_back(ms);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Closures are checked only once, after the last lookup.
    const long closed = std::count_if(held.begin(), held.end(), closedByServer);
    for (const int fd : held)
        ::close(fd);

    std::sort(latencies.begin(), latencies.end());
    // The index is p times the count, truncated and capped at the last element. With 10 latencies,
    // p 0.99 gives 9.9, truncated to 9, the largest. p 0.5 gives 5, the sixth smallest.
    const auto percentile = [&](double p) {
        return latencies.empty() ? 0.0 : latencies[std::min(latencies.size() - 1, static_cast<std::size_t>(p * static_cast<double>(latencies.size())))];
    };
    std::printf("%zu %s connections held; %zu lookups answered, %d failed; latency p50 %.2f ms, p99 %.2f ms, max %.2f ms; "
                "%ld held connections closed by the server\n",
                held.size(), slow ? "slow" : "silent", latencies.size(), failures, percentile(0.5), percentile(0.99),
                latencies.empty() ? 0.0 : latencies.back(), closed);
    // Any failed lookup makes the exit status 1.
    return failures == 0 ? 0 : 1;
}
