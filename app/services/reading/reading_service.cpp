/*
 * Reads a list of sentences aloud through a SpeechEngine, one utterance at a time, and reports the
 * current sentence and the playing state through queued signals. Each command bumps m_generation,
 * and a playLoop run carries the generation it began with. After each wait the run checks
 * isCurrent, so a newer command retires an older run. Before each utterance, applySettings sends
 * only the settings not applied since the last stopEngine, which clears that record. A fresh
 * UtteranceEnd per utterance turns the engine's completion, error and word signals, or a
 * length-based bound, into the utterance's end.
 */
#include "services/reading/reading_service.h"
#include "services/reading/utterance_end.h"
#include "services/reading/word_segmentation.h"
#include "speech/speech_log.h"
#include "core/languages.h"

#include <QCoro/QCoroSignal>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace tavro {

namespace {

/// Stands in when no engine could be made: every operation fails, so playback ends paused.
class UnavailableEngine final : public SpeechEngine {
public:
    QCoro::Task<Result<void>> setAwaitCompletion(bool) override { co_return unavailable(); }
    QCoro::Task<Result<void>> setLanguage(const QString &) override { co_return unavailable(); }
    QCoro::Task<Result<void>> setVolume(double) override { co_return unavailable(); }
    QCoro::Task<Result<void>> setPitch(double) override { co_return unavailable(); }
    QCoro::Task<Result<void>> setSpeechRate(double) override { co_return unavailable(); }
    QCoro::Task<Result<void>> setVoice(const QString &, const QString &) override { co_return unavailable(); }
    QCoro::Task<Result<void>> speak(const QString &) override { co_return unavailable(); }
    // stop() succeeds, so pausing and stopping still work. Every other call fails, which makes the
    // first applySettings fail and ends the run paused.
    QCoro::Task<Result<void>> stop() override { co_return Result<void>(); }
    QCoro::Task<QList<VoiceInfo>> voices() override { co_return QList<VoiceInfo>(); }

private:
    static Error unavailable() { return Error{QStringLiteral("No speech engine is available")}; }
};

/// Characters that close a sentence for joining purposes; anything else (a heading, a colon, «)
/// makes the utterance run on into the next sentence.
bool endsWithClosingPunctuation(const QString &text)
{
    // The caller must pass a non-empty text, because back() needs a last character.
    switch (text.back().unicode()) {
    case u'.': case u'!': case u'?': case u'\u00BB': case u'"': case u'\u201D': case u')': case u']':
    // The stops and closing brackets of Chinese and Japanese, and the Arabic, Urdu, Hebrew and
    // Greek marks that end a sentence: without them a page in those scripts is one utterance.
    case u'\u3002': case u'\uFF01': case u'\uFF1F': case u'\uFF0E': case u'\u300D': case u'\u300F':
    case u'\uFF09': case u'\u3011': case u'\u061F': case u'\u06D4': case u'\u05C3': case u'\u037E':
        return true;
    default:
        return false;
    }
}

} // namespace


using reading_detail::UtteranceEnd;

ReadingService::ReadingService(std::unique_ptr<SpeechEngine> engine, QObject *parent)
    : ReadingService(std::move(engine), Timing{}, parent)
{
}

ReadingService::ReadingService(std::unique_ptr<SpeechEngine> engine, Timing timing, QObject *parent)
    : QObject(parent)
    , m_timing(timing)
{
    if (engine) {
        m_engine = std::move(engine);
    } else {
        qCWarning(lcSpeech) << "No speech engine installed; reading aloud is unavailable";
        m_engine = std::make_unique<UnavailableEngine>();
    }
}

ReadingService::~ReadingService()
{
    // Bumping the generation first makes any suspended run stale before the engine goes away.
    // m_closed then keeps any further signals from being queued.
    ++m_generation;
    m_closed = true;
    for (const auto &connection : std::as_const(m_utteranceHandlers))
        disconnect(connection);
    // Release the engine while every other member still exists: a run it resumes on its way out
    // finds its generation stale and ends without touching anything.
    m_engine.reset();
}

