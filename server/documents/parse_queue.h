#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

namespace tavro::server {

/// The line uploads wait in for a parse child: at most `parallel` parses run at once, the others
/// wait in arrival order, and only `waiting` may wait; an upload arriving at a full line is
/// turned away at once. Thread-safe; shared by the request threads of one server.
class ParseQueue {
public:
    ParseQueue(int parallel, int waiting);

    /// A running parse's place; leaving it (destruction) admits the next in line.
    class Slot {
    public:
        Slot(Slot &&other) noexcept : m_queue(std::exchange(other.m_queue, nullptr)) {}
        Slot &operator=(Slot &&) = delete;
        ~Slot();

    private:
        friend class ParseQueue;
        explicit Slot(ParseQueue &queue) : m_queue(&queue) {}
        ParseQueue *m_queue;
    };

    /// Waits for a free place, first come first served. Nothing when the line is full.
    std::optional<Slot> enter();

    /// How many uploads wait in line now.
    int waiting() const;

    /// Parses the machine can run side by side: its cores, at least 2 and at most 4.
    static int defaultParallel();

private:
    void leave();

    const int m_parallel;
    const int m_waiting;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::uint64_t m_nextTicket = 0; ///< handed to the next arrival
    std::uint64_t m_nextAdmitted = 0; ///< the ticket at the head of the line
    int m_running = 0;
};

} // namespace tavro::server
