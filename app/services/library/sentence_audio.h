#pragma once

#include "core/result.h"

#include <QByteArray>
#include <QHash>
#include <QString>

namespace tavro {

/// A sentence's sound for a flash card: spoken by the built-in engine (espeak-ng) at the reader's
/// default speed, in the voice the learner chose for the locale where that is a built-in voice,
/// otherwise the locale's built-in default. The system's voices cannot render to a file (Qt 6.4's
/// QTextToSpeech only plays), so a system voice chosen for reading is stood in for that way.
///
/// Any thread may call it: the synthesiser takes its calls in turn.
class SentenceAudio {
public:
    /// chosenVoices: the voice stored for each locale ("de-DE" → "German").
    explicit SentenceAudio(QHash<QString, QString> chosenVoices = {});

    /// The sentence as a WAV file (16-bit mono PCM).
    Result<QByteArray> wav(const QString &text, const QString &locale) const;

private:
    QHash<QString, QString> m_voices;
};

/// A RIFF WAVE file of 16-bit mono samples.
QByteArray wavFile(const QByteArray &pcm, int sampleRate);

} // namespace tavro