QCoro::Task<> ReadingService::startFrom(QStringList sentences, int index, QString locale)
{
    if (m_closed)
        co_return;
    if (sentences.isEmpty()) {
        qCWarning(lcSpeech) << "startFrom called without sentences; ignored";
        co_return;
    }
    // The generation is taken before the engine stop is awaited. A command arriving meanwhile
    // bumps it again, and this call then gives up after the stop.
    const quint64 generation = ++m_generation;
    m_locale = std::move(locale);
    QPointer guard(this);
    co_await stopEngine();
    if (!guard || generation != m_generation)
        co_return;
    m_sentences = std::move(sentences);
    // The index is clamped into range: with 3 sentences, index 7 starts at sentence 2, and a
    // negative index starts at 0.
    m_index = std::clamp(index, 0, int(m_sentences.size()) - 1);
    m_pace = 1.0;
    m_heardToEnd = 0;
    setStateAndEmit(ReadingState::Playing);
    playLoop(generation);
}

QCoro::Task<> ReadingService::replay(QStringList sentences, int index, QString locale, double pace)
{
    if (m_closed)
        co_return;
    if (sentences.isEmpty()) {
        qCWarning(lcSpeech) << "replay called without sentences; ignored";
        co_return;
    }
    // This is sampled before the state changes. When replay interrupts a paused or idle reader,
    // the run speaks one utterance and ends paused again.
    const bool wasPlaying = m_state == ReadingState::Playing;
    const quint64 generation = ++m_generation;
    m_locale = std::move(locale);
    QPointer guard(this);
    // The sentence starts again only once the engine is silent: the old utterance never runs on
    // under the new one.
    co_await stopEngine();
    if (!guard || generation != m_generation)
        co_return;
    m_sentences = std::move(sentences);
    m_index = std::clamp(index, 0, int(m_sentences.size()) - 1);
    m_pace = pace;
    m_heardToEnd = 0;
    setStateAndEmit(ReadingState::Playing);
    playLoop(generation, !wasPlaying);
}

QCoro::Task<> ReadingService::pause()
{
    if (m_closed)
        co_return;
    // Paused is set before the engine stops, so the running loop's isCurrent check fails and the
    // loop neither advances nor speaks again.
    setStateAndEmit(ReadingState::Paused);
    co_await stopEngine();
}

QCoro::Task<> ReadingService::resume(QString locale)
{
    if (m_closed)
        co_return;
    const quint64 generation = ++m_generation;
    m_locale = std::move(locale);
    // A pause at a sentence's end leaves that sentence highlighted; Play goes on after it.
    m_index += std::exchange(m_heardToEnd, 0);
    // There is no engine stop here, because the pause already stopped it, and the bumped
    // generation retires any run still waiting.
    m_pace = 1.0;
    setStateAndEmit(ReadingState::Playing);
    playLoop(generation);
    co_return;
}

QCoro::Task<> ReadingService::stop()
{
    if (m_closed)
        co_return;
    const quint64 generation = ++m_generation;
    m_heardToEnd = 0;
    setStateAndEmit(ReadingState::Idle);
    QPointer guard(this);
    co_await stopEngine();
    // A run started while the engine was stopping owns the index now.
    if (!guard || generation != m_generation)
        co_return;
    m_index = 0;
    emitIndex(0);
}

QCoro::Task<> ReadingService::setSpeechRate(double speed)
{
    if (m_closed)
        co_return;
    m_speed = speed;
    // A slower replay stays slower than the new speed.
    const double effective = speed * m_pace;
    // The stop count is captured so that a stop during the await, which clears m_appliedSpeed, is
    // not overwritten by a rate the engine no longer holds.
    const quint64 stops = m_engineStops;
    QPointer guard(this);
    // The rate is sent at once rather than with the next utterance. Recording it in m_appliedSpeed
    // lets applySettings skip resending it.
    const Result<void> set = co_await m_engine->setSpeechRate(engineRateFactor * effective);
    if (!guard)
        co_return;
    if (!set) {
        qCWarning(lcSpeech) << "Setting the speech rate failed:" << set.error().message;
        co_return;
    }
    if (stops == m_engineStops)
        m_appliedSpeed = effective;
}

