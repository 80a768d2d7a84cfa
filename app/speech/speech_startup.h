#pragma once

#include <QCoro/QCoroTask>
#include <QObject>

namespace tavro {

/// This run's speech engine is chosen once, after the first frame (the system engine may take up
/// to two seconds to answer). Screens that need speech before that wait here instead of speaking
/// with no engine at all.
class SpeechStartup : public QObject {
    Q_OBJECT
public:
    static SpeechStartup &instance();

    /// Chooses the engine (TAVRO_SPEECH, else the system's voices when they answer in time, else
    /// the built-in engine) and marks it ready. Runs once; later calls do nothing.
    void choose();
    /// True once an engine factory is installed: by choose(), or directly (tests, benchmarks).
    bool isReady();
    /// Completes at once when ready, else when choose() has finished.
    QCoro::Task<> whenReady();

Q_SIGNALS:
    void ready();

private:
    SpeechStartup() = default;
    void markReady();

    bool m_ready = false;
    bool m_choosing = false;
};

} // namespace tavro
