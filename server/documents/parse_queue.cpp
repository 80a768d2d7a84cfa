#include "documents/parse_queue.h"

#include <algorithm>
#include <thread>

namespace tavro::server {

ParseQueue::ParseQueue(int parallel, int waiting)
    : m_parallel(std::max(1, parallel)), m_waiting(std::max(0, waiting))
{
}

ParseQueue::Slot::~Slot()
{
    if (m_queue)
        m_queue->leave();
}

std::optional<ParseQueue::Slot> ParseQueue::enter()
{
    std::unique_lock lock(m_mutex);
    const std::uint64_t waitingNow = m_nextTicket - m_nextAdmitted;
    const bool mustWait = waitingNow > 0 || m_running >= m_parallel;
    if (mustWait && waitingNow >= static_cast<std::uint64_t>(m_waiting))
        return std::nullopt;
    const std::uint64_t ticket = m_nextTicket++;
    // Tickets make the order strict: a slot freed while others wait goes to the oldest of them,
    // never to a newcomer that happens to wake first.
    m_changed.wait(lock, [&] { return ticket == m_nextAdmitted && m_running < m_parallel; });
    ++m_nextAdmitted;
    ++m_running;
    m_changed.notify_all();
    return Slot(*this);
}

void ParseQueue::leave()
{
    {
        std::lock_guard lock(m_mutex);
        --m_running;
    }
    m_changed.notify_all();
}

int ParseQueue::waiting() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_nextTicket - m_nextAdmitted);
}

int ParseQueue::defaultParallel()
{
    return std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 2, 4);
}

} // namespace tavro::server
