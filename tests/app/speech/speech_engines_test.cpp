#include "speech/espeak_speech_engine.h"
#include "speech/speech_engine_choice.h"
#include "speech/system_speech_engine.h"
#include "tests/app/speech/german_speech.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <chrono>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace tavro;
using namespace speechtest;

Q_DECLARE_METATYPE(tavro::SpeechEngineKind)

namespace {

/// How each engine is driven in the scenarios below. The system engine answers through
/// speech-dispatcher, a separate process, so it is given longer to start speaking.
struct Pace {
    double rate;                            ///< speech rate for the scenarios
    double slowRate;                        ///< for an utterance that must still be going on when stopped
    std::chrono::milliseconds speakingFor;  ///< how long the utterance plays before it is stopped
};

Pace paceOf(SpeechEngineKind kind)
{
    if (kind == SpeechEngineKind::System)
        return {0.9, 0.9, 500ms};
    return {0.5, 0.225, 300ms};
}

std::unique_ptr<SpeechEngine> makeEngine(SpeechEngineKind kind)
{
    if (kind == SpeechEngineKind::System)
        return std::make_unique<SystemSpeechEngine>();
    return std::make_unique<EspeakSpeechEngine>();
}

} // namespace

// What every speech engine does alike, run once per engine: against espeak-ng playing into the test
// audio session's null sink, and against that session's private speech-dispatcher.
class SpeechEnginesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase_data();
    void init();

    void speaksAndCompletes();
    void listsGermanVoices();
    void stopEndsTheUtteranceWithoutCompleting();
    void anEmptyTextCompletes_data();
    void anEmptyTextCompletes();

private:
    SpeechEngineKind m_kind = SpeechEngineKind::Builtin;
};

void SpeechEnginesTest::initTestCase_data()
{
    QTest::addColumn<SpeechEngineKind>("kind");
    QTest::addRow("built-in") << SpeechEngineKind::Builtin;
    QTest::addRow("system") << SpeechEngineKind::System;
}

void SpeechEnginesTest::init()
{
    QFETCH_GLOBAL(SpeechEngineKind, kind);
    m_kind = kind;
    if (kind == SpeechEngineKind::System)
        QVERIFY2(QCoro::waitFor(SystemSpeech::shared()), "speech-dispatcher is not reachable");
}

void SpeechEnginesTest::speaksAndCompletes()
{
    const auto engine = makeEngine(m_kind);
    QCoro::waitFor(prepareGerman(*engine, paceOf(m_kind).rate));
    QSignalSpy completed(engine.get(), &SpeechEngine::completed);
    QSignalSpy failed(engine.get(), &SpeechEngine::errorOccurred);

    QElapsedTimer clock;
    clock.start();
    const Result<void> spoken = QCoro::waitFor(engine->speak(u"Guten Tag, wie geht es dir?"_s));
    QVERIFY2(spoken.ok(), qPrintable(spoken.ok() ? QString() : spoken.error().message));
    QCOMPARE(failed.size(), 0);
    QCOMPARE(completed.size(), 1);
    // Loose: the call waited for audio played in real time, not just for the request.
    QVERIFY2(clock.elapsed() >= 300, qPrintable(QString::number(clock.elapsed())));
}

void SpeechEnginesTest::listsGermanVoices()
{
    const auto engine = makeEngine(m_kind);
    const QList<VoiceInfo> voices = QCoro::waitFor(engine->voices());
    const bool german = std::any_of(voices.begin(), voices.end(), [](const VoiceInfo &voice) {
        return voice.locale == u"de-DE" && !voice.name.isEmpty();
    });
    QVERIFY(german);
}

void SpeechEnginesTest::stopEndsTheUtteranceWithoutCompleting()
{
    const Pace pace = paceOf(m_kind);
    const auto engine = makeEngine(m_kind);
    QCoro::waitFor(prepareGerman(*engine, pace.slowRate));
    QSignalSpy completed(engine.get(), &SpeechEngine::completed);
    QSignalSpy failed(engine.get(), &SpeechEngine::errorOccurred);
    QSignalSpy progress(engine.get(), &SpeechEngine::progress);

    qsizetype wordsBeforeStop = -1;
    auto scenario = [&]() -> QCoro::Task<> {
        auto speaking = engine->speak(longSentence);
        co_await QCoro::sleepFor(pace.speakingFor); // part of the scenario: stopped mid-sentence
        (void)co_await engine->stop();
        wordsBeforeStop = progress.size();
        (void)co_await speaking;
    };
    // Outcome, not speed: the long sentence ends without completing (a stop that only waited for
    // its end would report completion).
    QCoro::waitFor(scenario());
    // Nothing may follow a stop: the handle has nothing left running that could report, and
    // whatever it had queued is delivered before a marker queued now.
    QVERIFY(engine->isQuiet());
    bool markerDelivered = false;
    QMetaObject::invokeMethod(engine.get(), [&markerDelivered] { markerDelivered = true; }, Qt::QueuedConnection);
    QTRY_VERIFY(markerDelivered);
    QCOMPARE(completed.size(), 0);
    QCOMPARE(failed.size(), 0);
    QCOMPARE(progress.size(), wordsBeforeStop);

    // The handle speaks again after a stop.
    const Result<void> again = QCoro::waitFor(engine->speak(u"Weiter."_s));
    QVERIFY(again.ok());
    QCOMPARE(completed.size(), 1);
}

void SpeechEnginesTest::anEmptyTextCompletes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addRow("no text") << QString();
    QTest::addRow("only a space") << u" "_s;
}

void SpeechEnginesTest::anEmptyTextCompletes()
{
    // speech-dispatcher ignores a text without a word; the handle must still end the utterance.
    QFETCH(QString, text);
    const auto engine = makeEngine(m_kind);
    QCoro::waitFor(prepareGerman(*engine, paceOf(m_kind).rate));
    QSignalSpy completed(engine.get(), &SpeechEngine::completed);
    auto speaking = engine->speak(text);
    QTRY_VERIFY_WITH_TIMEOUT(speaking.isReady(), 2000);
    QCOMPARE(completed.size(), 1);
}

QTEST_GUILESS_MAIN(SpeechEnginesTest)
#include "speech_engines_test.moc"
