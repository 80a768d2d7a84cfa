#include "speech/system_speech_engine.h"

#include "speech/speech_log.h"

#include <QTimer>

#include <cmath>

namespace tavro {

namespace {
Error unavailable()
{
    return Error{QStringLiteral("The system speech engine is not available")};
}

// How long an operation waits for the shared engine to be built; speech-dispatcher can hang.
constexpr auto creationLimit = std::chrono::seconds(15);

// Longer than any utterance takes even at the slowest rate: speech-dispatcher without a working
// audio output stays "speaking" for ever, and a speak() awaiting completion must still end.
int watchdogMs(const QString &text)
{
    return 5000 + 250 * int(qMin<qsizetype>(text.size(), 100000));
}
} // namespace

SystemSpeechEngine::SystemSpeechEngine(QObject *parent) : SpeechEngine(parent)
{
    m_watchdog.setSingleShot(true);
    connect(&m_watchdog, &QTimer::timeout, this, [this] {
        qCWarning(lcSpeech) << "The system speech engine did not finish an utterance; stopping it";
        endUtterance(Ending::Failed, QStringLiteral("The system speech engine did not finish speaking"));
        if (m_speech)
            (void)m_speech->stop(this);
    });
}

double SystemSpeechEngine::qtRateForRate(double rate)
{
    // The common scale has 0.5 at the voice's normal pace and 1.0 about twice as fast; QTextToSpeech
    // has 0 at normal and speech-dispatcher makes +1 roughly twice and -1 half as fast. So the
    // reader's default 0.3825 gives -0.235 (a little slower than normal), its fastest 0.9 gives 0.8
    // (clearly fast) and its slowest 0.225 gives -0.55.
    return qBound(-1.0, (rate - 0.5) * 2.0, 1.0);
}

QCoro::Task<Result<void>> SystemSpeechEngine::setVolume(double volume)
{
    m_settings.volume = qBound(0.0, volume, 1.0);
    co_return {};
}

QCoro::Task<Result<void>> SystemSpeechEngine::setPitch(double pitch)
{
    // 1.0 is the voice's own pitch (QTextToSpeech's 0); 2.0 and 0.5 are its extremes, +1 and -1.
    m_settings.pitch = pitch > 0 ? qBound(-1.0, std::log2(pitch), 1.0) : -1.0;
    co_return {};
}

QCoro::Task<Result<void>> SystemSpeechEngine::setSpeechRate(double rate)
{
    m_settings.rate = qtRateForRate(rate);
    co_return {};
}

QCoro::Task<QList<VoiceInfo>> SystemSpeechEngine::voices()
{
    SystemSpeech *speech = co_await SystemSpeech::shared(creationLimit);
    co_return speech ? speech->voices() : QList<VoiceInfo>{};
}

QCoro::Task<Result<void>> SystemSpeechEngine::speak(const QString &text)
{
    QPointer guard(this);
    SystemSpeech *speech = co_await SystemSpeech::shared(creationLimit);
    if (!guard)
        co_return {};
    if (!speech)
        co_return unavailable();

    if (m_speaking)
        endUtterance(Ending::Silent);
    if (text.trimmed().isEmpty())
        co_await speech->stop(this); // nothing to say, but whatever this handle said ends
    if (!guard)
        co_return {};
    const quint64 utterance = beginUtterance();
    m_speaking = true;
    m_speech = speech;
    m_watchdog.start(watchdogMs(text));
    if (text.trimmed().isEmpty()) {
        // QTextToSpeech ignores empty text without a word: end the utterance here, after the caller
        // has had the chance to wait for it.
        QTimer::singleShot(0, this, [this, utterance] {
            if (currentUtterance() == utterance && m_speaking)
                endUtterance(Ending::Completed);
        });
    } else {
        SystemSpeechSettings settings = m_settings;
        settings.locale = locale();
        settings.voiceName = voiceName();
        speech->speak(this, text, settings);
    }
    co_return co_await awaitEnd(utterance);
}

QCoro::Task<Result<void>> SystemSpeechEngine::stop()
{
    if (!m_speaking)
        co_return {};
    QPointer guard(this);
    SystemSpeech *speech = co_await SystemSpeech::shared(creationLimit);
    if (!guard)
        co_return {};
    if (speech)
        co_await speech->stop(this);
    if (guard && m_speaking)
        endUtterance(Ending::Silent); // an empty utterance, not yet ended by its timer
    co_return {};
}

void SystemSpeechEngine::endUtterance(Ending ending, const QString &error)
{
    if (!m_speaking)
        return;
    m_speaking = false;
    m_watchdog.stop();
    if (ending == Ending::Completed)
        Q_EMIT completed();
    else if (ending == Ending::Failed)
        Q_EMIT errorOccurred(error);
    announceEnd(currentUtterance());
}

} // namespace tavro
