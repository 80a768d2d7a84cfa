/*
 * Tests ReadingService, which speaks a list of sentences through a speech engine one utterance at
 * a time and reports its state and current index through signals. The engine is a
 * ScriptedSpeechEngine that records every call in calls and can hold or fail chosen calls. Timers
 * come from SteppedTimers through Timing::makeTimer and the clock from m_clock through
 * Timing::now, so a test moves playback on by firing a timer picked by its interval instead of
 * waiting. makeService logs stateChanged and currentIndexChanged into m_events, and cleanup
 * releases every held call and pending wait so no run outlives its test. The drill rows script
 * whole sessions through perform.
 */
#include "services/reading/reading_service.h"
#include "tests/support/scripted_speech_engine.h"

#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace tavro;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

/// A playback timer that fires only when the test says so.
class SteppedTimer final : public PlaybackTimer {
public:
    void start(std::chrono::milliseconds delay) override
    {
        // Records the delay without starting any clock; the test picks a timer by this interval.
        interval = delay;
        running = true;
    }
    void stop() override { running = false; }
    void fire()
    {
        // Cleared before emitting, so a handler that starts the timer again leaves it running.
        running = false;
        Q_EMIT timeout();
    }

    std::chrono::milliseconds interval{0};
    bool running = false;
};

/// Every timer the service makes, so a test steps playback instead of waiting on the clock.
class SteppedTimers {
public:
    // The returned factory captures this, so the SteppedTimers must outlive every timer the
    // service makes through it.
    PlaybackTimerFactory factory()
    {
        return [this] {
            auto timer = std::make_unique<SteppedTimer>();
            // The QPointer goes null when the service destroys a timer, so the lookups below skip
            // it.
            m_made.append(timer.get());
            return std::unique_ptr<PlaybackTimer>(std::move(timer));
        };
    }

    /// The running timers set to `interval`.
    QList<SteppedTimer *> running(std::chrono::milliseconds interval) const
    {
        QList<SteppedTimer *> found;
        for (const QPointer<SteppedTimer> &timer : m_made) {
            if (timer && timer->running && timer->interval == interval)
                found.append(timer);
        }
        return found;
    }

    /// Waits until exactly one timer set to `interval` runs, then fires it; false if none comes.
    bool fire(std::chrono::milliseconds interval) const
    {
        // qWaitFor processes events until the condition holds or its timeout passes. Exactly one
        // matching timer is required, so two waits of the same length make this fail rather than
        // fire the wrong one.
        if (!QTest::qWaitFor([&] { return running(interval).size() == 1; }))
            return false;
        running(interval).first()->fire();
        return true;
    }

    /// Lets every wait still pending end, so no run is left suspended when its test ends.
    void fireAll() const
    {
        // Five rounds, each ending in processEvents, let a resumed run that starts another wait
        // have that wait fired too.
        for (int round = 0; round < 5; ++round) {
            for (const QPointer<SteppedTimer> &timer : m_made) {
                if (timer && timer->running)
                    timer->fire();
            }
            QCoreApplication::processEvents();
        }
    }

private:
    QList<QPointer<SteppedTimer>> m_made;
};

/// Gap, short timer and bounds all differ, so a test can tell which wait a timer stands for.
ReadingService::Timing quickTiming()
{
    ReadingService::Timing timing;
    timing.gap = 20ms;
    timing.loopGap = 45ms;
    timing.shortTimer = 30ms;
    timing.boundMin = 60ms;
    timing.boundMax = 150ms;
    timing.boundExtra = 20ms;
    return timing;
}

/// Queued signals and resumed coroutines have run: what has not happened now will not happen by itself.
void settle()
{
    // Five rounds of processEvents let a chain of queued signals and coroutine resumptions finish.
    for (int round = 0; round < 5; ++round)
        QCoreApplication::processEvents();
}

QString stateName(ReadingState state)
{
    switch (state) {
    case ReadingState::Idle: return u"idle"_s;
    case ReadingState::Playing: return u"playing"_s;
    case ReadingState::Paused: return u"paused"_s;
    }
    // A value outside the three cases gives an empty string.
    return {};
}

// Each sentence ends with a full stop, so each one is spoken as its own utterance.
const QStringList fiveSentences{u"The first sentence."_s, u"The second sentence."_s, u"The third sentence."_s,
                                u"The fourth sentence."_s, u"The fifth sentence."_s};

} // namespace

class ReadingServiceTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void estimatedBound_data();
    void estimatedBound();
    void joinsUtterances_data();
    void joinsUtterances();
    void clampsTheStartIndex_data();
    void clampsTheStartIndex();
    void pauseInTheGapThenResumeRepeatsTheSentence();
    void stopReportsIdleBeforeTheEngineStopsAndZeroAfter();
    void reappliesSettingsAfterEveryEngineStop();
    void speedChangeAppliesAtOnceAndBoundsTheCurrentUtterance();
    void speedChangeOverlappingAnEngineStopIsSentAgain_data();
    void speedChangeOverlappingAnEngineStopIsSentAgain();
    void engineEventsEndTheUtterance_data();
    void engineEventsEndTheUtterance();
    void silentEngineIsBoundedByTheEstimate();
    void staleRunsNeverTouchState();
    void stopWhileConfiguringTheEngineSpeaksNothing();
    void setVoiceRestartsTheSentence();
    void setVoiceWhileIdleOnlyAppliesTheVoice();
    void pauseDuringSetVoiceStaysPaused();
    void failingEngineEndsTheRunPaused_data();
    void failingEngineEndsTheRunPaused();
    void disposeEndsEverything();
    void withoutAnEngineReadingEndsPausedAndSaysWhy();
    void drills_data();
    void drills();

private:
    void makeService(ReadingService::Timing timing = quickTiming());
    void perform(const QString &step);
    QStringList spokenAndRates() const;

    ScriptedSpeechEngine *m_engine = nullptr;
    std::unique_ptr<ReadingService> m_service;
    QStringList m_events;
    SteppedTimers m_timers;
    std::chrono::milliseconds m_clock{0};
};