void ReadingService::dispose()
{
    if (m_closed)
        return;
    ++m_generation;
    m_closed = true;
    // The task is not awaited: dispose returns without waiting for the stop to finish.
    stopEngine();
}

std::chrono::milliseconds ReadingService::estimatedBound(qsizetype length, double speed, const Timing &timing)
{
    // Suppose speed × engineRateFactor × charsPerSecond comes to 15. A 120-character text then
    // gets 8000 ms, clamped to [boundMin, boundMax], plus boundExtra. A zero or negative rate gets
    // boundMax.
    const double unitsPerSecond = speed * engineRateFactor * timing.charsPerSecond;
    const double longest = double(timing.boundMax.count());
    double ms = unitsPerSecond > 0 ? std::round(double(length) / unitsPerSecond * 1000.0) : longest;
    ms = std::clamp(ms, double(timing.boundMin.count()), longest);
    return std::chrono::milliseconds(qint64(ms)) + timing.boundExtra;
}

QCoro::Task<Result<void>> ReadingService::stopEngine()
{
    QPointer guard(this);
    const Result<void> stopped = co_await m_engine->stop();
    if (!guard)
        co_return stopped;
    if (!stopped)
        qCWarning(lcSpeech) << "Stopping the speech engine failed:" << stopped.error().message;
    // Whatever the engine kept, the next utterance gives it language, volume, pitch, rate and voice.
    m_appliedLocale.reset();
    m_appliedSpeed.reset();
    m_appliedVoice.reset();
    // The stop count lets setSpeechRate tell whether a stop happened while it was waiting.
    ++m_engineStops;
    co_return stopped;
}

QCoro::Task<> ReadingService::playLoop(quint64 generation, bool endPausedAfterFirst)
{
    QPointer guard(this);
    while (isCurrent(generation) && m_index < m_sentences.size()) {
        emitIndex(m_index);
        const Utterance utterance = nextUtterance();
        // The start time lets a shadowing wait match how long the utterance took.
        const std::chrono::milliseconds began = m_timing.now();
        const Result<void> spoken = co_await speak(utterance.text, generation);
        // After every await the object may be gone or the run superseded, and each case is checked
        // before members are touched.
        if (!guard)
            co_return;
        if (!spoken) {
            endRunPaused(generation, spoken.error());
            co_return;
        }
        if (!isCurrent(generation))
            co_return;
        const AfterUtterance next = afterUtterance(endPausedAfterFirst);
        if (next == AfterUtterance::EndPaused) {
            endPausedAtSentenceEnd(generation, utterance);
            co_return;
        }
        const bool goOn = co_await waitAfter(next, m_timing.now() - began, generation);
        if (!guard || !goOn)
            co_return;
        // Looping repeats the same index. Only advancing resets the pace, so a slowed replay
        // applies to its own sentence alone.
        if (next != AfterUtterance::Again) {
            // The index moves by sentenceCount, so sentences joined into one utterance are not
            // spoken twice.
            m_index += utterance.sentenceCount;
            m_pace = 1.0;
        }
    }
    // Only a natural end resets to the first sentence. A superseded run leaves the index and the
    // state to its successor.
    if (isCurrent(generation)) { // ran past the last sentence
        m_index = 0;
        setStateAndEmit(ReadingState::Idle);
        emitIndex(0);
    }
}

ReadingService::AfterUtterance ReadingService::afterUtterance(bool endPausedAfterFirst) const
{
    // Looping takes priority over everything, so a loop never ends paused, not even for a replay
    // of a paused reader.
    if (m_looping)
        return AfterUtterance::Again;
    if (endPausedAfterFirst || (m_pauseAfterSentence && !m_shadowing))
        return AfterUtterance::EndPaused;
    // Shadowing matters only together with pause-after-sentence: the run then waits and advances
    // instead of ending paused.
    return m_pauseAfterSentence ? AfterUtterance::AdvanceAfterShadowing : AfterUtterance::Advance;
}

