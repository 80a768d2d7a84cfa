#include "speech/espeak_speech_engine.h"

#include "speech/speech_log.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>

#include <espeak-ng/speak_lib.h>

#include <cmath>

// Threading: espeak-ng keeps its state in globals and is not thread-safe, and it synthesises about
// 100 characters in 4 ms, so a whole utterance (the reading service speaks one or a few sentences
// at a time) is synthesised on the GUI thread in one go. A worker thread would need a lock around
// espeak-ng and a hop back for every utterance, adding latency for no gain.

namespace tavro {

namespace {
// How often playback is checked: the feed of the audio stream, word progress and the end.
constexpr int clockIntervalMs = 10;
// How far playback may fall behind the wall clock before the audio output counts as stalled.
constexpr qint64 stallLimitMs = 3000;
} // namespace

EspeakSpeechEngine::EspeakSpeechEngine(QObject *parent) : SpeechEngine(parent)
{
    m_clock.setInterval(clockIntervalMs);
    m_clock.setTimerType(Qt::PreciseTimer);
    connect(&m_clock, &QTimer::timeout, this, &EspeakSpeechEngine::tick);
}

EspeakSpeechEngine::~EspeakSpeechEngine()
{
    haltOutput();
    delete m_sink;
}

void EspeakSpeechEngine::warmUp()
{
    (void)EspeakSynthesiser::instance().ensureReady();
    (void)QMediaDevices::defaultAudioOutput();
}

int EspeakSpeechEngine::wordsPerMinuteForRate(double rate)
{
    // The common scale has 0.5 at the voice's normal pace (espeak-ng's 175 words per minute) and
    // doubles the pace for every 0.5 above it: the reader's default rate 0.3825 gives 148 (a little
    // slower than normal), its fastest 0.9 gives 305 (clearly fast), its slowest 0.225 gives 120.
    const double wpm = espeakRATE_NORMAL * std::pow(2.0, (rate - 0.5) * 2.0);
    return qBound(espeakRATE_MINIMUM, int(std::lround(wpm)), espeakRATE_MAXIMUM);
}

QCoro::Task<Result<void>> EspeakSpeechEngine::setVolume(double volume)
{
    m_parameters.volume = qBound(0, int(std::lround(volume * 100)), 200);
    co_return {};
}

QCoro::Task<Result<void>> EspeakSpeechEngine::setPitch(double pitch)
{
    // 1.0 is the voice's own pitch, espeak-ng's 50.
    m_parameters.pitch = qBound(0, int(std::lround(pitch * 50)), 100);
    co_return {};
}

QCoro::Task<Result<void>> EspeakSpeechEngine::setSpeechRate(double rate)
{
    m_parameters.wordsPerMinute = wordsPerMinuteForRate(rate);
    co_return {};
}

QCoro::Task<QList<VoiceInfo>> EspeakSpeechEngine::voices()
{
    co_return EspeakSynthesiser::instance().voices();
}

QCoro::Task<Result<void>> EspeakSpeechEngine::stop()
{
    if (m_playing) {
        haltOutput();
        announceEnd(currentUtterance());
    }
    co_return {};
}

QCoro::Task<Result<void>> EspeakSpeechEngine::speak(const QString &text)
{
    if (m_playing) {
        haltOutput();
        announceEnd(currentUtterance());
    }
    const quint64 utterance = beginUtterance();
    EspeakParameters parameters = m_parameters;
    parameters.locale = locale();
    parameters.voiceName = voiceName();
    auto speech = EspeakSynthesiser::instance().synthesise(text, parameters);
    if (!speech)
        co_return speech.error();
    if (auto started = startPlayback(std::move(*speech), text); !started)
        co_return started.error();
    co_return co_await awaitEnd(utterance);
}

Result<void> EspeakSpeechEngine::startPlayback(SynthesisedSpeech speech, const QString &text)
{
    QAudioFormat format;
    format.setSampleRate(speech.sampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!m_sink) {
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull())
            return Error{QStringLiteral("No audio output is available")};
        // No parent: QAudioSink hands its parent on to its inner platform object, which the parent
        // would then delete a second time.
        m_sink = new QAudioSink(device, format);
    }

    m_text = text;
    m_words = std::move(speech.words);
    m_nextWord = 0;
    m_durationUs = qint64(speech.durationMs()) * 1000;
    m_buffer.close();
    m_buffer.setData(speech.pcm);
    m_buffer.open(QIODevice::ReadOnly);
    m_audioStartReported = false;

    // Push mode: the first chunk goes to the audio server at once instead of at the sink's next
    // pull, which matters for the time to the first sound.
    m_output = m_sink->start();
    if (!m_output || m_sink->error() == QAudio::OpenError || m_sink->error() == QAudio::FatalError) {
        m_sink->stop();
        m_output = nullptr;
        return Error{QStringLiteral("The audio output could not be opened")};
    }
    m_playing = true;
    m_sinceStart.start();
    m_clock.start();
    feed();
    return {};
}

void EspeakSpeechEngine::tick()
{
    if (!m_playing || !m_sink)
        return;
    if (m_sink->state() == QAudio::StoppedState && m_sink->error() != QAudio::NoError) {
        finish(false, QStringLiteral("Audio output failed"));
        return;
    }
    feed();
    const qint64 playedUs = m_sink->processedUSecs();
    while (m_nextWord < m_words.size() && qint64(m_words.at(m_nextWord).audioMs) * 1000 <= playedUs) {
        const SpokenWord &word = m_words.at(m_nextWord++);
        Q_EMIT progress(m_text, word.start, word.end, m_text.mid(word.start, word.end - word.start));
    }
    if (m_buffer.atEnd() && playedUs >= m_durationUs)
        finish(true);
    else if (m_sinceStart.elapsed() > m_durationUs / 1000 + stallLimitMs)
        finish(false, QStringLiteral("The audio output stopped playing"));
}

void EspeakSpeechEngine::feed()
{
    // As much as the stream has room for; the rest follows on later ticks.
    const qsizetype room = m_sink->bytesFree();
    if (!m_output || m_buffer.atEnd() || room <= 0)
        return;
    const QByteArray chunk = m_buffer.read(room);
    const qint64 written = m_output->write(chunk);
    if (written < chunk.size())
        m_buffer.seek(m_buffer.pos() - (chunk.size() - qMax<qint64>(written, 0)));
    if (written > 0 && !m_audioStartReported) {
        m_audioStartReported = true;
        Q_EMIT audioStarted();
    }
}

void EspeakSpeechEngine::finish(bool completed, const QString &error)
{
    const quint64 utterance = currentUtterance();
    // Words whose moment the clock skipped over are still reported, in order, before the end.
    while (completed && m_nextWord < m_words.size()) {
        const SpokenWord &word = m_words.at(m_nextWord++);
        Q_EMIT progress(m_text, word.start, word.end, m_text.mid(word.start, word.end - word.start));
    }
    haltOutput();
    if (completed)
        Q_EMIT this->completed();
    else
        Q_EMIT errorOccurred(error);
    announceEnd(utterance);
}

void EspeakSpeechEngine::haltOutput()
{
    m_playing = false;
    m_clock.stop();
    if (m_sink)
        m_sink->stop();
    m_output = nullptr; // owned by the sink, gone with stop()
    m_buffer.close();
    m_words.clear();
}

} // namespace tavro