void ReadingServiceTest::makeService(ReadingService::Timing timing)
{
    auto engine = std::make_unique<ScriptedSpeechEngine>();
    // The service takes ownership of the engine; the raw pointer lets the test script it and read
    // its calls.
    m_engine = engine.get();
    // A new set of stepped timers for each service, so timers from an earlier service are never
    // looked at.
    m_timers = SteppedTimers();
    timing.makeTimer = m_timers.factory();
    m_clock = 0ms;
    // The service reads time only through this clock, which the "clock" drill step advances.
    timing.now = [this] { return m_clock; };
    m_service = std::make_unique<ReadingService>(std::move(engine), timing);
    m_events.clear();
    // The handlers are connected after construction, so m_events holds only what happens once the
    // test acts.
    connect(m_service.get(), &ReadingService::stateChanged, this,
            [this](ReadingState state) { m_events.append(u"state "_s + stateName(state)); });
    connect(m_service.get(), &ReadingService::currentIndexChanged, this,
            [this](int index) { m_events.append(u"index %1"_s.arg(index)); });
}

void ReadingServiceTest::cleanup()
{
    if (!m_service)
        return;
    // Dispose first so nothing new is started, then release every held engine call and fire every
    // pending timer, so suspended runs can end before the service is destroyed.
    m_service->dispose();
    m_engine->releaseStop();
    m_engine->releaseHeld();
    m_engine->releaseSpeak();
    m_timers.fireAll();
    m_service.reset();
    // The engine goes with the service, so the raw pointer must not outlive it.
    m_engine = nullptr;
}

void ReadingServiceTest::estimatedBound_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<double>("speed");
    QTest::addColumn<int>("boundMs");
    // With the default Timing the expected values equal an estimate clamped to 800–15000 ms, plus
    // 500 ms. The estimate grows with length over speed: 100 units at 0.85 and 200 units at 2.0
    // come to about 8433 and 7168 ms, hence 8933 and 7668.
    QTest::addRow("100 units at the default speed") << 100 << 0.85 << 8933;
    QTest::addRow("rounded to the nearest millisecond") << 200 << 2.0 << 7668;
    QTest::addRow("empty text takes the shortest bound") << 0 << 0.85 << 1300;
    QTest::addRow("short text is raised to 800 ms") << 20 << 2.0 << 1300;
    // 10 units at 0.85 come to about 843 ms, just over 800, giving 1343; 20 units at 2.0 fall
    // below 800 and give 1300.
    QTest::addRow("just above the lower clamp") << 10 << 0.85 << 1343;
    QTest::addRow("long text is capped at 15 s") << 5000 << 0.5 << 15500;
    // A zero speed takes the top of the range, 15000 + 500.
    QTest::addRow("a zero speed takes the longest bound") << 10 << 0.0 << 15500;
}

void ReadingServiceTest::estimatedBound()
{
    QFETCH(int, length);
    QFETCH(double, speed);
    QFETCH(int, boundMs);
    QCOMPARE(ReadingService::estimatedBound(length, speed, ReadingService::Timing{}).count(), boundMs);
}

void ReadingServiceTest::joinsUtterances_data()
{
    QTest::addColumn<QStringList>("sentences");
    QTest::addColumn<QStringList>("utterances");
    QTest::addColumn<QStringList>("indices");

    // A sentence with no closing mark is joined to the next with a space, and only the first
    // sentence of each utterance is reported, here 0 and 2.
    QTest::addRow("heading joins the next sentence")
        << QStringList{u"Chapter One"_s, u"It was a dark night."_s, u"The rain fell."_s}
        << QStringList{u"Chapter One It was a dark night."_s, u"The rain fell."_s}
        << QStringList{u"index 0"_s, u"index 2"_s};
    // A sentence ending with any of these marks is spoken alone.
    for (QChar closing : u".!?»\"”)]"_s) {
        QTest::addRow("'%s' closes", qPrintable(QString(closing)))
            << QStringList{u"Word"_s + closing, u"Next one."_s} << QStringList{u"Word"_s + closing, u"Next one."_s}
            << QStringList{u"index 0"_s, u"index 1"_s};
    }
    // A sentence ending with any of these marks is joined to the next.
    for (QChar open : u":,«;…'“"_s) {
        QTest::addRow("'%s' joins", qPrintable(QString(open)))
            << QStringList{u"Word"_s + open, u"Next one."_s} << QStringList{u"Word"_s + open + u" Next one."_s}
            << QStringList{u"index 0"_s};
    }
    // The last sentence has nothing to join, so it is spoken as it is.
    QTest::addRow("last sentence spoken alone")
        << QStringList{u"First one."_s, u"No stop here"_s} << QStringList{u"First one."_s, u"No stop here"_s}
        << QStringList{u"index 0"_s, u"index 1"_s};
    QTest::addRow("headings run to the end of the list")
        << QStringList{u"Part One"_s, u"Chapter One"_s} << QStringList{u"Part One Chapter One"_s}
        << QStringList{u"index 0"_s};
    // White space, the no-break space included, is trimmed before the ending is checked, and the
    // trimmed text is what gets spoken.
    QTest::addRow("trailing white space is not an ending")
        << QStringList{u"Closed. \u00A0"_s, u"Next one."_s} << QStringList{u"Closed."_s, u"Next one."_s}
        << QStringList{u"index 0"_s, u"index 1"_s};
    QTest::addRow("empty sentence spoken alone")
        << QStringList{u""_s, u"Next one."_s} << QStringList{u""_s, u"Next one."_s}
        << QStringList{u"index 0"_s, u"index 1"_s};
}

