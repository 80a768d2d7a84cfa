/*
 * Supplies the real clock for playback: a QTimer-backed PlaybackTimer and a steady-clock reading
 * in milliseconds.
 */
#include "services/reading/playback_timer.h"

#include <QTimer>

namespace tavro {

namespace {

class ClockTimer final : public PlaybackTimer {
public:
    ClockTimer()
    {
        // The timer is single-shot, so timeout() fires once per start(), and QTimer::start on a
        // running timer restarts it.
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, &PlaybackTimer::timeout);
    }

    void start(std::chrono::milliseconds delay) override { m_timer.start(delay); }
    void stop() override { m_timer.stop(); }

private:
    QTimer m_timer;
};

} // namespace

std::unique_ptr<PlaybackTimer> makeClockTimer()
{
    return std::make_unique<ClockTimer>();
}

std::chrono::milliseconds steadyNow()
{
    // The steady clock means wall-clock changes never alter a measured duration.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

} // namespace tavro
