#include "speech/system_speech.h"

#include "speech/speech_log.h"
#include "speech/system_speech_engine.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QTextToSpeech>
#include <QThread>

using namespace std::chrono_literals;

namespace tavro {

namespace {

// How long stop() waits for the engine to report that it is ready again.
constexpr auto stopLimit = 1000ms;

// What the worker thread builds and hands to the GUI thread.
struct Built {
    QTextToSpeech *speech = nullptr;
    QList<VoiceInfo> voices;
    QHash<QString, QList<QVoice>> voicesByLocale;
};

struct CreationState {
    SystemSpeechCreation *notifier = nullptr;
    QThread *thread = nullptr;
    Built built;
    bool done = false;
    SystemSpeech *instance = nullptr;
};

CreationState &creation()
{
    static CreationState state;
    return state;
}

QString engineName()
{
#ifdef Q_OS_LINUX
    // On Linux both speech-dispatcher and Flite may be installed; speech-dispatcher has the voices
    // the user configured.
    if (QTextToSpeech::availableEngines().contains(u"speechd"))
        return QStringLiteral("speechd");
#endif
    return {};
}

Built build()
{
    Built built;
    auto *speech = engineName().isEmpty() ? new QTextToSpeech : new QTextToSpeech(engineName());
    if (speech->state() == QTextToSpeech::Error) {
        qCWarning(lcSpeech) << "The system speech engine is not available:" << speech->errorString();
        delete speech;
        return built;
    }
    // QTextToSpeech lists the voices of its current locale only, so walk the locales: a few round
    // trips to speech-dispatcher each, some tens of milliseconds in all, once per run.
    const QLocale original = speech->locale();
    for (const QLocale &locale : speech->availableLocales()) {
        speech->setLocale(locale);
        const QList<QVoice> voices = speech->availableVoices();
        built.voicesByLocale.insert(locale.name(), voices);
        const QString localeText = locale.name().replace(u'_', u'-');
        for (const QVoice &voice : voices)
            built.voices.append({voice.name(), localeText});
    }
    speech->setLocale(original);
    speech->moveToThread(QCoreApplication::instance()->thread());
    built.speech = speech;
    return built;
}

} // namespace

QCoro::Task<SystemSpeech *> SystemSpeech::shared(std::chrono::milliseconds limit)
{
    CreationState &state = creation();
    if (state.done)
        co_return state.instance;
    if (!state.notifier) {
        state.notifier = new SystemSpeechCreation; // lives as long as the program
        // The worker only builds; from its end on, the engine is used on the GUI thread alone.
        state.thread = QThread::create([] { creation().built = build(); });
        QObject::connect(state.thread, &QThread::finished, state.notifier, [] {
            CreationState &state = creation();
            state.thread->deleteLater();
            state.thread = nullptr;
            if (state.built.speech) {
                state.instance = new SystemSpeech(state.built.speech, std::move(state.built.voices),
                                                  std::move(state.built.voicesByLocale));
            }
            state.built = {};
            state.done = true;
            Q_EMIT state.notifier->finished();
        });
        state.thread->start();
    }
    if (limit.count() < 0)
        co_await qCoro(state.notifier, &SystemSpeechCreation::finished);
    else
        co_await qCoro(state.notifier, &SystemSpeechCreation::finished, limit);
    co_return state.done ? state.instance : nullptr;
}

SystemSpeech::SystemSpeech(QTextToSpeech *speech, QList<VoiceInfo> voices, QHash<QString, QList<QVoice>> voicesByLocale)
    : m_speech(speech), m_voices(std::move(voices)), m_voicesByLocale(std::move(voicesByLocale))
{
    m_speech->setParent(this);
    connect(m_speech, &QTextToSpeech::stateChanged, this, [this](QTextToSpeech::State state) { onStateChanged(state); });
    qCInfo(lcSpeech) << "System speech engine" << m_speech->engine() << "lists" << m_voices.size() << "voices";
}

void SystemSpeech::apply(const SystemSpeechSettings &settings)
{
    if (!m_anyApplied || settings.locale != m_applied.locale || settings.voiceName != m_applied.voiceName) {
        // Setting the locale also selects its first voice, so the voice follows it every time.
        const QLocale locale(QString(settings.locale).replace(u'-', u'_'));
        if (!settings.locale.isEmpty())
            m_speech->setLocale(locale);
        if (!settings.voiceName.isEmpty()) {
            // The voice's own locale first, then any locale that lists the name.
            QList<QList<QVoice>> candidates{m_voicesByLocale.value(locale.name())};
            candidates.append(m_voicesByLocale.values());
            bool found = false;
            for (const QList<QVoice> &voices : std::as_const(candidates)) {
                for (const QVoice &voice : voices) {
                    if (voice.name() == settings.voiceName) {
                        m_speech->setVoice(voice);
                        found = true;
                        break;
                    }
                }
                if (found)
                    break;
            }
            if (!found)
                qCDebug(lcSpeech) << "No system voice named" << settings.voiceName;
        }
    }
    if (!m_anyApplied || settings.rate != m_applied.rate)
        m_speech->setRate(settings.rate);
    if (!m_anyApplied || settings.pitch != m_applied.pitch)
        m_speech->setPitch(settings.pitch);
    if (!m_anyApplied || settings.volume != m_applied.volume)
        m_speech->setVolume(settings.volume);
    m_applied = settings;
    m_anyApplied = true;
}

void SystemSpeech::speak(SystemSpeechEngine *handle, const QString &text, const SystemSpeechSettings &settings)
{
    // QTextToSpeech speaks one text at a time: a new utterance ends the current one, whoever's.
    if (SystemSpeechEngine *previous = m_owner.data(); previous && previous != handle)
        previous->endUtterance(SystemSpeechEngine::Ending::Silent);
    m_owner = handle;
    m_ownerStarted = false;
    apply(settings);
    m_speech->say(text);
}

QCoro::Task<void> SystemSpeech::stop(SystemSpeechEngine *handle)
{
    if (m_owner.data() != handle || !handle)
        co_return;
    m_owner = nullptr;
    handle->endUtterance(SystemSpeechEngine::Ending::Silent);
    m_speech->stop();
    if (m_speech->state() == QTextToSpeech::Speaking)
        co_await qCoro(this, &SystemSpeech::engineReady, stopLimit);
}

void SystemSpeech::onStateChanged(int state)
{
    switch (QTextToSpeech::State(state)) {
    case QTextToSpeech::Speaking:
        m_ownerStarted = true;
        break;
    case QTextToSpeech::Ready:
        // A Ready before the current utterance has begun belongs to the one it replaced.
        if (m_ownerStarted)
            endCurrent(true);
        Q_EMIT engineReady();
        break;
    case QTextToSpeech::Error:
        endCurrent(false, m_speech->errorString());
        Q_EMIT engineReady();
        break;
    case QTextToSpeech::Paused:
        break;
    }
}

void SystemSpeech::endCurrent(bool completed, const QString &error)
{
    SystemSpeechEngine *owner = m_owner.data();
    m_owner = nullptr;
    m_ownerStarted = false;
    if (owner)
        owner->endUtterance(completed ? SystemSpeechEngine::Ending::Completed : SystemSpeechEngine::Ending::Failed, error);
}

} // namespace tavro