void ReadingServiceTest::joinsUtterances()
{
    QFETCH(QStringList, sentences);
    QFETCH(QStringList, utterances);
    QFETCH(QStringList, indices);
    makeService();
    // Each speak finishes by itself, so only the gaps need firing.
    m_engine->autoFinish = true;
    QCoro::waitFor(m_service->startFrom(sentences, 0, u"de-DE"_s));
    // One gap follows every utterance, the last included, before the run ends.
    for (qsizetype i = 0; i < utterances.size(); ++i)
        QVERIFY(m_timers.fire(quickTiming().gap));
    // At the end the state turns idle and the index goes back to 0.
    const QStringList expected = QStringList{u"state playing"_s} + indices + QStringList{u"state idle"_s, u"index 0"_s};
    QTRY_COMPARE(m_events, expected);
    QCOMPARE(m_engine->spoken(), utterances);
    QCOMPARE(m_service->state(), ReadingState::Idle);
    QCOMPARE(m_service->currentIndex(), 0);
}

void ReadingServiceTest::clampsTheStartIndex_data()
{
    QTest::addColumn<int>("requested");
    QTest::addColumn<int>("started");
    // The start index is clamped to the list, so 99 becomes 4 and -3 becomes 0.
    QTest::addRow("beyond the end") << 99 << 4;
    QTest::addRow("negative") << -3 << 0;
    QTest::addRow("inside") << 2 << 2;
}

void ReadingServiceTest::clampsTheStartIndex()
{
    QFETCH(int, requested);
    QFETCH(int, started);
    makeService();
    QCoro::waitFor(m_service->startFrom(fiveSentences, requested, u"de-DE"_s));
    QTRY_COMPARE(m_events, (QStringList{u"state playing"_s, u"index %1"_s.arg(started)}));
    // The engine is still speaking the first sentence, so nothing else is said yet.
    QCOMPARE(m_engine->spoken(), QStringList{fiveSentences[started]});
}

void ReadingServiceTest::pauseInTheGapThenResumeRepeatsTheSentence()
{
    const auto gap = quickTiming().gap;
    makeService();
    QCoro::waitFor(m_service->startFrom(fiveSentences, 0, u"de-DE"_s));
    QTRY_COMPARE(m_engine->spoken().size(), 1);
    m_engine->finish();
    QTRY_COMPARE(m_timers.running(gap).size(), 1); // the run is now in the gap after the finished sentence
    // Pausing in the gap stops the engine, and resuming says the finished sentence again instead
    // of moving on.
    QCoro::waitFor(m_service->pause());
    QCoro::waitFor(m_service->resume(u"de-DE"_s));
    QTRY_COMPARE(m_engine->spoken(), (QStringList{fiveSentences[0], fiveSentences[0]}));
    QVERIFY(m_timers.fire(gap)); // the paused run's gap ends; it must not move the index on
    settle();
    QCOMPARE(m_engine->spoken().size(), 2);
    m_engine->finish();
    QVERIFY(m_timers.fire(gap));
    QTRY_COMPARE(m_engine->spoken().size(), 3);
    QCOMPARE(m_engine->spoken().last(), fiveSentences[1]);
    QTRY_COMPARE(m_events, (QStringList{u"state playing"_s, u"index 0"_s, u"state paused"_s, u"state playing"_s,
                                        u"index 0"_s, u"index 1"_s}));
}

void ReadingServiceTest::stopReportsIdleBeforeTheEngineStopsAndZeroAfter()
{
    makeService();
    QCoro::waitFor(m_service->startFrom(fiveSentences, 1, u"de-DE"_s));
    QTRY_COMPARE(m_engine->spoken().size(), 1);
    // The engine's stop now blocks until releaseStop.
    m_engine->holdStop = true;
    QCoro::Task<> stopping = m_service->stop();
    QTRY_COMPARE(m_events.value(m_events.size() - 1), u"state idle"_s);
    settle();
    QCOMPARE(m_events.value(m_events.size() - 1), u"state idle"_s);
    // stop is still waiting on the engine although idle has already been reported; index 0 comes
    // only after the engine stop returns.
    QVERIFY(!stopping.isReady());
    m_engine->releaseStop();
    QCoro::waitFor(std::move(stopping));
    QTRY_COMPARE(m_events, (QStringList{u"state playing"_s, u"index 1"_s, u"state idle"_s, u"index 0"_s}));
    QCOMPARE(m_service->currentIndex(), 0);
}

void ReadingServiceTest::reappliesSettingsAfterEveryEngineStop()
{
    makeService();
    const QStringList settingsDe{u"language de-DE"_s, u"volume 1"_s, u"pitch 1"_s, u"rate 0.3825"_s};
    const QStringList settingsFr{u"language fr-FR"_s, u"volume 1"_s, u"pitch 1"_s, u"rate 0.3825"_s};
    const auto speak = [](const QString &text) { return QStringList{u"speak "_s + text}; };

    QCoro::waitFor(m_service->startFrom(fiveSentences, 0, u"de-DE"_s));
    QTRY_COMPARE(m_engine->spoken().size(), 1);
    m_engine->finish(); // same locale and speed: nothing is sent again
    QVERIFY(m_timers.fire(quickTiming().gap));
    QTRY_COMPARE(m_engine->spoken().size(), 2);
    QCoro::waitFor(m_service->pause());
    // Resuming in another locale sends every setting again, with the new language.
    QCoro::waitFor(m_service->resume(u"fr-FR"_s));
    QTRY_COMPARE(m_engine->spoken().size(), 3);
    // stop and the next start each stop the engine, hence two stops before the settings.
    QCoro::waitFor(m_service->stop());
    QCoro::waitFor(m_service->startFrom(fiveSentences, 3, u"fr-FR"_s));
    QTRY_COMPARE(m_engine->spoken().size(), 4);

    // "awaitCompletion on" is sent once, on the first start; in this run every later engine stop
    // is followed by the full settings before speaking.
    const QStringList expected = QStringList{u"stop"_s, u"awaitCompletion on"_s} + settingsDe
        + speak(fiveSentences[0]) + speak(fiveSentences[1]) + QStringList{u"stop"_s} + settingsFr
        + speak(fiveSentences[1]) + QStringList{u"stop"_s, u"stop"_s} + settingsFr + speak(fiveSentences[3]);
    QCOMPARE(m_engine->calls, expected);
}

