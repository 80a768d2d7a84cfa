#pragma once

#include "services/reading/playback_timer.h"
#include "services/reading/segmentation.h"
#include "speech/speech_engine.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace tavro {

/// idle: nothing to resume; playing: a run is speaking; paused: resume restarts the current
/// sentence, or goes on to the next one where the pause came at the sentence's end.
enum class ReadingState { Idle, Playing, Paused };

/// Speaks a list of sentences one utterance at a time and reports the sentence being spoken
/// (currentIndexChanged) and the playback state (stateChanged). Both signals are delivered queued,
/// in the order emitted, after the call that emitted them has returned.
///
/// Every asynchronous step re-checks the run's generation and the state after each wait, so a
/// start, resume, stop, voice change or disposal during a wait ends the older run at its next check,
/// and a stale run never changes the index, the state or the signals.
class ReadingService : public QObject {
    Q_OBJECT
public:
    /// The time constants of playback and the timers that measure them. Only tests pass anything
    /// but the defaults.
    struct Timing {
        std::chrono::milliseconds gap{200}; ///< pause between two utterances
        std::chrono::milliseconds loopGap{800}; ///< pause before a looped sentence is said again
        std::chrono::milliseconds shortTimer{350}; ///< after the last word's progress event
        std::chrono::milliseconds boundMin{800};
        std::chrono::milliseconds boundMax{15000};
        std::chrono::milliseconds boundExtra{500};
        double charsPerSecond = 31.0; ///< assumed pace at engine rate 1.0
        PlaybackTimerFactory makeTimer = makeClockTimer;
        /// A monotonic clock; it measures how long a sentence took, for the shadowing gap.
        std::function<std::chrono::milliseconds()> now = steadyNow;
    };

    /// The engine rate is always this factor times the user's speed factor.
    static constexpr double engineRateFactor = 0.45;
    static constexpr double defaultSpeed = 0.85;
    /// "Replay slower" speaks at this fraction of the reading speed.
    static constexpr double slowerPace = 0.7;

    /// Takes its own engine handle; by default a new one from the installed factory. Without any
    /// engine every engine operation fails, so playback ends paused at once.
    explicit ReadingService(std::unique_ptr<SpeechEngine> engine = createSpeechEngine(),
                            QObject *parent = nullptr);
    ReadingService(std::unique_ptr<SpeechEngine> engine, Timing timing, QObject *parent = nullptr);
    ~ReadingService() override;

    /// Splits at white space that follows . ! ? or » and precedes an upper-case letter (A–Z and
    /// the accented capitals of German and French), trims the pieces and keeps those longer than
    /// 15 UTF-16 units; when none is that long, the whole trimmed text is the one sentence.
    /// Other scripts: before a Cyrillic or Greek capital (in Greek also after ";"), before any
    /// Arabic or Hebrew letter (also after "؟", "۔" and "׃"), either of them also behind an
    /// opening quotation mark or a dialogue dash, and right after 。！？ or ．
    /// (with the closing brackets after them), white space or not, unless a closing bracket is
    /// followed by what goes on with it (と, って, ，, 、, a Chinese "他说"). A short piece with letters of
    /// a script other than Latin is joined to the next sentence instead of dropped; a piece ending
    /// in a CJK stop is kept however short.
    static QStringList splitIntoSentences(const QString &text);
    /// Splits a page into paragraphs at runs of two or more line feeds and each paragraph into
    /// sentences. A page without sentences has paragraph starts {0}.
    static PageSplit splitPageText(const QString &pageText);

