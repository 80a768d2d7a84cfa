#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>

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
    explicit UtteranceEnd(std::chrono::milliseconds shortDelay)
    {
        m_shortTimer.setSingleShot(true);
        m_shortTimer.setInterval(shortDelay);
        connect(&m_shortTimer, &QTimer::timeout, this, &UtteranceEnd::complete);
    }

    bool isComplete() const { return m_complete; }

    void complete()
    {
        m_shortTimer.stop();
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
        m_shortTimer.start();
    }

Q_SIGNALS:
    void ended();

private:
    QTimer m_shortTimer;
    bool m_complete = false;
};

} // namespace reading_detail

} // namespace tavro