QCoro::Task<bool> ReadingService::waitAfter(AfterUtterance next, std::chrono::milliseconds took,
                                            quint64 generation)
{
    // For example, a 3200 ms utterance followed by shadowing, with a 400 ms gap, waits 3200 ms
    // before the next sentence.
    std::chrono::milliseconds wait = m_timing.gap;
    if (next == AfterUtterance::Again)
        wait = m_timing.loopGap;
    else if (next == AfterUtterance::AdvanceAfterShadowing)
        wait = std::max(took, m_timing.gap); // room to say the sentence back at the voice's pace
    QPointer guard(this);
    // A fresh timer is made for each wait through the injected factory, so tests can fire it by
    // hand, and it is destroyed when the wait returns.
    const std::unique_ptr<PlaybackTimer> timer = m_timing.makeTimer();
    timer->start(wait);
    // Nothing cancels this wait. A stopped or superseded run resumes when the timer fires and only
    // then finds that it is stale.
    co_await qCoro(timer.get(), &PlaybackTimer::timeout);
    co_return guard && isCurrent(generation);
}

void ReadingService::endPausedAtSentenceEnd(quint64 generation, const Utterance &utterance)
{
    if (!isCurrent(generation))
        return;
    // This remembers how many sentences the last utterance covered, so resume moves past them
    // instead of repeating them.
    m_heardToEnd = utterance.sentenceCount;
    setStateAndEmit(ReadingState::Paused);
}

ReadingService::Utterance ReadingService::nextUtterance() const
{
    // Starts with the current sentence and appends the following ones while the text lacks closing
    // punctuation. For example, "Chapter 1" followed by "It began." becomes one utterance of two
    // sentences.
    Utterance utterance{m_sentences.at(m_index), 1};
    for (;;) {
        utterance.text = trimmedText(utterance.text).toString();
        // Checking emptiness first means endsWithClosingPunctuation never sees an empty text, and
        // joining stops at the last sentence.
        if (utterance.text.isEmpty() || endsWithClosingPunctuation(utterance.text)
            || m_index + utterance.sentenceCount >= m_sentences.size())
            return utterance;
        utterance.text += u' ' + m_sentences.at(m_index + utterance.sentenceCount);
        ++utterance.sentenceCount;
    }
}

QCoro::Task<Result<void>> ReadingService::speak(QString text, quint64 generation)
{
    // A stale run reports success without speaking, and the caller's own isCurrent check then ends
    // it.
    if (!isCurrent(generation))
        co_return Result<void>();
    // Speech engines read Japanese kana, not kanji: they are given the sentence as it sounds.
    const QString spoken = languageCode(m_locale) == u"ja" ? japaneseReading(text) : text;
    QPointer guard(this);
    const Result<void> applied = co_await applySettings(generation);
    if (!guard)
        co_return Result<void>();
    if (!applied || !isCurrent(generation))
        co_return applied;

    // The previous handlers are removed first, so the engine's signals reach only this utterance's
    // UtteranceEnd.
    auto end = std::make_unique<UtteranceEnd>(m_timing.makeTimer, m_timing.shortTimer);
    UtteranceEnd *const ending = end.get();
    for (const auto &connection : std::as_const(m_utteranceHandlers))
        disconnect(connection);
    SpeechEngine *const engine = m_engine.get();
    m_utteranceHandlers = {
        connect(engine, &SpeechEngine::completed, ending, &UtteranceEnd::complete),
        connect(engine, &SpeechEngine::errorOccurred, ending,
                [ending](const QString &message) {
                    qCDebug(lcSpeech) << "Utterance ended with an error:" << message;
                    ending->complete();
                }),
        connect(engine, &SpeechEngine::progress, ending, &UtteranceEnd::wordReached),
    };

    // The handlers are connected before speak(), so a completion signalled during the call is
    // still caught, and isComplete() then skips the wait.
    const Result<void> started = co_await engine->speak(spoken);
    if (!guard)
        co_return Result<void>();
    if (!started || !isCurrent(generation))
        co_return started;
    if (!ending->isComplete()) {
        // The engine may never report the end: wait at most the estimated speaking time.
        ending->startBound(estimatedBound(spoken.size(), m_speed * m_pace, m_timing));
        co_await qCoro(ending, &UtteranceEnd::ended);
    }
    co_return Result<void>();
}

