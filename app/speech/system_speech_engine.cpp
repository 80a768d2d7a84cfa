#include "system_speech_engine.h"

#include "speech_log.h"

#include <QCoro/QCoroSignal>
#include <QTimer>

#include <cmath>
#include <limits>

namespace tavro {

namespace {
Error unavailable()
{
    return Error{QStringLiteral("The system speech engine is not available")};
}

// How long an operation waits for the shared engine to be built; speech-dispatcher can hang.
constexpr auto creationLimit = std::chrono::seconds(15);

QString languageCode(const QString &locale)
{
    return locale.section(u'-', 0, 0).toLower();
}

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

SystemSpeechEngine::~SystemSpeechEngine()
{
    // A speak() still waiting for its utterance resumes and returns without touching the handle.
    Q_EMIT utteranceEnded(std::numeric_limits<quint64>::max());
}

double SystemSpeechEngine::qtRateForRate(double rate)
{
    // The common scale has 0.5 at the voice's normal pace and 1.0 about twice as fast; QTextToSpeech
    // has 0 at normal and speech-dispatcher makes +1 roughly twice and -1 half as fast. So the
    // reader's default 0.3825 gives -0.235 (a little slower than normal), its fastest 0.9 gives 0.8
    // (clearly fast) and its slowest 0.225 gives -0.55.
    return qBound(-1.0, (rate - 0.5) * 2.0, 1.0);
}

QCoro::Task<Result<void>> SystemSpeechEngine::setAwaitCompletion(bool on)
{
    m_awaitCompletion = on;
    co_return {};
}

QCoro::Task<Result<void>> SystemSpeechEngine::setLanguage(const QString &locale)
{
    // The chosen voice stays while the language stays; another language selects its first voice.
    m_settings.locale = locale;
    if (languageCode(locale) != languageCode(m_voiceLocale))
        m_settings.voiceName.clear();
    co_return {};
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

QCoro::Task<Result<void>> SystemSpeechEngine::setVoice(const QString &name, const QString &locale)
{
    if (!locale.isEmpty())
        m_settings.locale = locale;
    m_settings.voiceName = name;
    m_voiceLocale = locale;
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
    const quint64 utterance = ++m_utterance;
    m_speaking = true;
    m_speech = speech;
    m_watchdog.start(watchdogMs(text));
    if (text.trimmed().isEmpty()) {
        // QTextToSpeech ignores empty text without a word: end the utterance here, after the caller
        // has had the chance to wait for it.
        QTimer::singleShot(0, this, [this, utterance] {
            if (m_utterance == utterance && m_speaking)
                endUtterance(Ending::Completed);
        });
    } else {
        speech->speak(this, text, m_settings);
    }
    if (!m_awaitCompletion)
        co_return {};
    if (m_endedUtterance >= utterance)
        co_return {}; // ended before it could be awaited (an engine failing at once)
    // From here on only the signal's argument is read: the handle may be destroyed meanwhile.
    for (;;) {
        const quint64 ended = co_await qCoro(this, &SystemSpeechEngine::utteranceEnded);
        if (ended >= utterance)
            break;
    }
    co_return {};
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
    announceEnd(m_utterance);
}

void SystemSpeechEngine::announceEnd(quint64 utterance)
{
    m_endedUtterance = qMax(m_endedUtterance, utterance);
    Q_EMIT utteranceEnded(utterance);
}

} // namespace tavro
