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
#include <optional>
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

/// The connections and what they measured; all on one thread, driven by epoll.
class Load {
public:
    Load(int port, int connections, Clock::duration interval)
        : m_slots(static_cast<std::size_t>(connections)), m_interval(interval), m_poller(::epoll_create1(EPOLL_CLOEXEC))
    {
        m_address.sin_family = AF_INET;
        m_address.sin_port = htons(static_cast<std::uint16_t>(port));
        m_address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    ~Load() { ::close(m_poller); }

    /// Runs for `duration`, then waits for the requests under way. Returns the seconds taken.
    double run(Clock::duration duration)
    {
        const auto begin = Clock::now();
        const auto end = begin + duration;
        // Paced connections are staggered evenly over one interval.
        for (std::size_t i = 0; i < m_slots.size(); ++i)
            m_slots[i].due = begin + m_interval * static_cast<long>(i) / static_cast<long>(m_slots.size());
        std::vector<epoll_event> events(m_slots.size());
        for (;;) {
            const auto next = startDue(end);
            if (!next)
                break;
            const int timeout = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now()).count());
            const int ready = ::epoll_wait(m_poller, events.data(), static_cast<int>(events.size()), std::clamp(timeout, 0, 100));
            for (int e = 0; e < ready; ++e) {
                Slot &slot = m_slots[events[e].data.u64];
                if (slot.state == State::Connecting)
                    onConnected(slot, events[e].data.u64);
                else
                    onReadable(slot);
            }
        }
        return std::chrono::duration<double>(Clock::now() - begin).count();
    }

    void report(double seconds) const;
    bool anyFailed() const { return m_failures > 0; }

private:
    /// Starts every idle connection whose time has come; returns when to look again, or nothing
    /// once the time is up and no request is under way.
    std::optional<Clock::time_point> startDue(Clock::time_point end)
    {
        const auto now = Clock::now();
        bool busy = false;
        auto next = end;
        for (std::size_t i = 0; i < m_slots.size(); ++i) {
            if (m_slots[i].state == State::Idle && now < end) {
                if (m_slots[i].due <= now)
                    start(i);
                else
                    next = std::min(next, m_slots[i].due);
            }
            busy = busy || m_slots[i].state != State::Idle;
        }
        if (!busy && now >= end)
            return std::nullopt;
        return next;
    }

    void start(std::size_t index)
    {
        Slot &slot = m_slots[index];
        slot.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const int one = 1;
        ::setsockopt(slot.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        slot.connectStart = Clock::now();
        slot.reply.clear();
        if (::connect(slot.fd, reinterpret_cast<const sockaddr *>(&m_address), sizeof m_address) != 0 && errno != EINPROGRESS) {
            ++m_failures;
            ::close(slot.fd);
            slot.fd = -1;
            slot.due = Clock::now() + std::chrono::milliseconds(10);
            return;
        }
        slot.state = State::Connecting;
        epoll_event event{};
        event.events = EPOLLOUT | EPOLLIN;
        event.data.u64 = index;
        ::epoll_ctl(m_poller, EPOLL_CTL_ADD, slot.fd, &event);
    }

    void onConnected(Slot &slot, std::uint64_t index)
    {
        int error = 0;
        socklen_t size = sizeof error;
        ::getsockopt(slot.fd, SOL_SOCKET, SO_ERROR, &error, &size);
        if (error != 0)
            return finish(slot, false);
        slot.connectMs = ms(Clock::now() - slot.connectStart);
        const std::string request = makeRequest(m_sequence++);
        slot.sent = Clock::now();
        if (::send(slot.fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
            return finish(slot, false);
        slot.state = State::Waiting;
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = index;
        ::epoll_ctl(m_poller, EPOLL_CTL_MOD, slot.fd, &event);
    }

    void onReadable(Slot &slot)
    {
        char buffer[8192];
        const ssize_t n = ::recv(slot.fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return finish(slot, false);
        slot.reply.append(buffer, static_cast<std::size_t>(n));
        bool ok = false;
        if (complete(slot.reply, ok))
            finish(slot, ok);
    }

    void finish(Slot &slot, bool ok)
    {
        if (ok) {
            tcp_info info{};
            socklen_t size = sizeof info;
            ::getsockopt(slot.fd, IPPROTO_TCP, TCP_INFO, &info, &size);
            m_samples.push_back({slot.connectMs, ms(Clock::now() - slot.sent), info.tcpi_total_retrans});
        } else {
            ++m_failures;
        }
        ::close(slot.fd);
        slot.fd = -1;
        slot.state = State::Idle;
        // Paced: the next request at its time, or at once when this one ran past it.
        slot.due = m_interval > Clock::duration::zero() ? std::max(slot.due + m_interval, Clock::now() - m_interval) : Clock::now();
    }

    std::vector<Slot> m_slots;
    Clock::duration m_interval;
    int m_poller;
    sockaddr_in m_address{};
    std::vector<Sample> m_samples;
    std::size_t m_failures = 0;
    std::size_t m_sequence = 0;
};

void Load::report(double seconds) const
{
    std::vector<double> total, connect, answer;
    std::size_t retransmitted = 0, slow = 0, slowConnect = 0, slowRetransmitted = 0;
    for (const Sample &s : m_samples) {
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
                m_samples.size(), static_cast<double>(m_samples.size()) / seconds, m_failures, percentile(total, 0.5),
                percentile(total, 0.9), percentile(total, 0.99), percentile(total, 0.999), percentile(total, 1.0),
                percentile(answer, 0.99), percentile(connect, 0.99));
    std::printf("  client connections with a retransmission: %zu; requests over 100 ms: %zu (%zu mostly in connect, "
                "%zu with a retransmission)\n",
                retransmitted, slow, slowConnect, slowRetransmitted);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s PORT CONNECTIONS SECONDS [REQUESTS_PER_SECOND]\n", argv[0]);
        return 2;
    }
    const int connections = std::max(1, std::atoi(argv[2]));
    const double rate = argc > 4 ? std::atof(argv[4]) : 0;
    // Paced: each connection starts a request every `interval`.
    const auto interval = rate > 0 ? std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(connections / rate))
                                   : Clock::duration::zero();
    Load load(std::atoi(argv[1]), connections, interval);
    const double seconds = load.run(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::atof(argv[3]))));
    load.report(seconds);
    return load.anyFailed() ? 1 : 0;
}