QCoro::Task<Result<void>> ReadingService::applySettings(quint64 generation)
{
    QPointer guard(this);
    Result<void> done;
    // After each wait: a stale run neither goes on configuring the engine nor records a setting
    // that an engine stop has since voided.
    const auto goOn = [&] { return guard && done && isCurrent(generation); };

    // The completion mode is sent once and survives engine stops, unlike the applied settings
    // below.
    if (!m_completionModeSet) {
        done = co_await m_engine->setAwaitCompletion(true);
        if (guard && done)
            m_completionModeSet = true;
        if (!goOn())
            co_return done;
    }
    // Language, volume and pitch are resent together whenever the locale differs from the one last
    // applied, which includes after every engine stop.
    if (m_appliedLocale != m_locale) {
        // The locale is copied before the await, so m_appliedLocale records what was actually sent
        // even if m_locale changes meanwhile.
        const QString locale = m_locale;
        done = co_await m_engine->setLanguage(locale);
        if (!goOn())
            co_return done;
        done = co_await m_engine->setVolume(1.0);
        if (!goOn())
            co_return done;
        done = co_await m_engine->setPitch(1.0);
        if (!goOn())
            co_return done;
        m_appliedLocale = locale;
    }
    // The effective rate is compared: speed 1.2 at pace 0.5 sends 0.6 × engineRateFactor.
    if (m_appliedSpeed != m_speed * m_pace) {
        const double speed = m_speed * m_pace;
        done = co_await m_engine->setSpeechRate(engineRateFactor * speed);
        if (!goOn())
            co_return done;
        m_appliedSpeed = speed;
    }
    // An empty voice name leaves the engine's default voice for the language.
    if (!m_voiceName.isEmpty() && m_appliedVoice != m_voiceName) {
        const QString voice = m_voiceName;
        const QString locale = m_locale;
        done = co_await m_engine->setVoice(voice, locale);
        if (!goOn())
            co_return done;
        m_appliedVoice = voice;
    }
    co_return done;
}

bool ReadingService::isCurrent(quint64 generation) const
{
    // Playing is required as well as the generation, because pause changes only the state, and
    // that alone retires the run.
    return generation == m_generation && m_state == ReadingState::Playing;
}

void ReadingService::endRunPaused(quint64 generation, const Error &error)
{
    // Every failed run is logged, but only a current run changes state and emits speechFailed.
    qCWarning(lcSpeech) << "Speech engine failed, reading paused:" << error.message;
    // A failed engine call ends the run; showing "paused" lets the reader offer Play again.
    if (isCurrent(generation)) {
        setStateAndEmit(ReadingState::Paused);
        Q_EMIT speechFailed(error.message);
    }
}

void ReadingService::setStateAndEmit(ReadingState state)
{
    m_state = state;
    // Delivery goes through the event queue, so listeners never re-enter the service in the middle
    // of a change, and nothing is queued after closing.
    if (!m_closed)
        QMetaObject::invokeMethod(this, [this, state] { Q_EMIT stateChanged(state); }, Qt::QueuedConnection);
}

void ReadingService::emitIndex(int index)
{
    if (!m_closed)
        QMetaObject::invokeMethod(this, [this, index] { Q_EMIT currentIndexChanged(index); }, Qt::QueuedConnection);
}

} // namespace tavro