void ReadingServiceTest::speedChangeAppliesAtOnceAndBoundsTheCurrentUtterance()
{
    // With this pace, 100 units take 2 s at speed 0.05 and 50 ms at speed 2.0.
    auto timing = quickTiming();
    // Without the clamps and the extra time, the bound is the bare estimate.
    timing.boundMin = 0ms;
    timing.boundMax = 5000ms;
    timing.boundExtra = 0ms;
    // The estimate is the length over charsPerSecond × engineRateFactor × speed, where
    // engineRateFactor is 0.45 by the rates the engine receives: 100 / (2222 × 0.45 × 0.05) gives
    // 2 s.
    timing.charsPerSecond = 100.0 / (2.0 * ReadingService::engineRateFactor * 0.05);
    makeService(timing);
    // A 100-unit sentence.
    const QString longSentence = u"A"_s + QString(98, u'a') + u"."_s;
    QCoro::waitFor(m_service->setSpeechRate(0.05));
    QCoro::waitFor(m_service->startFrom({longSentence, fiveSentences[1]}, 0, u"de-DE"_s));
    QTRY_COMPARE(m_engine->spoken().size(), 1);

    QCoro::waitFor(m_service->setSpeechRate(2.0));
    // The rate goes to the engine mid-utterance: 2.0 × 0.45 = 0.9.
    QCOMPARE(m_engine->calls.last(), u"rate 0.9"_s);
    // The sentence is still being spoken, so the change did not restart it.
    QVERIFY(m_engine->speaking);

    const qsizetype afterChange = m_engine->calls.size();
    m_engine->releaseSpeak(); // speak returns, and no event will ever come
    // The silent utterance is bounded by the new speed's estimate, not the old one's 2 s.
    QVERIFY(m_timers.fire(50ms));
    // Then the usual gap before the next sentence.
    QVERIFY(m_timers.fire(timing.gap));
    QTRY_COMPARE(m_engine->spoken().size(), 2);
    // The rate went to the engine once: the next utterance does not send it again.
    QCOMPARE(m_engine->calls.mid(afterChange), QStringList{u"speak "_s + fiveSentences[1]});
}

void ReadingServiceTest::speedChangeOverlappingAnEngineStopIsSentAgain_data()
{
    QTest::addColumn<bool>("stopOverlaps");
    QTest::addColumn<QStringList>("callsAfter");
    QTest::addRow("no stop overlaps") << false << QStringList{u"speak "_s + fiveSentences[1]};
    // The stop voided every setting, the rate set while it ran included: the engine hears it again.
    QTest::addRow("an engine stop overlaps")
        << true << QStringList{u"language de-DE"_s, u"volume 1"_s, u"pitch 1"_s, u"rate 0.9"_s,
                               u"speak "_s + fiveSentences[0]};
}

void ReadingServiceTest::speedChangeOverlappingAnEngineStopIsSentAgain()
{
    QFETCH(bool, stopOverlaps);
    QFETCH(QStringList, callsAfter);
    makeService();
    QCoro::waitFor(m_service->startFrom(fiveSentences, 0, u"de-DE"_s));
    QTRY_COMPARE(m_engine->spoken().size(), 1);

    // The engine's rate call now blocks until releaseHeld.
    m_engine->holding = u"rate"_s;
    QCoro::Task<> changing = m_service->setSpeechRate(2.0);
    // The rate call has been made and is still held.
    QCOMPARE(m_engine->calls.last(), u"rate 0.9"_s);
    if (stopOverlaps)
        QCoro::waitFor(m_service->pause());
    const qsizetype afterChange = m_engine->calls.size();
    m_engine->releaseHeld();
    QCoro::waitFor(std::move(changing));
    if (stopOverlaps) {
        // Resuming sends the full settings with the new rate and repeats sentence 0.
        QCoro::waitFor(m_service->resume(u"de-DE"_s));
    } else {
        // With no stop in between, the next sentence follows with only a speak call.
        m_engine->finish();
        QVERIFY(m_timers.fire(quickTiming().gap));
    }
    QTRY_COMPARE(m_engine->spoken().size(), 2);
    QCOMPARE(m_engine->calls.mid(afterChange), callsAfter);
}

void ReadingServiceTest::engineEventsEndTheUtterance_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<bool>("ends");
    QTest::addRow("completion") << u"completed"_s << true;
    QTest::addRow("error event") << u"error"_s << true;
    QTest::addRow("last word, then the short timer") << u"last word"_s << true;
    QTest::addRow("a word before the last") << u"early word"_s << false;
}

void ReadingServiceTest::engineEventsEndTheUtterance()
{
    QFETCH(QString, event);
    QFETCH(bool, ends);
    auto timing = quickTiming();
    // The bound is fixed at 3 s, so its timer cannot be mistaken for the gap or the short timer.
    timing.boundMin = timing.boundMax = 3000ms;
    makeService(timing);
    m_engine->holdSpeak = false; // speak returns at once; only events end the utterance
    QCoro::waitFor(m_service->startFrom({fiveSentences[0], fiveSentences[1]}, 0, u"de-DE"_s));
    QTRY_COMPARE(m_engine->spoken().size(), 1); // the service listens for the engine's events from here on

    const int length = int(fiveSentences[0].size());
    if (event == u"completed"_s) {
        m_engine->finish();
    } else if (event == u"error"_s) {
        m_engine->fail(u"synthesis broke"_s);
    } else if (event == u"last word"_s) {
        // A word range ending at the sentence's length counts as the last word; "sentence." is the
        // last 9 units.
        m_engine->reachWord(0, 3);
        m_engine->reachWord(length - 9, length);
    } else {
        // A word that ends earlier leaves the utterance running.
        m_engine->reachWord(0, 3);
    }
    if (event == u"last word"_s)
        QVERIFY(m_timers.fire(timing.shortTimer));
    settle();
    // Only the bound is left running if the event did not end the utterance.
    QCOMPARE(m_timers.running(timing.gap).size(), ends ? 1 : 0);
    if (!ends) {
        QCOMPARE(m_engine->spoken().size(), 1);
        // Completion ends the utterance instead, so the run goes on.
        m_engine->finish();
    }
    QVERIFY(m_timers.fire(timing.gap));
    QTRY_COMPARE(m_engine->spoken().size(), 2);
    m_engine->finish();
    QVERIFY(m_timers.fire(timing.gap));
    QTRY_COMPARE(m_service->state(), ReadingState::Idle);
}

