#include "system_speech_engine.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace tavro;


namespace {

const QString longSentence = u"Dies ist ein langer Satz, der viele Sekunden dauern würde, wenn niemand ihn anhielte."_s;

QCoro::Task<void> prepare(SystemSpeechEngine &engine)
{
    (void)co_await engine.setAwaitCompletion(true);
    (void)co_await engine.setLanguage(u"de-DE"_s);
    (void)co_await engine.setSpeechRate(0.9);
}

} // namespace

// Runs against the private speech-dispatcher of the test audio session.
class SystemSpeechEngineTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void speaksAndCompletes();
    void listsGermanVoices();
    void stopEndsTheUtterancePromptly();
    void aNewHandleTakesOverWithoutDivertingEvents();
    void anEmptyTextCompletes();
};

void SystemSpeechEngineTest::initTestCase()
{
    QVERIFY2(QCoro::waitFor(SystemSpeech::shared()), "speech-dispatcher is not reachable");
}

void SystemSpeechEngineTest::speaksAndCompletes()
{
    SystemSpeechEngine engine;
    QCoro::waitFor(prepare(engine));
    QSignalSpy completed(&engine, &SpeechEngine::completed);
    QSignalSpy failed(&engine, &SpeechEngine::errorOccurred);

    QElapsedTimer clock;
    clock.start();
    const Result<void> spoken = QCoro::waitFor(engine.speak(u"Guten Tag, wie geht es dir?"_s));
    QVERIFY(spoken.ok());
    QCOMPARE(failed.size(), 0);
    QCOMPARE(completed.size(), 1);
    // Loose: the call waited for audio played in real time, not just for the request.
    QVERIFY2(clock.elapsed() >= 300, qPrintable(QString::number(clock.elapsed())));
}

void SystemSpeechEngineTest::listsGermanVoices()
{
    SystemSpeechEngine engine;
    const QList<VoiceInfo> voices = QCoro::waitFor(engine.voices());
    const bool german = std::any_of(voices.begin(), voices.end(), [](const VoiceInfo &voice) {
        return voice.locale == u"de-DE" && !voice.name.isEmpty();
    });
    QVERIFY(german);
}

void SystemSpeechEngineTest::stopEndsTheUtterancePromptly()
{
    SystemSpeechEngine engine;
    QCoro::waitFor(prepare(engine));
    QSignalSpy completed(&engine, &SpeechEngine::completed);
    QSignalSpy failed(&engine, &SpeechEngine::errorOccurred);

    auto scenario = [&]() -> QCoro::Task<qint64> {
        auto speaking = engine.speak(longSentence);
        co_await QCoro::sleepFor(500ms);
        QElapsedTimer clock;
        clock.start();
        (void)co_await engine.stop();
        (void)co_await speaking;
        co_return clock.elapsed();
    };
    const qint64 stopMs = QCoro::waitFor(scenario());
    QVERIFY2(stopMs < 1000, qPrintable(QString::number(stopMs)));
    QTest::qWait(200);
    QCOMPARE(completed.size(), 0);
    QCOMPARE(failed.size(), 0);

    // The handle speaks again after a stop.
    QVERIFY(QCoro::waitFor(engine.speak(u"Weiter."_s)).ok());
    QCOMPARE(completed.size(), 1);
}

void SystemSpeechEngineTest::aNewHandleTakesOverWithoutDivertingEvents()
{
    SystemSpeechEngine first;
    SystemSpeechEngine second;
    QCoro::waitFor(prepare(first));
    QCoro::waitFor(prepare(second));
    QSignalSpy firstCompleted(&first, &SpeechEngine::completed);
    QSignalSpy secondCompleted(&second, &SpeechEngine::completed);

    auto scenario = [&]() -> QCoro::Task<void> {
        auto reading = first.speak(longSentence);
        co_await QCoro::sleepFor(500ms);
        (void)co_await second.speak(u"Hallo."_s);
        (void)co_await reading; // replaced, so it has ended too
    };
    QCoro::waitFor(scenario());
    QCOMPARE(secondCompleted.size(), 1);
    QCOMPARE(firstCompleted.size(), 0);
}

void SystemSpeechEngineTest::anEmptyTextCompletes()
{
    // speech-dispatcher ignores an empty text without a word; the handle must still end it.
    SystemSpeechEngine engine;
    QCoro::waitFor(prepare(engine));
    QSignalSpy completed(&engine, &SpeechEngine::completed);
    auto speaking = engine.speak(u" "_s);
    QTRY_VERIFY_WITH_TIMEOUT(speaking.isReady(), 2000);
    QCOMPARE(completed.size(), 1);
}

QTEST_GUILESS_MAIN(SystemSpeechEngineTest)
#include "system_speech_engine_test.moc"
