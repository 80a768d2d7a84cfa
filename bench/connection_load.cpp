// Word lookups with one connection per request, as the desktop program makes them, from a fixed
// number of concurrent connections: as fast as the server answers, or paced to a total rate.
// Unlike wrk it times the connection's set-up too and reads the kernel's retransmission count of
// every connection, so a slow request shows whether it waited in connect(), for its answer, or for a
// lost segment to be sent again.
//
// usage: connection_load PORT CONNECTIONS SECONDS [REQUESTS_PER_SECOND]

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Sample {
    double connectMs = 0;  ///< connect() until the socket is writable (handshake done)
    double answerMs = 0;   ///< request sent until the whole reply is read (what wrk reports)
    unsigned retransmits = 0;
};

enum class State { Idle, Connecting, Waiting };

struct Slot {
    State state = State::Idle;
    int fd = -1;
    Clock::time_point due;
    Clock::time_point connectStart;
    Clock::time_point sent;
    double connectMs = 0;
    std::string reply;
};

const char *const words[] = {"Haus", "unruhigen", "Träumen", "verwandelt", "Zimmer", "Morgens", "Ungeziefer", "Rücken"};

std::string makeRequest(std::size_t i)
{
    const std::string body = std::string(R"({"word":")") + words[i % std::size(words)]
                             + R"(","context":"","sourceLanguage":"de-DE","targetLanguage":"English"})";
    return "POST /api/translate/word HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
           "Connection: close\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

/// True once `reply` holds the head and as many body bytes as it announces.
bool complete(const std::string &reply, bool &ok)
{
    const std::size_t headEnd = reply.find("\r\n\r\n");
    if (headEnd == std::string::npos)
        return false;
    ok = reply.starts_with("HTTP/1.1 200");
    std::size_t length = 0;
    const std::size_t field = reply.find("Content-Length: ");
    if (field != std::string::npos && field < headEnd)
        length = std::strtoul(reply.c_str() + field + 16, nullptr, 10);
    return reply.size() >= headEnd + 4 + length;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s PORT CONNECTIONS SECONDS [REQUESTS_PER_SECOND]\n", argv[0]);
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const int connections = std::max(1, std::atoi(argv[2]));
    const auto duration = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::atof(argv[3])));
    const double rate = argc > 4 ? std::atof(argv[4]) : 0;
    // Paced: each connection starts a request every `interval`, the connections staggered evenly.
    const auto interval = rate > 0 ? std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(connections / rate))
                                   : Clock::duration::zero();

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);

    const int poller = ::epoll_create1(EPOLL_CLOEXEC);
    std::vector<Slot> slots(static_cast<std::size_t>(connections));
    const auto begin = Clock::now();
    const auto end = begin + duration;
    for (std::size_t i = 0; i < slots.size(); ++i)
        slots[i].due = begin + interval * static_cast<long>(i) / connections;

    std::vector<Sample> samples;
    std::size_t failures = 0;
    std::size_t sequence = 0;

    const auto finish = [&](Slot &slot, bool ok) {
        if (ok) {
            tcp_info info{};
            socklen_t size = sizeof info;
            ::getsockopt(slot.fd, IPPROTO_TCP, TCP_INFO, &info, &size);
            samples.push_back({slot.connectMs, ms(Clock::now() - slot.sent), info.tcpi_total_retrans});
        } else {
            ++failures;
        }
        ::close(slot.fd);
        slot.fd = -1;
        slot.state = State::Idle;
        slot.due = rate > 0 ? std::max(slot.due + interval, Clock::now() - interval) : Clock::now();
    };
    const auto start = [&](std::size_t index) {
        Slot &slot = slots[index];
        slot.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const int one = 1;
        ::setsockopt(slot.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        slot.connectStart = Clock::now();
        slot.reply.clear();
        if (::connect(slot.fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 && errno != EINPROGRESS) {
            ++failures;
            ::close(slot.fd);
            slot.fd = -1;
            slot.due = Clock::now() + std::chrono::milliseconds(10);
            return;
        }
        slot.state = State::Connecting;
        epoll_event event{};
        event.events = EPOLLOUT | EPOLLIN;
        event.data.u64 = index;
        ::epoll_ctl(poller, EPOLL_CTL_ADD, slot.fd, &event);
    };

    std::vector<epoll_event> events(slots.size());
    for (;;) {
        const auto now = Clock::now();
        bool busy = false;
        auto next = end;
        for (std::size_t i = 0; i < slots.size(); ++i) {
            if (slots[i].state == State::Idle && now < end) {
                if (slots[i].due <= now)
                    start(i);
                else
                    next = std::min(next, slots[i].due);
            }
            busy = busy || slots[i].state != State::Idle;
        }
        if (!busy && now >= end)
            break;
        const int timeout = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count());
        const int ready = ::epoll_wait(poller, events.data(), static_cast<int>(events.size()), std::clamp(timeout, 0, 100));
        for (int e = 0; e < ready; ++e) {
            Slot &slot = slots[events[e].data.u64];
            if (slot.state == State::Connecting) {
                int error = 0;
                socklen_t size = sizeof error;
                ::getsockopt(slot.fd, SOL_SOCKET, SO_ERROR, &error, &size);
                if (error != 0) {
                    finish(slot, false);
                    continue;
                }
                slot.connectMs = ms(Clock::now() - slot.connectStart);
                const std::string request = makeRequest(sequence++);
                slot.sent = Clock::now();
                if (::send(slot.fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
                    finish(slot, false);
                    continue;
                }
                slot.state = State::Waiting;
                epoll_event event{};
                event.events = EPOLLIN;
                event.data.u64 = events[e].data.u64;
                ::epoll_ctl(poller, EPOLL_CTL_MOD, slot.fd, &event);
                continue;
            }
            char buffer[8192];
            const ssize_t n = ::recv(slot.fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                finish(slot, false);
                continue;
            }
            slot.reply.append(buffer, static_cast<std::size_t>(n));
            bool ok = false;
            if (complete(slot.reply, ok))
                finish(slot, ok);
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();

    std::vector<double> total, connect, answer;
    std::size_t retransmitted = 0, slow = 0, slowConnect = 0, slowRetransmitted = 0;
    for (const Sample &s : samples) {
        total.push_back(s.connectMs + s.answerMs);
        connect.push_back(s.connectMs);
        answer.push_back(s.answerMs);
        retransmitted += s.retransmits > 0;
        if (s.connectMs + s.answerMs > 100) {
            ++slow;
            slowConnect += s.connectMs > s.answerMs;
            slowRetransmitted += s.retransmits > 0;
        }
    }
    std::printf("%zu requests, %.0f req/s, %zu failed; connect+answer p50 %.2f ms, p90 %.2f ms, p99 %.2f ms, "
                "p99.9 %.2f ms, max %.2f ms; answer alone p99 %.2f ms; connect p99 %.2f ms\n",
                samples.size(), static_cast<double>(samples.size()) / seconds, failures, percentile(total, 0.5),
                percentile(total, 0.9), percentile(total, 0.99), percentile(total, 0.999), percentile(total, 1.0),
                percentile(answer, 0.99), percentile(connect, 0.99));
    std::printf("  client connections with a retransmission: %zu; requests over 100 ms: %zu (%zu mostly in connect, "
                "%zu with a retransmission)\n",
                retransmitted, slow, slowConnect, slowRetransmitted);
    return failures == 0 ? 0 : 1;
}