void ReadingServiceTest::silentEngineIsBoundedByTheEstimate()
{
    const auto timing = quickTiming();
    makeService(timing);
    m_engine->holdSpeak = false;
    QCoro::waitFor(m_service->startFrom(fiveSentences.first(3), 0, u"de-DE"_s));
    // Each sentence is long enough to reach the upper clamp, and is waited for in full.
    const auto bound = timing.boundMax + timing.boundExtra;
    for (int sentence = 1; sentence <= 3; ++sentence) {
        QTRY_COMPARE(m_engine->spoken().size(), sentence);
        settle();
        QCOMPARE(m_engine->spoken().size(), sentence); // nothing moves on before the bound
        QVERIFY(m_timers.fire(bound));
        QVERIFY(m_timers.fire(timing.gap));
    }
    // After the last gap the index goes back to 0 and the run ends idle.
    QTRY_COMPARE(m_events.value(m_events.size() - 1), u"index 0"_s);
    QTRY_COMPARE(m_service->state(), ReadingState::Idle);
    QCOMPARE(m_engine->spoken(), fiveSentences.first(3));
}

void ReadingServiceTest::staleRunsNeverTouchState()
{
    const auto gap = quickTiming().gap;
    makeService();
    QCoro::waitFor(m_service->startFrom(fiveSentences, 0, u"de-DE"_s));
    QTRY_COMPARE(m_engine->spoken().size(), 1);
    m_engine->finish();
    QTRY_COMPARE(m_timers.running(gap).size(), 1); // in the gap: the old run will wake up stale
    // Starting again at 2 makes the old run stale while it waits in its gap.
    QCoro::waitFor(m_service->startFrom(fiveSentences, 2, u"de-DE"_s));
    QTRY_COMPARE(m_engine->spoken().size(), 2);
    // The old run's gap ends, and it must neither speak sentence 1 nor report anything.
    QVERIFY(m_timers.fire(gap));
    settle();
    m_engine->finish();
    QVERIFY(m_timers.fire(gap));
    QTRY_COMPARE(m_engine->spoken().size(), 3);
    QCOMPARE(m_engine->spoken(), (QStringList{fiveSentences[0], fiveSentences[2], fiveSentences[3]}));
    QTRY_COMPARE(m_events, (QStringList{u"state playing"_s, u"index 0"_s, u"state playing"_s, u"index 2"_s,
                                        u"index 3"_s}));
    // The service is still playing, now at sentence 3 of the new run.
    QCOMPARE(m_service->state(), ReadingState::Playing);
}

void ReadingServiceTest::stopWhileConfiguringTheEngineSpeaksNothing()
{
    makeService();
    // The language call now blocks, so the run stops partway through configuring the engine.
    m_engine->holding = u"language"_s;
    // startFrom returns while the run it began is still waiting on the engine.
    QCoro::waitFor(m_service->startFrom(fiveSentences, 2, u"de-DE"_s));
    QCOMPARE(m_engine->calls.value(m_engine->calls.size() - 1), u"language de-DE"_s);
    QCoro::waitFor(m_service->stop());
    m_engine->releaseHeld(); // the run wakes up stale: it neither configures nor speaks on
    settle();
    QCOMPARE(m_engine->calls, (QStringList{u"stop"_s, u"awaitCompletion on"_s, u"language de-DE"_s, u"stop"_s}));
    QCOMPARE(m_events, (QStringList{u"state playing"_s, u"index 2"_s, u"state idle"_s, u"index 0"_s}));

    // The interrupted setting was not recorded as applied: the next start sends it again.
    QCoro::waitFor(m_service->startFrom(fiveSentences, 0, u"de-DE"_s));
    QTRY_COMPARE(m_engine->spoken().size(), 1);
    // mid(4) skips the first start's calls; completion mode was set then and is not sent again.
    QCOMPARE(m_engine->calls.mid(4), (QStringList{u"stop"_s, u"language de-DE"_s, u"volume 1"_s, u"pitch 1"_s,
                                                  u"rate 0.3825"_s, u"speak "_s + fiveSentences[0]}));
}

void ReadingServiceTest::setVoiceRestartsTheSentence()
{
    makeService();
    QCoro::waitFor(m_service->startFrom(fiveSentences, 1, u"fr-FR"_s));
    QTRY_COMPARE(m_engine->spoken().size(), 1);
    m_engine->calls.clear();
    // setVoice during playback stops the engine and restarts the current sentence.
    QCoro::waitFor(m_service->setVoice(u"Amelie"_s));
    QTRY_COMPARE(m_engine->spoken().size(), 1);
    // The voice goes with the run's locale and is not sent twice; the rest is sent afresh.
    QCOMPARE(m_engine->calls, (QStringList{u"stop"_s, u"voice Amelie fr-FR"_s, u"language fr-FR"_s, u"volume 1"_s,
                                           u"pitch 1"_s, u"rate 0.3825"_s, u"speak "_s + fiveSentences[1]}));
    // The restart reports playing and index 1 again.
    QTRY_COMPARE(m_events, (QStringList{u"state playing"_s, u"index 1"_s, u"state playing"_s, u"index 1"_s}));
}

