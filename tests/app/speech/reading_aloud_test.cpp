#include "services/reading/reading_service.h"
#include "speech/espeak_speech_engine.h"
#include "speech/espeak_synthesiser.h"
#include "core/languages.h"
#include "tests/support/script_samples.h"

#include <QSet>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tavro;

// The reading service on the real built-in engine: every sentence is really synthesised and played
// into the test session's null sink, so the order of events is the one a reader sees.
class ReadingAloudTest : public QObject {
    Q_OBJECT
private slots:
    void readsSentencesInOrderAndEndsIdle();
    void readsEachScriptWithAVoiceOfItsLanguage_data();
    void readsEachScriptWithAVoiceOfItsLanguage();
    void saysSoWhenNoVoiceReadsTheLanguage();
};

namespace {

/// The scripts of the letters of a text, leaving out those shared by several (Common, Inherited).
QSet<QChar::Script> scriptsOf(const QString &text)
{
    QSet<QChar::Script> scripts;
    for (const char32_t c : QStringView(text).toUcs4()) {
        const QChar::Script script = QChar::script(c);
        if (QChar::isLetter(c) && script != QChar::Script_Common && script != QChar::Script_Inherited)
            scripts.insert(script);
    }
    return scripts;
}

} // namespace

void ReadingAloudTest::readsSentencesInOrderAndEndsIdle()
{
    ReadingService reader(std::make_unique<EspeakSpeechEngine>());
    QSignalSpy indexes(&reader, &ReadingService::currentIndexChanged);
    QSignalSpy states(&reader, &ReadingService::stateChanged);

    const QStringList sentences{u"Es war einmal ein König."_s, u"Er hatte drei Töchter."_s,
                                u"Die jüngste war die schönste."_s};
    QCoro::waitFor(reader.startFrom(sentences, 0, u"de-DE"_s));

    // Three short sentences take a few seconds of real audio; the bound only guards a hang.
    QTRY_VERIFY_WITH_TIMEOUT(!states.isEmpty() && states.last().first().value<ReadingState>() == ReadingState::Idle,
                             30000);
    QTRY_COMPARE_WITH_TIMEOUT(indexes.size(), 4, 2000);

    QList<int> reported;
    for (const auto &args : indexes)
        reported.append(args.first().toInt());
    QCOMPARE(reported, (QList<int>{0, 1, 2, 0}));
    QCOMPARE(states.first().first().value<ReadingState>(), ReadingState::Playing);
    QCOMPARE(states.size(), 2);
}

void ReadingAloudTest::readsEachScriptWithAVoiceOfItsLanguage_data()
{
    QTest::addColumn<QStringList>("sentences");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("voice");
    QTest::addColumn<int>("spokenScript");
    const auto firstParagraphs = [](const test::ScriptSample &sample) {
        return ReadingService::splitPageText(sample.pageText()).sentences.mid(0, 3);
    };
    QTest::addRow("Russian") << firstParagraphs(test::russianSample()) << u"ru-RU"_s << u"Russian"_s
                             << int(QChar::Script_Cyrillic);
    QTest::addRow("Arabic") << firstParagraphs(test::arabicSample()) << u"ar-SA"_s << u"Arabic"_s
                            << int(QChar::Script_Arabic);
    // espeak-ng's plain Mandarin voice would spell each character's pinyin out in English.
    QTest::addRow("Chinese") << ReadingService::splitIntoSentences(u"天色已经很晚了。门慢慢地打开了，他走了进来。"_s)
                             << u"zh-CN"_s << u"Chinese (Mandarin, latin as Pinyin)"_s << int(QChar::Script_Han);
    // espeak-ng's Japanese voice reads kana only and would name every kanji in English.
    QTest::addRow("Japanese") << firstParagraphs(test::japaneseSample()) << u"ja-JP"_s << u"Japanese"_s
                              << int(QChar::Script_Katakana);
}

// A page in each script is read sentence by sentence with the highlight advancing, in a voice
// of the book's language given only what that voice can read.
void ReadingAloudTest::readsEachScriptWithAVoiceOfItsLanguage()
{
    QFETCH(QStringList, sentences);
    QFETCH(QString, locale);
    QFETCH(QString, voice);
    QFETCH(int, spokenScript);
    QVERIFY(sentences.size() >= 2);
    auto engine = std::make_unique<EspeakSpeechEngine>();
    QSet<QChar::Script> spokenScripts;
    connect(engine.get(), &SpeechEngine::progress, this,
            [&](const QString &, int, int, const QString &word) { spokenScripts |= scriptsOf(word); });
    ReadingService reader(std::move(engine));
    QSignalSpy indexes(&reader, &ReadingService::currentIndexChanged);
    QSignalSpy states(&reader, &ReadingService::stateChanged);
    QSignalSpy failures(&reader, &ReadingService::speechFailed);

    QCoro::waitFor(reader.startFrom(sentences, 0, locale));
    QTRY_VERIFY_WITH_TIMEOUT(!states.isEmpty() && states.last().first().value<ReadingState>() != ReadingState::Playing,
                             60000);
    QCOMPARE(failures.size(), 0);
    QCOMPARE(states.last().first().value<ReadingState>(), ReadingState::Idle);
    QTRY_COMPARE_WITH_TIMEOUT(indexes.size(), sentences.size() + 1, 2000);
    QList<int> reported;
    for (const auto &args : indexes)
        reported.append(args.first().toInt());
    QList<int> expected;
    for (int i = 0; i < sentences.size(); ++i)
        expected.append(i);
    expected.append(0);
    QCOMPARE(reported, expected);

    const VoiceInfo used = EspeakSynthesiser::instance().currentVoice();
    QCOMPARE(used.name, voice);
    QCOMPARE(languageCode(used.locale), languageCode(locale));
    QCOMPARE(spokenScripts, QSet<QChar::Script>{QChar::Script(spokenScript)});
}

// Mongolian has no espeak-ng voice: the reader is told so and nothing is read in the voice that
// spoke last.
void ReadingAloudTest::saysSoWhenNoVoiceReadsTheLanguage()
{
    auto engine = std::make_unique<EspeakSpeechEngine>();
    int wordsSpoken = 0;
    connect(engine.get(), &SpeechEngine::progress, this, [&] { ++wordsSpoken; });
    ReadingService reader(std::move(engine));
    QSignalSpy states(&reader, &ReadingService::stateChanged);
    QSignalSpy failures(&reader, &ReadingService::speechFailed);
    QCoro::waitFor(reader.startFrom({u"Би монгол хэл сурч байна."_s, u"Энэ ном маш сонирхолтой."_s}, 0, u"mn-MN"_s));

    QTRY_COMPARE_WITH_TIMEOUT(failures.size(), 1, 10000);
    QCOMPARE(failures.first().first().toString(), u"Tavro's built-in speech has no Mongolian voice"_s);
    QTRY_VERIFY(!states.isEmpty() && states.last().first().value<ReadingState>() == ReadingState::Paused);
    QCOMPARE(wordsSpoken, 0);
}

QTEST_GUILESS_MAIN(ReadingAloudTest)
#include "reading_aloud_test.moc"
