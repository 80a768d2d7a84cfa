#include "speech/espeak_speech_engine.h"
#include "speech/speech_engine_choice.h"
#include "speech/system_speech_engine.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace tavro;

Q_DECLARE_METATYPE(tavro::SpeechEngineKind)

// Runs against the private speech-dispatcher of the test audio session, which lists voices.
class SpeechEngineChoiceTest : public QObject {
    Q_OBJECT

private slots:
    void fallsBackToTheBuiltInEngineWhenTheSystemOneIsLate();
    void followsTheSetting_data();
    void followsTheSetting();
    void cleanupTestCase();
};

void SpeechEngineChoiceTest::fallsBackToTheBuiltInEngineWhenTheSystemOneIsLate()
{
    // The first test of the run: the system engine has not been built yet and cannot be within 1 ms.
    qunsetenv("TAVRO_SPEECH");
    QCOMPARE(QCoro::waitFor(chooseSpeechEngine(1ms)), SpeechEngineKind::Builtin);
    QVERIFY(qobject_cast<EspeakSpeechEngine *>(createSpeechEngine().get()));
}

void SpeechEngineChoiceTest::followsTheSetting_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<SpeechEngineKind>("kind");

    // The default waits long enough for a sanitizer build; the program's own limit is 2 s.
    QTest::addRow("default with system voices") << QString() << SpeechEngineKind::System;
    QTest::addRow("builtin") << u"builtin"_s << SpeechEngineKind::Builtin;
    QTest::addRow("system") << u"system"_s << SpeechEngineKind::System;
    QTest::addRow("case and spaces") << u" Builtin "_s << SpeechEngineKind::Builtin;
    QTest::addRow("unknown value: as by default") << u"loud"_s << SpeechEngineKind::System;
}

void SpeechEngineChoiceTest::followsTheSetting()
{
    QFETCH(QString, setting);
    QFETCH(SpeechEngineKind, kind);

    qputenv("TAVRO_SPEECH", setting.toUtf8());
    QCOMPARE(QCoro::waitFor(chooseSpeechEngine(60s)), kind);
    const std::unique_ptr<SpeechEngine> engine = createSpeechEngine();
    if (kind == SpeechEngineKind::System)
        QVERIFY(qobject_cast<SystemSpeechEngine *>(engine.get()));
    else
        QVERIFY(qobject_cast<EspeakSpeechEngine *>(engine.get()));
}

void SpeechEngineChoiceTest::cleanupTestCase()
{
    // Leave no thread building the system engine behind.
    QCoro::waitFor(SystemSpeech::shared());
}

QTEST_GUILESS_MAIN(SpeechEngineChoiceTest)
#include "speech_engine_choice_test.moc"