void ReadingServiceTest::setVoiceWhileIdleOnlyAppliesTheVoice()
{
    makeService();
    QCoro::waitFor(m_service->setVoice(u"Hedda"_s));
    // Even while idle the engine is stopped first, and the voice goes with de-DE although nothing
    // was started.
    QCOMPARE(m_engine->calls, (QStringList{u"stop"_s, u"voice Hedda de-DE"_s}));
    QCoro::waitFor(m_service->setVoice(QString())); // forgets the choice, touches nothing
    QCOMPARE(m_engine->calls.size(), 2);
    QCoro::waitFor(m_service->setVoice(u"Katja"_s));
    // This choice is kept for the next run.
    QCoro::waitFor(m_service->startFrom(fiveSentences, 0, u"de-DE"_s));
    QTRY_COMPARE(m_engine->spoken().size(), 1);
    // The start's engine stop voided the applied voice: it is sent again before speaking.
    QCOMPARE(m_engine->calls.mid(m_engine->calls.size() - 2),
             (QStringList{u"voice Katja de-DE"_s, u"speak "_s + fiveSentences[0]}));
    QTRY_COMPARE(m_events, (QStringList{u"state playing"_s, u"index 0"_s}));
}

void ReadingServiceTest::pauseDuringSetVoiceStaysPaused()
{
    makeService();
    QCoro::waitFor(m_service->startFrom(fiveSentences, 0, u"de-DE"_s));
    QTRY_COMPARE(m_engine->spoken().size(), 1);
    // The voice call now blocks until releaseHeld.
    m_engine->holding = u"voice"_s;
    QCoro::Task<> applying = m_service->setVoice(u"Katja"_s);
    // The pause lands while setVoice is waiting on the engine, and after the release the run does
    // not restart the sentence.
    QCoro::waitFor(m_service->pause());
    m_engine->releaseHeld();
    QCoro::waitFor(std::move(applying));
    settle();
    QCOMPARE(m_engine->spoken().size(), 1);
    QCOMPARE(m_service->state(), ReadingState::Paused);
    QCOMPARE(m_events, (QStringList{u"state playing"_s, u"index 0"_s, u"state paused"_s}));
}

void ReadingServiceTest::failingEngineEndsTheRunPaused_data()
{
    QTest::addColumn<QString>("failing");
    QTest::addColumn<bool>("viaSetVoice");
    QTest::addRow("speak") << u"speak"_s << false;
    // Each row makes a different engine call fail; the voice row fails a setVoice made during
    // playback.
    QTest::addRow("completion mode") << u"awaitCompletion"_s << false;
    QTest::addRow("language") << u"language"_s << false;
    QTest::addRow("rate") << u"rate"_s << false;
    QTest::addRow("voice applied during playback") << u"voice"_s << true;
}

void ReadingServiceTest::failingEngineEndsTheRunPaused()
{
    QFETCH(QString, failing);
    QFETCH(bool, viaSetVoice);
    makeService();
    // The engine's own message reaches the log.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"scripted failure of "_s + failing));
    if (!viaSetVoice)
        m_engine->failing = failing;
    QSignalSpy failures(m_service.get(), &ReadingService::speechFailed);
    QCoro::waitFor(m_service->startFrom(fiveSentences, 0, u"de-DE"_s));
    QStringList expected{u"state playing"_s, u"index 0"_s};
    if (viaSetVoice) {
        QTRY_COMPARE(m_engine->spoken().size(), 1);
        // The failure is set up only after the first sentence is spoken, so only setVoice meets
        // it.
        m_engine->failing = failing;
        QCoro::waitFor(m_service->setVoice(u"Anna"_s));
    }
    expected.append(u"state paused"_s);
    QTRY_COMPARE(m_events, expected);
    QCOMPARE(m_service->state(), ReadingState::Paused);
    // The run ends paused on the sentence it was at.
    QCOMPARE(m_service->currentIndex(), 0);
    // The reader is told why, once.
    QCOMPARE(failures.size(), 1);
    QVERIFY(failures.at(0).at(0).toString().contains(u"scripted failure of "_s + failing));
}

void ReadingServiceTest::disposeEndsEverything()
{
    makeService();
    QCoro::waitFor(m_service->startFrom(fiveSentences, 0, u"de-DE"_s));
    QTRY_COMPARE(m_engine->spoken().size(), 1);
    // dispose stops the engine at once, without waiting.
    m_service->dispose();
    QCOMPARE(m_engine->calls.last(), u"stop"_s);
    m_engine->finish();
    // After dispose, start and stop do nothing: no new speech and no new events.
    QCoro::waitFor(m_service->startFrom(fiveSentences, 3, u"de-DE"_s));
    QCoro::waitFor(m_service->stop());
    settle();
    QCOMPARE(m_engine->calls.last(), u"stop"_s);
    QCOMPARE(m_engine->spoken().size(), 1);
    QCOMPARE(m_events, (QStringList{u"state playing"_s, u"index 0"_s}));
}

void ReadingServiceTest::withoutAnEngineReadingEndsPausedAndSaysWhy()
{
    // No engine could be made (no espeak-ng, no speech-dispatcher): Play must not look like a silent pause.
    ReadingService service(nullptr);
    QSignalSpy states(&service, &ReadingService::stateChanged);
    QSignalSpy failures(&service, &ReadingService::speechFailed);
    // Without an engine the start still reports playing, then pauses at the requested index 1.
    QCoro::waitFor(service.startFrom(fiveSentences, 1, u"de-DE"_s));
    QTRY_COMPARE(service.state(), ReadingState::Paused);
    QCOMPARE(service.currentIndex(), 1);
    QCOMPARE(failures.size(), 1);
    QCOMPARE(failures.at(0).at(0).toString(), u"No speech engine is available"_s);
    // Exactly two state changes: playing, then paused.
    QTRY_COMPARE(states.size(), 2);
    QCOMPARE(states.at(1).at(0).value<ReadingState>(), ReadingState::Paused);
}

