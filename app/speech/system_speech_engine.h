#pragma once

#include "speech/speech_engine.h"
#include "speech/system_speech.h"

#include <QTimer>

namespace tavro {

/// A handle on the operating system's voices through QTextToSpeech (speech-dispatcher on Linux).
/// Handles share one QTextToSpeech (see SystemSpeech) but keep their own settings, applied before
/// each of their utterances, and receive the end of their own utterances only. QTextToSpeech 6.4
/// reports no word boundaries, so this engine sends no progress events; its pause is never used
/// (it jams speech-dispatcher): stop and speak again.
class SystemSpeechEngine : public SpeechEngine {
    Q_OBJECT
public:
    explicit SystemSpeechEngine(QObject *parent = nullptr);

    QCoro::Task<Result<void>> setVolume(double volume) override;
    QCoro::Task<Result<void>> setPitch(double pitch) override;
    QCoro::Task<Result<void>> setSpeechRate(double rate) override;
    QCoro::Task<Result<void>> speak(const QString &text) override;
    QCoro::Task<Result<void>> stop() override;
    QCoro::Task<QList<VoiceInfo>> voices() override;

    /// QTextToSpeech's rate (-1..1, 0 the voice's normal pace) for a rate on the engines' common scale.
    static double qtRateForRate(double rate);

    /// How an utterance of this handle ended; called by SystemSpeech.
    enum class Ending { Completed, Failed, Silent };
    void endUtterance(Ending ending, const QString &error = {});

private:
    SystemSpeechSettings m_settings; ///< rate, pitch and volume; the base holds locale and voice
    QTimer m_watchdog;               ///< ends an utterance the engine never finishes
    QPointer<SystemSpeech> m_speech;
    bool m_speaking = false;
};

} // namespace tavro
