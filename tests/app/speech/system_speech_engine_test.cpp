#include "speech/system_speech_engine.h"
#include "tests/app/speech/german_speech.h"

#include <QCoro/QCoroTimer>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace tavro;
using namespace speechtest;

// What only the system engine does: handles share one engine, so a new utterance ends another
// handle's (speech_engines_test has the shared scenarios). Runs against the private
// speech-dispatcher of the test audio session.
class SystemSpeechEngineTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void aNewHandleTakesOverWithoutDivertingEvents();
};

void SystemSpeechEngineTest::initTestCase()
{
    QVERIFY2(QCoro::waitFor(SystemSpeech::shared()), "speech-dispatcher is not reachable");
}

void SystemSpeechEngineTest::aNewHandleTakesOverWithoutDivertingEvents()
{
    SystemSpeechEngine first;
    SystemSpeechEngine second;
    QCoro::waitFor(prepareGerman(first, 0.9));
    QCoro::waitFor(prepareGerman(second, 0.9));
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

QTEST_GUILESS_MAIN(SystemSpeechEngineTest)
#include "system_speech_engine_test.moc"
