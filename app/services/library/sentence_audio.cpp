/*
 * Renders one sentence as a complete WAV file in memory. wav() builds espeak parameters from the
 * locale, the voice stored for that locale and the reader's default speed. It passes the text to
 * the shared synthesiser and wraps the returned PCM in wavFile's 44-byte RIFF header.
 */
#include "services/library/sentence_audio.h"

#include "services/reading/reading_service.h"
#include "speech/espeak_speech_engine.h"
#include "speech/espeak_synthesiser.h"

#include <QtEndian>

namespace tavro {

namespace {

// Writes the value as four little-endian bytes, the byte order of every RIFF field.
void appendLittle32(QByteArray &bytes, quint32 value)
{
    char raw[4];
    qToLittleEndian(value, raw);
    bytes.append(raw, 4);
}

void appendLittle16(QByteArray &bytes, quint16 value)
{
    char raw[2];
    qToLittleEndian(value, raw);
    bytes.append(raw, 2);
}

} // namespace

SentenceAudio::SentenceAudio(QHash<QString, QString> chosenVoices) : m_voices(std::move(chosenVoices)) {}

Result<QByteArray> SentenceAudio::wav(const QString &text, const QString &locale) const
{
    EspeakParameters parameters;
    parameters.locale = locale;
    // A name espeak-ng does not know (a system voice) falls back to the locale's own voice.
    parameters.voiceName = m_voices.value(locale);
    // This is the same product ReadingService sends the engine for playback, so a card's sentence
    // is spoken at the reader's default speed.
    parameters.wordsPerMinute = EspeakSpeechEngine::wordsPerMinuteForRate(ReadingService::engineRateFactor
                                                                           * ReadingService::defaultSpeed);
    auto speech = EspeakSynthesiser::instance().synthesise(text, parameters);
    // A synthesis failure passes its error through unchanged, and no file is built.
    if (!speech)
        return speech.error();
    return wavFile(speech->pcm, speech->sampleRate);
}

QByteArray wavFile(const QByteArray &pcm, int sampleRate)
{
    constexpr quint16 channels = 1;
    constexpr quint16 bitsPerSample = 16;
    constexpr quint16 blockAlign = channels * bitsPerSample / 8;
    QByteArray bytes;
    bytes.reserve(44 + pcm.size());
    bytes.append("RIFF");
    // The RIFF chunk size is the file length minus the 8 bytes of "RIFF" and this field: the 36
    // remaining header bytes plus the samples.
    appendLittle32(bytes, quint32(36 + pcm.size()));
    bytes.append("WAVEfmt ");
    appendLittle32(bytes, 16); // the size of the PCM format block
    appendLittle16(bytes, 1);  // PCM
    appendLittle16(bytes, channels);
    appendLittle32(bytes, quint32(sampleRate));
    // The byte rate is the sample rate times 2 bytes per mono 16-bit sample; for example, 22050 Hz
    // gives 44100 bytes per second.
    appendLittle32(bytes, quint32(sampleRate) * blockAlign);
    appendLittle16(bytes, blockAlign);
    appendLittle16(bytes, bitsPerSample);
    bytes.append("data");
    appendLittle32(bytes, quint32(pcm.size()));
    bytes.append(pcm);
    return bytes;
}

} // namespace tavro