/// One step of a drill script: "start N", "replay N", "slower N", "pause", "resume", "speed X",
/// "loop on|off", "pauseAfter on|off", "shadowing on|off", "finish" (the utterance ends),
/// "clock N" (N ms pass), "wait N" (the timer set to N ms fires), "gap", "loopGap".
void ReadingServiceTest::perform(const QString &step)
{
    const QStringList words = step.split(u' ');
    const QString &verb = words.first();
    const QString argument = words.value(1);
    // The argument is parsed only when a step needs a duration.
    const auto milliseconds = [&] { return std::chrono::milliseconds(argument.toInt()); };
    if (verb == u"start"_s) {
        QCoro::waitFor(m_service->startFrom(fiveSentences, argument.toInt(), u"de-DE"_s));
    } else if (verb == u"replay"_s || verb == u"slower"_s) {
        // slower replays at slowerPace times the speed, while replay uses the speed as it is.
        const double pace = verb == u"slower"_s ? ReadingService::slowerPace : 1.0;
        QCoro::waitFor(m_service->replay(fiveSentences, argument.toInt(), u"de-DE"_s, pace));
    } else if (verb == u"pause"_s) {
        QCoro::waitFor(m_service->pause());
    } else if (verb == u"resume"_s) {
        QCoro::waitFor(m_service->resume(u"de-DE"_s));
    } else if (verb == u"speed"_s) {
        QCoro::waitFor(m_service->setSpeechRate(argument.toDouble()));
    } else if (verb == u"loop"_s) {
        m_service->setLooping(argument == u"on"_s);
    } else if (verb == u"pauseAfter"_s) {
        m_service->setPauseAfterSentence(argument == u"on"_s);
    } else if (verb == u"shadowing"_s) {
        m_service->setShadowing(argument == u"on"_s);
    } else if (verb == u"finish"_s) {
        // Waits until an utterance is under way, so finish ends that one.
        QTRY_VERIFY(m_engine->speaking);
        m_engine->finish();
    } else if (verb == u"clock"_s) {
        // Only the service's clock moves; no timer fires.
        m_clock += milliseconds();
    } else {
        // "wait N" and any other verb fall through to here and fire the timer set to N ms.
        const std::chrono::milliseconds interval = verb == u"gap"_s ? quickTiming().gap
            : verb == u"loopGap"_s                                 ? quickTiming().loopGap
                                                                   : milliseconds();
        QVERIFY2(m_timers.fire(interval), qPrintable(u"no timer of "_s + QString::number(interval.count())));
    }
    // Each step settles so its effects are in before the next step.
    settle();
}

/// The engine's calls that show what was heard and how: stops, rates and sentences (by number).
QStringList ReadingServiceTest::spokenAndRates() const
{
    QStringList shown;
    for (const QString &call : std::as_const(m_engine->calls)) {
        // mid(6) drops "speak ", and the rest is looked up among fiveSentences to give its number.
        if (call.startsWith(u"speak "_s))
            shown.append(u"say %1"_s.arg(fiveSentences.indexOf(call.mid(6))));
        else if (call == u"stop"_s || call.startsWith(u"rate "_s))
            shown.append(call);
    }
    return shown;
}

