/*
 * Tests what only the built-in espeak-ng engine does. Each test prepares a German voice through
 * prepareGerman, then blocks on speak with QCoro::waitFor while spies or a lambda collect the
 * engine's signals. One test records every progress event with its time since speaking began. It
 * checks that the events cover the text word by word at word boundaries and are spread over
 * roughly the real audio duration. The others check the shape of voice locales and that a second
 * engine handle receives no events. The last checks that a missing audio output ends speak with an
 * error and no completed signal.
 */
#include "speech/espeak_speech_engine.h"
#include "tests/app/speech/german_speech.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tavro;
using namespace speechtest;

namespace {

// One progress signal, with atMs holding the time since speaking began.
struct Progress {
    int start;
    int end;
    QString word;
    qint64 atMs;
};

// Combining marks count as word characters, so an accent written as a separate code point does not
// split its word.
bool isWordCharacter(QChar c)
{
    return c.isLetterOrNumber() || c.isMark();
}

} // namespace

// What only the built-in engine does: word progress timed to the audio, locales made from espeak-ng's
// language tags, a stream of its own per handle, and its own report of a missing audio output
// (speech_engines_test has the shared scenarios).
class EspeakSpeechEngineTest : public QObject {
    Q_OBJECT

private slots:
    void speaksWordByWordInRealTime();
    void everyVoiceHasALanguageRegionLocale();
    void otherHandlesSeeNoEvents();
    void reportsAMissingAudioOutput();
};

void EspeakSpeechEngineTest::speaksWordByWordInRealTime()
{
    const QString text = u"Über den Brücken Kölns wehte ein kühler Wind."_s;
    EspeakSpeechEngine engine;
    QCoro::waitFor(prepareGerman(engine, 0.5));

    EspeakParameters parameters;
    parameters.locale = u"de-DE"_s;
    parameters.wordsPerMinute = EspeakSpeechEngine::wordsPerMinuteForRate(0.5);
    const int durationMs = EspeakSynthesiser::instance().synthesise(text, parameters)->durationMs();

    QElapsedTimer clock;
    QList<Progress> events;
    connect(&engine, &SpeechEngine::progress, this, [&](const QString &spoken, int start, int end, const QString &word) {
        QCOMPARE(spoken, text);
        events.append({start, end, word, clock.elapsed()});
    });
    QSignalSpy completed(&engine, &SpeechEngine::completed);
    QSignalSpy failed(&engine, &SpeechEngine::errorOccurred);

    clock.start();
    const Result<void> spoken = QCoro::waitFor(engine.speak(text));
    const qint64 elapsedMs = clock.elapsed();

    QVERIFY2(spoken.ok(), qPrintable(spoken.ok() ? QString() : spoken.error().message));
    QCOMPARE(failed.size(), 0);
    QCOMPARE(completed.size(), 1);

    QStringList words;
    for (const Progress &event : events) {
        // Each event must start at the text's start or just after a non-word character.
        QVERIFY(event.start == 0 || !isWordCharacter(text.at(event.start - 1)));
        // Each event must end at the text's end or just before a non-word character.
        QVERIFY(event.end == text.size() || !isWordCharacter(text.at(event.end)));
        QCOMPARE(event.word, text.mid(event.start, event.end - event.start));
        words.append(event.word);
    }
    const QRegularExpression nonWord(u"\\W+"_s, QRegularExpression::UseUnicodePropertiesOption);
    // The spoken words must equal the text split on non-word runs, here eight words with the final
    // period dropped. The Unicode option keeps umlauts inside \w.
    QCOMPARE(words, text.split(nonWord, Qt::SkipEmptyParts));

    // The speech plays in real time (not all at once), and the words come as it plays.
    QVERIFY2(elapsedMs >= durationMs * 8 / 10, qPrintable(u"%1 ms for %2 ms of speech"_s.arg(elapsedMs).arg(durationMs)));
    // For 3000 ms of speech, speaking must take at least 2400 ms, and the first and last events
    // must be at least 1500 ms apart.
    QVERIFY(events.last().atMs - events.first().atMs >= durationMs / 2);
}

void EspeakSpeechEngineTest::everyVoiceHasALanguageRegionLocale()
{
    // espeak-ng's own language tags ("en-gb-scotland", "cmn") are given as the program's locales.
    EspeakSpeechEngine engine;
    const QList<VoiceInfo> voices = QCoro::waitFor(engine.voices());
    QVERIFY(!voices.isEmpty());
    // The locale must be a lowercase language of two or more letters. It may be followed by a
    // region of two capital letters or three digits.
    const QRegularExpression localeForm(u"^[a-z]{2,}(-([A-Z]{2}|[0-9]{3}))?$"_s);
    for (const VoiceInfo &voice : voices)
        QVERIFY2(localeForm.match(voice.locale).hasMatch(), qPrintable(voice.name + u' ' + voice.locale));
}

void EspeakSpeechEngineTest::otherHandlesSeeNoEvents()
{
    EspeakSpeechEngine speaker;
    EspeakSpeechEngine bystander;
    QCoro::waitFor(prepareGerman(speaker, 0.9));
    // The bystander's spies catch any events that leak from the speaker's stream.
    QSignalSpy bystanderCompleted(&bystander, &SpeechEngine::completed);
    QSignalSpy bystanderProgress(&bystander, &SpeechEngine::progress);
    QSignalSpy completed(&speaker, &SpeechEngine::completed);

    // The faster rate of 0.9 keeps this utterance short; only the speaker may report completion.
    QVERIFY(QCoro::waitFor(speaker.speak(u"Guten Morgen."_s)).ok());
    QCOMPARE(completed.size(), 1);
    QCOMPARE(bystanderCompleted.size(), 0);
    QCOMPARE(bystanderProgress.size(), 0);
}

void EspeakSpeechEngineTest::reportsAMissingAudioOutput()
{
    // Runs in its own process whose PULSE_SERVER leads nowhere (see CMakeLists.txt).
    if (qEnvironmentVariable("TAVRO_TEST_AUDIO") != u"none")
        QSKIP("needs a process without an audio server");
    EspeakSpeechEngine engine;
    QCoro::waitFor(prepareGerman(engine, 0.5));
    QSignalSpy completed(&engine, &SpeechEngine::completed);
    const Result<void> spoken = QCoro::waitFor(engine.speak(u"Hallo."_s));
    // The failure arrives as a failed Result with a non-empty message, and completed is never
    // emitted.
    QVERIFY(!spoken.ok());
    QVERIFY(!spoken.error().message.isEmpty());
    QCOMPARE(completed.size(), 0);
}

QTEST_GUILESS_MAIN(EspeakSpeechEngineTest)
#include "espeak_speech_engine_test.moc"
