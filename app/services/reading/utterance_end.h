#pragma once

#include "services/reading/playback_timer.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

namespace tavro {

namespace reading_detail {

/// The end of one utterance: completion, an error, or the short timer after the last word. Ends
/// once; what comes later (a late completion, a stray progress event) changes nothing. Emitting
/// ended() only once also matters to QCoro 0.8: its signal awaiter resumes through a queued call,
/// and a second emission queued behind the first would reach an awaiter that no longer exists.
/// The owner deletes this object right after the wait, which drops anything still queued for it.
class UtteranceEnd : public QObject {
    Q_OBJECT
public:
    /// The timers wait `shortDelay` after the last word and `bound` in all (started by startBound).
    UtteranceEnd(const PlaybackTimerFactory &makeTimer, std::chrono::milliseconds shortDelay)
        : m_shortTimer(makeTimer())
        , m_boundTimer(makeTimer())
        , m_shortDelay(shortDelay)
    {
        connect(m_shortTimer.get(), &PlaybackTimer::timeout, this, &UtteranceEnd::complete);
        connect(m_boundTimer.get(), &PlaybackTimer::timeout, this, &UtteranceEnd::complete);
    }

    /// The engine may never report the end: the utterance ends after `bound` at the latest.
    void startBound(std::chrono::milliseconds bound) { m_boundTimer->start(bound); }

    bool isComplete() const { return m_complete; }

    void complete()
    {
        m_shortTimer->stop();
        m_boundTimer->stop();
        if (m_complete)
            return;
        m_complete = true;
        Q_EMIT ended();
    }

    /// Some engines never report the end of an utterance; the last word's progress event is the
    /// best sign, so the utterance counts as ended shortly after it.
    void wordReached(const QString &text, int, int end, const QString &)
    {
        if (end < text.size())
            return;
        m_shortTimer->start(m_shortDelay);
    }

Q_SIGNALS:
    void ended();

private:
    std::unique_ptr<PlaybackTimer> m_shortTimer;
    std::unique_ptr<PlaybackTimer> m_boundTimer;
    std::chrono::milliseconds m_shortDelay;
    bool m_complete = false;
};

} // namespace reading_detail

} // namespace tavro
