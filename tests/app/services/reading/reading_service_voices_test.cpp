/*
 * Checks ReadingService's voice queries against a scripted speech engine installed through the
 * engine factory. installScriptedEngines registers a factory that gives each new engine a fixed
 * voice list and records it in madeEngines as a QPointer. Each test can then count how many
 * engines a call created and see whether the service has since destroyed them. voicesForLang is
 * checked for language matching and for releasing its engine. previewVoice is checked for the
 * calls it makes and for reusing one engine across previews.
 */
#include "services/reading/reading_service.h"
#include "tests/support/scripted_speech_engine.h"

#include <QTest>

using namespace tavro;
using namespace Qt::StringLiterals;

namespace {

/// Every engine the installed factory has made, in order.
QList<QPointer<ScriptedSpeechEngine>> madeEngines;

// The lambda captures the voice list by value, so engines made later still get the list after the
// caller's copy is gone. The raw pointer is recorded before ownership moves to the caller, and the
// QPointer turns null once that owner deletes the engine.
void installScriptedEngines(const QList<VoiceInfo> &voices)
{
    setSpeechEngineFactory([voices]() -> std::unique_ptr<SpeechEngine> {
        auto engine = std::make_unique<ScriptedSpeechEngine>();
        engine->voiceList = voices;
        madeEngines.append(engine.get());
        return engine;
    });
}

} // namespace

class ReadingServiceVoicesTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void voicesForLang_data();
    void voicesForLang();
    void voicesForLangWithoutEngineIsEmpty();
    void previewSpeaksTheSampleOnOneSharedEngine();
};

// Runs after every case, so a factory installed by one case never serves the next.
void ReadingServiceVoicesTest::cleanup()
{
    setSpeechEngineFactory(nullptr);
}

void ReadingServiceVoicesTest::voicesForLang_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("names");
    QTest::addRow("by language code, any region, engine order, duplicates kept")
        << u"de-DE"_s << QStringList{u"Hedda"_s, u"Jonas"_s, u"Leni"_s, u"Hedda"_s};
    QTest::addRow("a bare code works too") << u"EN"_s << QStringList{u"Zira"_s};
    QTest::addRow("no voice for the language") << u"fr-FR"_s << QStringList{};
}

void ReadingServiceVoicesTest::voicesForLang()
{
    QFETCH(QString, locale);
    QFETCH(QStringList, names);
    // The empty-name and empty-locale rows are expected to be left out. Leni with DE-ch shows the
    // language code matches in any case. The two Hedda rows show duplicates are kept in engine
    // order.
    installScriptedEngines({{u"Hedda"_s, u"de-DE"_s}, {u"Zira"_s, u"en-US"_s}, {u"Jonas"_s, u"de-AT"_s},
                            {QString(), u"de-DE"_s}, {u"Leni"_s, u"DE-ch"_s}, {u"Kyoko"_s, u"ja-JP"_s},
                            {u"Hedda"_s, u"de-DE"_s}, {u"Nameless locale"_s, QString()}});
    // Counted per row because madeEngines keeps growing across rows; each call must add exactly
    // one engine.
    const int before = int(madeEngines.size());
    QCOMPARE(QCoro::waitFor(ReadingService::voicesForLang(locale)), names);
    // A handle made for the call and released after it.
    QCOMPARE(madeEngines.size(), before + 1);
    // Polled rather than checked once, so the engine may be released after the call returns, for
    // example by a deferred deletion.
    QTRY_VERIFY(madeEngines.last().isNull());
}

void ReadingServiceVoicesTest::voicesForLangWithoutEngineIsEmpty()
{
    setSpeechEngineFactory(nullptr);
    QCOMPARE(QCoro::waitFor(ReadingService::voicesForLang(u"de-DE"_s)), QStringList{});
}

void ReadingServiceVoicesTest::previewSpeaksTheSampleOnOneSharedEngine()
{
    installScriptedEngines({});
    const int before = int(madeEngines.size());
    QCoro::waitFor(ReadingService::previewVoice(u"Hedda"_s, u"de-DE"_s));
    QCOMPARE(madeEngines.size(), before + 1);
    // Unlike in voicesForLang, the preview engine must outlive the call so that its calls can be
    // read and it can be reused.
    QPointer<ScriptedSpeechEngine> sample = madeEngines.last();
    // The expected order is: stop any speech, set the language, then the voice, then the rate, and
    // only then speak the German sample sentence.
    QCOMPARE(sample->calls, (QStringList{u"stop"_s, u"language de-DE"_s, u"voice Hedda de-DE"_s, u"rate 0.3825"_s,
                                         u"speak Hallo, so klingt diese Stimme."_s}));

    sample->calls.clear();
    QCoro::waitFor(ReadingService::previewVoice(u"Sun-Hi"_s, u"ko-KR"_s));
    QCOMPARE(madeEngines.size(), before + 1); // the same sample engine, kept for the whole run
    // ko has no sample sentence of its own, so the English fallback is spoken.
    QCOMPARE(sample->calls.last(), u"speak Hello, this is what this voice sounds like."_s);
}

QTEST_GUILESS_MAIN(ReadingServiceVoicesTest)
#include "reading_service_voices_test.moc"
