#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

namespace tavro {

/// A single-shot timer for playback's waits: the gap between utterances, the bound on one
/// utterance, the short wait after its last word. ReadingService makes each of them through a
/// PlaybackTimerFactory, so a test can step them by hand instead of waiting on the clock.
/// Lives on the thread that made it.
class PlaybackTimer : public QObject {
    Q_OBJECT
public:
    /// Starts (or restarts) the timer: timeout() follows once, `delay` later, unless stop() comes first.
    virtual void start(std::chrono::milliseconds delay) = 0;
    virtual void stop() = 0;

Q_SIGNALS:
    void timeout();
};

using PlaybackTimerFactory = std::function<std::unique_ptr<PlaybackTimer>()>;

/// A timer on the event loop's clock; what the program uses.
std::unique_ptr<PlaybackTimer> makeClockTimer();

/// Milliseconds on the steady clock; what the program measures with.
std::chrono::milliseconds steadyNow();

} // namespace tavro
