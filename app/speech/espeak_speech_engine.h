#pragma once

#include "speech/espeak_synthesiser.h"
#include "speech/speech_engine.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QTimer>

#include <memory>

class QAudioSink;

namespace tavro {

/// The built-in engine: espeak-ng synthesises each utterance in process and Qt Multimedia plays it.
/// Every handle has its own audio stream and its own settings, so handles never disturb each other's
/// events; progress is reported per word as its audio reaches the speaker.
class EspeakSpeechEngine : public SpeechEngine {
    Q_OBJECT
public:
    explicit EspeakSpeechEngine(QObject *parent = nullptr);
    ~EspeakSpeechEngine() override;

    QCoro::Task<Result<void>> setVolume(double volume) override;
    QCoro::Task<Result<void>> setPitch(double pitch) override;
    QCoro::Task<Result<void>> setSpeechRate(double rate) override;
    QCoro::Task<Result<void>> speak(const QString &text) override;
    QCoro::Task<Result<void>> stop() override;
    QCoro::Task<QList<VoiceInfo>> voices() override;
    bool isQuiet() const override { return SpeechEngine::isQuiet() && !m_clock.isActive(); }

    /// Loads espeak-ng and looks up the audio output (some 30-50 ms) so that the first utterance
    /// does not pay for them; meant for start-up, once the built-in engine has been chosen.
    static void warmUp();

    /// espeak-ng's speed in words per minute for a rate on the engines' common scale.
    static int wordsPerMinuteForRate(double rate);

Q_SIGNALS:
    /// The first chunk of an utterance's audio has been handed to the audio output; for measuring.
    void audioStarted();

private:
    Result<void> startPlayback(SynthesisedSpeech speech, const QString &text);
    void tick();
    void feed();
    void finish(bool completed, const QString &error = {});
    void haltOutput();

    EspeakParameters m_parameters; ///< volume, pitch and pace; the base holds locale and voice

    QAudioSink *m_sink = nullptr;
    QIODevice *m_output = nullptr; ///< the sink's input in push mode, while playing
    QBuffer m_buffer;              ///< the utterance's audio not yet handed to the sink
    QTimer m_clock;
    QElapsedTimer m_sinceStart;
    QString m_text;
    QList<SpokenWord> m_words;
    qsizetype m_nextWord = 0;
    qint64 m_durationUs = 0;
    bool m_playing = false;
    bool m_audioStartReported = false;
};

} // namespace tavro
