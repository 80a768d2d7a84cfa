#pragma once

#include "core/result.h"
#include "speech/speech_engine.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace tavro {

/// One word of a synthesised utterance: its place in the text (UTF-16 units) and when it sounds.
struct SpokenWord {
    int start = 0;
    int end = 0;
    int audioMs = 0;
};

/// The audio of one utterance (signed 16-bit mono PCM) and the moments of its words.
struct SynthesisedSpeech {
    QByteArray pcm;
    int sampleRate = 0;
    QList<SpokenWord> words;

    int durationMs() const;
};

/// What one synthesis uses; each engine handle keeps its own and hands it over every time,
/// because espeak-ng holds a single global set of parameters.
struct EspeakParameters {
    QString voiceName;       ///< an espeak-ng voice name; empty: chosen by language
    QString locale;          ///< "de-DE"-like
    int wordsPerMinute = 175;
    int pitch = 50;          ///< 0..100, 50 normal
    int volume = 100;        ///< 0..200, 100 normal
};

/// The process's one espeak-ng instance, used in synchronous mode. Any thread may call it; the
/// calls take turns behind one lock (the reader's utterances on the interface thread, a deck's
/// sentence audio on a worker).
class EspeakSynthesiser {
public:
    static EspeakSynthesiser &instance();

    /// Initialises espeak-ng on first use; later calls report the outcome of that first one.
    Result<void> ensureReady();
    int sampleRate() const { return m_sampleRate; }

    /// espeak-ng's voices with "de-DE"-like locales, in espeak-ng's order. The MBROLA voices are
    /// left out: they need an external program and voice data that are rarely installed; so is
    /// the Mandarin voice that reads Chinese characters through English.
    QList<VoiceInfo> voices();

    Result<SynthesisedSpeech> synthesise(const QString &text, const EspeakParameters &parameters);
    /// The voice the latest synthesis spoke with, its locale as voices() gives it; empty before.
    VoiceInfo currentVoice() const;

private:
    EspeakSynthesiser() = default;
    Result<void> applyParameters(const EspeakParameters &parameters);

    bool m_initialised = false;
    int m_sampleRate = 0;
};

/// "de" -> "de-DE", "en-gb-scotland" -> "en-GB", "cmn" -> "zh-CN": an espeak-ng language tag as
/// the "language-REGION" locale the rest of the program uses.
QString localeForEspeakLanguage(const QString &language);

/// The UTF-16 offset of every code point of text, plus one entry for the end of the text.
QList<int> codePointOffsets(const QString &text);

/// The word of text that espeak-ng reported at a 1-based code-point position, as a UTF-16 range.
/// espeak-ng's own lengths are unreliable (zero for a quoted word, the whole number repeated for
/// each spoken part of "1984"), so the range is taken from the text around the position. Returns
/// an empty range when there is no word at or after the position.
SpokenWord wordAtCodePoint(const QString &text, const QList<int> &offsets, int position);

} // namespace tavro
