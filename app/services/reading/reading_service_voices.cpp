// The voice side of ReadingService: the voice catalogue, voice samples and applying a voice.
#include "core/languages.h"
#include "services/reading/reading_service.h"
#include "services/reading/voice_naming.h"
#include "speech/speech_log.h"

#include <QPointer>

namespace tavro {

QCoro::Task<QStringList> ReadingService::voicesForLang(QString locale)
{
    const QString code = languageCode(locale);
    // A handle of its own: the reading service's handle keeps its own speech events.
    const std::unique_ptr<SpeechEngine> engine = createSpeechEngine();
    if (!engine)
        co_return QStringList();
    const QList<VoiceInfo> voices = co_await engine->voices();
    QStringList names;
    for (const VoiceInfo &voice : voices) {
        // Matching by language code: "de" takes de-DE, de-AT and de-CH voices alike.
        if (!voice.name.isEmpty() && voice.locale.toLower().startsWith(code))
            names.append(voice.name);
    }
    co_return names;
}

SpeechEngine *ReadingService::sampleEngine()
{
    // Shared by every reader and kept until the program ends, so a sample never competes with,
    // or diverts the events of, a reading service's handle.
    static SpeechEngine *engine = nullptr;
    if (!engine)
        engine = createSpeechEngine().release();
    return engine;
}

QCoro::Task<> ReadingService::previewVoice(QString voiceName, QString locale)
{
    const QString sentence = voiceSampleText(languageCode(locale));
    SpeechEngine *const engine = sampleEngine();
    if (!engine) {
        qCWarning(lcSpeech) << "No speech engine for voice samples";
        co_return;
    }
    // Samples always sound at the default reading speed, whatever the reader's speed is.
    Result<void> done = co_await engine->stop();
    if (done)
        done = co_await engine->setLanguage(locale);
    if (done)
        done = co_await engine->setVoice(voiceName, locale);
    if (done)
        done = co_await engine->setSpeechRate(engineRateFactor * defaultSpeed);
    if (done)
        done = co_await engine->speak(sentence);
    if (!done)
        qCWarning(lcSpeech) << "Voice sample failed:" << done.error().message;
}

QCoro::Task<> ReadingService::setVoice(QString name)
{
    if (m_closed)
        co_return;
    m_voiceName = name;
    if (name.isEmpty())
        co_return;
    const bool wasPlaying = m_state == ReadingState::Playing;
    const quint64 generation = ++m_generation; // ends the running loop
    QPointer guard(this);
    Result<void> done = co_await stopEngine();
    if (!guard || generation != m_generation)
        co_return;
    if (done) {
        const quint64 stops = m_engineStops;
        const QString locale = m_locale; // the running playback's locale, not the reader's choice
        done = co_await m_engine->setVoice(name, locale);
        if (!guard || generation != m_generation)
            co_return;
        // Language, volume, pitch and rate stay unapplied, so the next sentence sends them again.
        if (done && stops == m_engineStops)
            m_appliedVoice = name;
    }
    // A pause during the waits wins: the reading stays paused.
    if (!wasPlaying || m_state != ReadingState::Playing)
        co_return;
    if (!done) {
        // The loop has already ended; without a new state the reader would show a dead Pause.
        qCWarning(lcSpeech) << "Applying the voice failed, reading paused:" << done.error().message;
        setStateAndEmit(ReadingState::Paused);
        Q_EMIT speechFailed(done.error().message);
        co_return;
    }
    setStateAndEmit(ReadingState::Playing);
    playLoop(generation); // from the current index: the interrupted sentence starts over
}

} // namespace tavro
