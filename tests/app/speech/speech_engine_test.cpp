/*
 * Checks the bookkeeping the SpeechEngine base keeps for every engine, through a minimal subclass
 * whose utterances end only when the test calls end(). A voice set with its locale must survive a
 * change of region but not of language. The other tests cover how speak() waits: only after
 * setAwaitCompletion(true), released by a later utterance's end, resumed once when an end is
 * announced twice, and released when the engine is destroyed.
 */
#include "speech/speech_engine.h"

#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace tavro;

namespace {

/// The smallest engine on the shared bookkeeping: speak() starts an utterance that ends only when
/// the test says so, and the settings the base keeps can be read back.
class BareEngine : public SpeechEngine {
public:
    // Settings are accepted and ignored; these tests only look at utterances and at the locale and
    // voice the base keeps.
    QCoro::Task<Result<void>> setVolume(double) override { co_return {}; }
    QCoro::Task<Result<void>> setPitch(double) override { co_return {}; }
    QCoro::Task<Result<void>> setSpeechRate(double) override { co_return {}; }
    QCoro::Task<Result<void>> speak(const QString &text) override
    {
        const quint64 utterance = beginUtterance();
        // Announcing the end before awaitEnd is reached checks that an end already announced is
        // remembered, so the awaiting speak() is ready at once.
        if (text == u"fails at once")
            end();
        co_return co_await awaitEnd(utterance);
    }
    QCoro::Task<Result<void>> stop() override { co_return {}; }
    QCoro::Task<QList<VoiceInfo>> voices() override { co_return {}; }

    // Ends whichever utterance began last, which also releases every earlier wait.
    void end() { announceEnd(currentUtterance()); }
    // Joins locale and voice name, e.g. de-DE / Anna, so one comparison checks both.
    QString settings() const { return locale() + u" / "_s + voiceName(); }
};

} // namespace

class SpeechEngineTest : public QObject {
    Q_OBJECT

private slots:
    void keepsTheVoiceWhileTheLanguageStays_data();
    void keepsTheVoiceWhileTheLanguageStays();
    void speakWaitsForTheEndOnlyWhenAsked_data();
    void speakWaitsForTheEndOnlyWhenAsked();
    void aLaterUtterancesEndEndsAnEarlierWait();
    void endAnnouncedTwiceResumesTheWaitOnce();
    void destroyingTheHandleEndsTheWait();
};

void SpeechEngineTest::keepsTheVoiceWhileTheLanguageStays_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("settings");
    QTest::addRow("same locale") << u"de-DE"_s << u"de-DE / Anna"_s;
    QTest::addRow("another region of the language") << u"de-AT"_s << u"de-AT / Anna"_s;
    QTest::addRow("language code in another case") << u"DE"_s << u"DE / Anna"_s;
    // Only a change of language code drops the voice. fr-FR leaves the voice name empty, while
    // de-AT and DE keep Anna, so the code is compared without regard to case.
    QTest::addRow("another language") << u"fr-FR"_s << u"fr-FR / "_s;
}

void SpeechEngineTest::keepsTheVoiceWhileTheLanguageStays()
{
    QFETCH(QString, language);
    QFETCH(QString, settings);
    BareEngine engine;
    QVERIFY(QCoro::waitFor(engine.setVoice(u"Anna"_s, u"de-DE"_s)).ok());
    QCOMPARE(engine.settings(), u"de-DE / Anna"_s); // the voice's locale is the language too
    QVERIFY(QCoro::waitFor(engine.setLanguage(language)).ok());
    QCOMPARE(engine.settings(), settings);
}

void SpeechEngineTest::speakWaitsForTheEndOnlyWhenAsked_data()
{
    QTest::addColumn<bool>("awaitCompletion");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("readyBeforeTheEnd");
    QTest::addRow("awaiting: until the end") << true << u"Hallo."_s << false;
    QTest::addRow("awaiting, but it ended at once") << true << u"fails at once"_s << true;
    QTest::addRow("not awaiting: as soon as it started") << false << u"Hallo."_s << true;
}

void SpeechEngineTest::speakWaitsForTheEndOnlyWhenAsked()
{
    QFETCH(bool, awaitCompletion);
    QFETCH(QString, text);
    QFETCH(bool, readyBeforeTheEnd);
    BareEngine engine;
    QVERIFY(QCoro::waitFor(engine.setAwaitCompletion(awaitCompletion)).ok());
    auto speaking = engine.speak(text);
    // Lets queued events run, so a speak() that does not wait has finished before isReady() is
    // checked.
    QCoreApplication::processEvents();
    QCOMPARE(speaking.isReady(), readyBeforeTheEnd);
    engine.end();
    QTRY_VERIFY(speaking.isReady());
}

void SpeechEngineTest::aLaterUtterancesEndEndsAnEarlierWait()
{
    // A replaced utterance has ended too: its speak() returns once any later one has ended.
    BareEngine engine;
    QVERIFY(QCoro::waitFor(engine.setAwaitCompletion(true)).ok());
    auto first = engine.speak(u"Eins."_s);
    auto second = engine.speak(u"Zwei."_s);
    QCoreApplication::processEvents();
    // Starting the second utterance does not by itself release the first wait; only the announced
    // end does.
    QVERIFY(!first.isReady());
    engine.end();
    QTRY_VERIFY(first.isReady());
    QTRY_VERIFY(second.isReady());
}

void SpeechEngineTest::endAnnouncedTwiceResumesTheWaitOnce()
{
    // A finish followed at once by a stop announces the same end twice before the waiting
    // speak() runs again; it must resume once (a second resumption would run a finished frame).
    BareEngine engine;
    QVERIFY(QCoro::waitFor(engine.setAwaitCompletion(true)).ok());
    auto speaking = engine.speak(u"Hallo."_s);
    engine.end();
    engine.end();
    QTRY_VERIFY(speaking.isReady());
    // Running events once more gives any queued second resumption the chance to happen before the
    // test ends.
    QCoreApplication::processEvents();
}

void SpeechEngineTest::destroyingTheHandleEndsTheWait()
{
    // On the heap, so the engine can be destroyed while its speak() task is still suspended.
    auto engine = std::make_unique<BareEngine>();
    QVERIFY(QCoro::waitFor(engine->setAwaitCompletion(true)).ok());
    auto speaking = engine->speak(u"Hallo."_s);
    QCoreApplication::processEvents();
    QVERIFY(!speaking.isReady());
    engine.reset();
    QTRY_VERIFY(speaking.isReady());
}

QTEST_GUILESS_MAIN(SpeechEngineTest)
#include "speech_engine_test.moc"