    /// Starts a new run at index (clamped into the list); completes once the run has started.
    /// The list must not be empty: an empty list is logged and ignored.
    QCoro::Task<> startFrom(QStringList sentences, int index, QString locale);
    /// Completes when the engine has stopped; the index stays where it was.
    QCoro::Task<> pause();
    /// Starts a new run at the current index: the sentence there is spoken again from its start.
    QCoro::Task<> resume(QString locale);
    /// Completes when the engine has stopped and index 0 has been reported.
    QCoro::Task<> stop();
    /// Speaks the sentence at index (clamped) again from its start at `pace` times the reading
    /// speed, as a new run. A run that was playing goes on after it (the pace holds while the
    /// sentence loops); otherwise reading ends paused on that sentence, and resume goes on to the
    /// next one. The list must not be empty.
    QCoro::Task<> replay(QStringList sentences, int index, QString locale, double pace = 1.0);
    /// Loop: the sentence being read is said again, after loopGap, until looping is turned off.
    void setLooping(bool on) { m_looping = on; }
    /// Pause after each sentence: at every sentence end reading ends paused, and resume goes on
    /// to the next sentence. Looping takes precedence over it.
    void setPauseAfterSentence(bool on) { m_pauseAfterSentence = on; }
    /// Shadowing, with pause after each sentence on: instead of ending paused, reading waits as
    /// long as the sentence took to say (at least the usual gap) and goes on by itself.
    void setShadowing(bool on) { m_shadowing = on; }
    bool looping() const { return m_looping; }
    bool pausesAfterSentence() const { return m_pauseAfterSentence; }
    bool shadowing() const { return m_shadowing; }
    /// Applies the speed factor to the engine at once without restarting the utterance.
    QCoro::Task<> setSpeechRate(double speed);
    /// Applies a voice; an empty name only forgets the choice. During playback the current
    /// sentence is stopped and spoken again with the new voice.
    QCoro::Task<> setVoice(QString name);
    /// Ends the service: later operations change nothing and no further signals are emitted.
    void dispose();

    ReadingState state() const { return m_state; }
    int currentIndex() const { return m_index; }
    double speed() const { return m_speed; }

    /// The bound on one utterance of `length` UTF-16 units at `speed`: the estimated speaking
    /// time, clamped to [boundMin, boundMax], plus boundExtra.
    static std::chrono::milliseconds estimatedBound(qsizetype length, double speed, const Timing &timing);

    /// Names of the engine's voices whose locale begins with the locale's language code, in the
    /// engine's order. Never fails: any failure gives an empty list.
    static QCoro::Task<QStringList> voicesForLang(QString locale);
    /// Speaks the language's sample sentence with the voice at the default reading speed, through
    /// one sample engine shared by the whole program; completes once the engine has taken it.
    static QCoro::Task<> previewVoice(QString voiceName, QString locale);

Q_SIGNALS:
    void stateChanged(tavro::ReadingState state);
    void currentIndexChanged(int index);
    /// The speech engine failed and the run ended paused; the message says why (for the reader
    /// to show: without it a missing audio output looks like a pause nobody asked for).
    void speechFailed(const QString &message);

private:
    struct Utterance {
        QString text;
        int sentenceCount = 1;
    };
    /// What a run does once an utterance has ended.
    enum class AfterUtterance { Again, Advance, AdvanceAfterShadowing, EndPaused };

    QCoro::Task<> playLoop(quint64 generation, bool endPausedAfterFirst = false);
    AfterUtterance afterUtterance(bool endPausedAfterFirst) const;
    QCoro::Task<bool> waitAfter(AfterUtterance next, std::chrono::milliseconds took, quint64 generation);
    void endPausedAtSentenceEnd(quint64 generation, const Utterance &utterance);
    QCoro::Task<Result<void>> speak(QString text, quint64 generation);
    QCoro::Task<Result<void>> applySettings(quint64 generation);
    static SpeechEngine *sampleEngine();
    QCoro::Task<Result<void>> stopEngine();
    /// The utterance that starts at m_index: a sentence without closing punctuation (a heading)
    /// is joined with the ones after it until the text ends with closing punctuation.
    Utterance nextUtterance() const;
    bool isCurrent(quint64 generation) const;
    void endRunPaused(quint64 generation, const Error &error);
    void setStateAndEmit(ReadingState state);
    void emitIndex(int index);

    std::unique_ptr<SpeechEngine> m_engine;
    Timing m_timing;
    QStringList m_sentences;
    int m_index = 0;
    ReadingState m_state = ReadingState::Idle;
    quint64 m_generation = 0;
    double m_speed = defaultSpeed;
    double m_pace = 1.0; ///< of the current run's sentence: a slower replay
    bool m_looping = false;
    bool m_pauseAfterSentence = false;
    bool m_shadowing = false;
    /// Sentences heard to their end before a pause at the sentence end: resume skips them.
    int m_heardToEnd = 0;
    QString m_locale = QStringLiteral("de-DE");
    QString m_voiceName; ///< empty: no voice chosen
    std::optional<QString> m_appliedLocale;
    std::optional<double> m_appliedSpeed;
    std::optional<QString> m_appliedVoice;
    bool m_completionModeSet = false;
    /// Counts engine stops, so a setting whose wait spans a stop is not recorded as applied.
    quint64 m_engineStops = 0;
    bool m_closed = false;
    QList<QMetaObject::Connection> m_utteranceHandlers;
};

} // namespace tavro