void ReadingServiceTest::drills_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("heard");
    QTest::addColumn<QStringList>("events");
    // 0.85 times the rate factor 0.45.
    const QString rate = u"rate 0.3825"_s; // the default speed
    // 0.3825 × 0.7.
    const QString slowRate = u"rate 0.26775"_s; // 0.7 of it

    // A replay while playing stops the engine and sends the rate again before saying the sentence.
    QTest::addRow("replay while playing stops, says the sentence again and reads on")
        << QStringList{u"start 1"_s, u"replay 1"_s, u"finish"_s, u"gap"_s}
        << QStringList{u"stop"_s, rate, u"say 1"_s, u"stop"_s, rate, u"say 1"_s, u"say 2"_s}
        << QStringList{u"state playing"_s, u"index 1"_s, u"state playing"_s, u"index 1"_s, u"index 2"_s};
    // After the replay the run pauses on sentence 0 without a further engine stop, so resume says
    // sentence 1 with no settings sent again.
    QTest::addRow("replay while paused says the sentence once and pauses on it; play goes on")
        << QStringList{u"start 0"_s, u"pause"_s, u"replay 0"_s, u"finish"_s, u"resume"_s}
        << QStringList{u"stop"_s, rate, u"say 0"_s, u"stop"_s, u"stop"_s, rate, u"say 0"_s, u"say 1"_s}
        << QStringList{u"state playing"_s, u"index 0"_s, u"state paused"_s, u"state playing"_s, u"index 0"_s,
                       u"state paused"_s, u"state playing"_s, u"index 1"_s};
    QTest::addRow("replay slower says the sentence at 0.7 of the speed, the next one at full speed")
        << QStringList{u"start 0"_s, u"slower 0"_s, u"finish"_s, u"gap"_s}
        << QStringList{u"stop"_s, rate, u"say 0"_s, u"stop"_s, slowRate, u"say 0"_s, rate, u"say 1"_s}
        << QStringList{u"state playing"_s, u"index 0"_s, u"state playing"_s, u"index 0"_s, u"index 1"_s};
    // The speed change mid-replay sends 2.0 × 0.45 × 0.7 = 0.63, and the next sentence gets the
    // full 0.9.
    QTest::addRow("a speed change during a slower replay keeps it slower")
        << QStringList{u"start 0"_s, u"slower 0"_s, u"speed 2"_s, u"finish"_s, u"gap"_s}
        << QStringList{u"stop"_s, rate, u"say 0"_s, u"stop"_s, slowRate, u"say 0"_s, u"rate 0.63"_s,
                       u"rate 0.9"_s, u"say 1"_s}
        << QStringList{u"state playing"_s, u"index 0"_s, u"state playing"_s, u"index 0"_s, u"index 1"_s};
    // Looping repeats after loopGap with no engine stop and no rate, and index 2 is reported for
    // each repetition. Turning loop off mid-sentence lets the run move on after the normal gap.
    QTest::addRow("loop says the sentence again after the loop gap until it is turned off")
        << QStringList{u"loop on"_s, u"start 2"_s, u"finish"_s, u"loopGap"_s, u"finish"_s, u"loopGap"_s,
                       u"loop off"_s, u"finish"_s, u"gap"_s}
        << QStringList{u"stop"_s, rate, u"say 2"_s, u"say 2"_s, u"say 2"_s, u"say 3"_s}
        << QStringList{u"state playing"_s, u"index 2"_s, u"index 2"_s, u"index 2"_s, u"index 3"_s};
    // The repeat keeps the slower rate, with no new rate sent.
    QTest::addRow("a slower replay stays slower while it loops")
        << QStringList{u"loop on"_s, u"start 0"_s, u"slower 0"_s, u"finish"_s, u"loopGap"_s}
        << QStringList{u"stop"_s, rate, u"say 0"_s, u"stop"_s, slowRate, u"say 0"_s, u"say 0"_s}
        << QStringList{u"state playing"_s, u"index 0"_s, u"state playing"_s, u"index 0"_s, u"index 0"_s};
    // With pauseAfter the run pauses at each sentence's end, and resume says the next sentence
    // with no engine stop.
    QTest::addRow("pause after each sentence pauses at its end; play goes on to the next")
        << QStringList{u"pauseAfter on"_s, u"start 0"_s, u"finish"_s, u"resume"_s, u"finish"_s}
        << QStringList{u"stop"_s, rate, u"say 0"_s, u"say 1"_s}
        << QStringList{u"state playing"_s, u"index 0"_s, u"state paused"_s, u"state playing"_s, u"index 1"_s,
                       u"state paused"_s};
    QTest::addRow("turned on mid-sentence, the pause comes at that sentence's end")
        << QStringList{u"start 0"_s, u"pauseAfter on"_s, u"finish"_s}
        << QStringList{u"stop"_s, rate, u"say 0"_s}
        << QStringList{u"state playing"_s, u"index 0"_s, u"state paused"_s};
    // The replay after that pause says sentence 0 and pauses again; play then moves on to sentence
    // 1.
    QTest::addRow("replay after a pause at the sentence end says the highlighted sentence")
        << QStringList{u"pauseAfter on"_s, u"start 0"_s, u"finish"_s, u"replay 0"_s, u"finish"_s, u"resume"_s}
        << QStringList{u"stop"_s, rate, u"say 0"_s, u"stop"_s, rate, u"say 0"_s, u"say 1"_s}
        << QStringList{u"state playing"_s, u"index 0"_s, u"state paused"_s, u"state playing"_s, u"index 0"_s,
                       u"state paused"_s, u"state playing"_s, u"index 1"_s};
    // A pause mid-sentence is a normal pause: the engine stops and resume says sentence 0 again.
    QTest::addRow("a pause mid-sentence still says that sentence again")
        << QStringList{u"pauseAfter on"_s, u"start 0"_s, u"pause"_s, u"resume"_s}
        << QStringList{u"stop"_s, rate, u"say 0"_s, u"stop"_s, rate, u"say 0"_s}
        << QStringList{u"state playing"_s, u"index 0"_s, u"state paused"_s, u"state playing"_s, u"index 0"_s};
    // Resuming after the last sentence ends the book: the state turns idle, the index goes to 0
    // and nothing more is said.
    QTest::addRow("play after the pause at the last sentence ends the book")
        << QStringList{u"pauseAfter on"_s, u"start 4"_s, u"finish"_s, u"resume"_s}
        << QStringList{u"stop"_s, rate, u"say 4"_s}
        << QStringList{u"state playing"_s, u"index 4"_s, u"state paused"_s, u"state playing"_s, u"state idle"_s,
                       u"index 0"_s};
    // With loop on, the finished sentence repeats instead of pausing.
    QTest::addRow("loop takes precedence over the pause after each sentence")
        << QStringList{u"pauseAfter on"_s, u"loop on"_s, u"start 1"_s, u"finish"_s, u"loopGap"_s}
        << QStringList{u"stop"_s, rate, u"say 1"_s, u"say 1"_s}
        << QStringList{u"state playing"_s, u"index 1"_s, u"index 1"_s};
    // With shadowing, the pause after each sentence becomes a wait as long as the sentence took,
    // 900 ms by the test clock, and no paused state is reported.
    QTest::addRow("shadowing waits as long as the sentence took, then reads on")
        << QStringList{u"pauseAfter on"_s, u"shadowing on"_s, u"start 0"_s, u"clock 900"_s, u"finish"_s,
                       u"wait 900"_s}
        << QStringList{u"stop"_s, rate, u"say 0"_s, u"say 1"_s}
        << QStringList{u"state playing"_s, u"index 0"_s, u"index 1"_s};
    // 5 ms is shorter than the 20 ms gap, so the gap is used.
    QTest::addRow("the shadowing gap is never shorter than the usual gap")
        << QStringList{u"pauseAfter on"_s, u"shadowing on"_s, u"start 0"_s, u"clock 5"_s, u"finish"_s, u"gap"_s}
        << QStringList{u"stop"_s, rate, u"say 0"_s, u"say 1"_s}
        << QStringList{u"state playing"_s, u"index 0"_s, u"index 1"_s};
    // Without pauseAfter, shadowing leaves the usual gap in place.
    QTest::addRow("shadowing alone changes nothing")
        << QStringList{u"shadowing on"_s, u"start 0"_s, u"clock 900"_s, u"finish"_s, u"gap"_s}
        << QStringList{u"stop"_s, rate, u"say 0"_s, u"say 1"_s}
        << QStringList{u"state playing"_s, u"index 0"_s, u"index 1"_s};
}

void ReadingServiceTest::drills()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, heard);
    QFETCH(QStringList, events);
    makeService();
    for (const QString &step : std::as_const(steps)) {
        perform(step);
        // QVERIFY in perform returns only from perform, so each step is checked here and the
        // failure names that step.
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(u"at step \""_s + step + u'"'));
    }
    QCOMPARE(spokenAndRates(), heard);
    QCOMPARE(m_events, events);
}

QTEST_GUILESS_MAIN(ReadingServiceTest)
#include "reading_service_test.moc"
