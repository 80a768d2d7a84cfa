/*
 * Checks the espeak-ng synthesiser's helpers and its real output. Table rows map a code-point
 * position to the word around it and that word's UTF-16 start, and map espeak-ng language names to
 * locales. The other tests use the shared EspeakSynthesiser::instance() to synthesise German, to
 * fall back from an unknown voice name, and to list the voices it offers.
 */
#include "speech/espeak_synthesiser.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace tavro;

class EspeakSynthesiserTest : public QObject {
    Q_OBJECT

private slots:
    void wordAtCodePointFindsTheWordInTheText_data();
    void wordAtCodePointFindsTheWordInTheText();
    void localeForEspeakLanguage_data();
    void localeForEspeakLanguage();
    void synthesisedWordsFollowTheText();
    void unknownVoiceNameFallsBackToTheLanguage();
    void mandarinIsOfferedInTheVoiceThatReadsItsCharacters();
};

void EspeakSynthesiserTest::wordAtCodePointFindsTheWordInTheText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("word");
    QTest::addColumn<int>("start");

    QTest::addRow("first word") << u"Über die Brücke"_s << 1 << u"Über"_s << 0;
    QTest::addRow("after umlauts") << u"Über die Brücke"_s << 10 << u"Brücke"_s << 9;
    // Positions count code points but start counts UTF-16 units. Each 😀 is one code point and two
    // units, so code point 10 (the ü of Tür) lies two units further on, and Tür starts at unit 11
    // rather than 9.
    QTest::addRow("after a character outside the BMP") << u"😀 Haus 😀 Tür"_s << 10 << u"Tür"_s << 11;
    // Code point 5 is the s after „ and the word stops before “, so quotes on either side are left
    // out, while the apostrophe of don't below is kept.
    QTest::addRow("quoted word") << u"er: „sagte“ sie"_s << 5 << u"sagte"_s << 5;
    QTest::addRow("inside a number") << u"1984 kamen"_s << 2 << u"1984"_s << 0;
    QTest::addRow("apostrophe inside a word") << u"don't stop"_s << 1 << u"don't"_s << 0;
    QTest::addRow("closing quote is not part of the word") << u"'Haus' und"_s << 1 << u"Haus"_s << 1;
    // Position 5 is the end of Ende., so no word is found and the empty result starts there.
    QTest::addRow("only punctuation after the position") << u"Ende."_s << 5 << QString() << 5;
    // A position beyond the text gives an empty word whose start is clamped to the text length, 4
    // here.
    QTest::addRow("position past the end") << u"Haus"_s << 99 << QString() << 4;
}

void EspeakSynthesiserTest::wordAtCodePointFindsTheWordInTheText()
{
    QFETCH(QString, text);
    QFETCH(int, position);
    QFETCH(QString, word);
    QFETCH(int, start);

    // Both start and end are UTF-16 indexes into text, so mid() cuts the word straight out of it.
    const SpokenWord found = wordAtCodePoint(text, codePointOffsets(text), position);
    QCOMPARE(found.start, start);
    QCOMPARE(text.mid(found.start, found.end - found.start), word);
}

void EspeakSynthesiserTest::localeForEspeakLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("locale");

    // A bare language gets its default region and a lower-case region is upper-cased. Dialect or
    // private-use subtags after the region are dropped, and jbo, with no region to give, stays as
    // it is.
    QTest::addRow("default region") << u"de"_s << u"de-DE"_s;
    QTest::addRow("Arabic as the reader knows it") << u"ar"_s << u"ar-SA"_s;
    QTest::addRow("region given") << u"en-gb"_s << u"en-GB"_s;
    QTest::addRow("dialect after the region") << u"en-gb-scotland"_s << u"en-GB"_s;
    QTest::addRow("numeric region") << u"es-419"_s << u"es-419"_s;
    QTest::addRow("private-use subtags") << u"vi-vn-x-central"_s << u"vi-VN"_s;
    QTest::addRow("Mandarin") << u"cmn-latn-pinyin"_s << u"zh-CN"_s;
    QTest::addRow("region from the language") << u"nb"_s << u"nb-NO"_s;
    QTest::addRow("language without a region") << u"jbo"_s << u"jbo"_s;
}

void EspeakSynthesiserTest::localeForEspeakLanguage()
{
    QFETCH(QString, language);
    QFETCH(QString, locale);
    QCOMPARE(tavro::localeForEspeakLanguage(language), locale);
}

void EspeakSynthesiserTest::synthesisedWordsFollowTheText()
{
    const QString text = u"Grüße aus Köln, sagte „Jürgen“ — 😀 heute früh."_s;
    EspeakParameters parameters;
    parameters.locale = u"de-DE"_s;
    const auto speech = EspeakSynthesiser::instance().synthesise(text, parameters);
    QVERIFY2(speech.ok(), qPrintable(speech.ok() ? QString() : speech.error().message));

    QStringList words;
    int lastMs = -1;
    for (const SpokenWord &word : speech->words) {
        // start and end index the original QString, so words after 😀 still come out whole, while
        // the dash, quotes, comma and emoji give no word.
        words.append(text.mid(word.start, word.end - word.start));
        // Word times may repeat but never go backwards.
        QVERIFY(word.audioMs >= lastMs);
        lastMs = word.audioMs;
    }
    QCOMPARE(words, (QStringList{u"Grüße"_s, u"aus"_s, u"Köln"_s, u"sagte"_s, u"Jürgen"_s, u"heute"_s, u"früh"_s}));
    QCOMPARE(speech->sampleRate, 22050);
    QVERIFY(speech->durationMs() > lastMs);
}

void EspeakSynthesiserTest::unknownVoiceNameFallsBackToTheLanguage()
{
    // A name stored while the system engine was in use need not exist in espeak-ng.
    EspeakParameters parameters;
    parameters.voiceName = u"Microsoft Hedda"_s;
    parameters.locale = u"de-AT"_s;
    const auto speech = EspeakSynthesiser::instance().synthesise(u"Guten Tag."_s, parameters);
    QVERIFY(speech.ok());
    QVERIFY(!speech->pcm.isEmpty());
}

// espeak-ng's plain Mandarin voice says 你好 as "ni three hao three", in English.
void EspeakSynthesiserTest::mandarinIsOfferedInTheVoiceThatReadsItsCharacters()
{
    QStringList chinese;
    for (const VoiceInfo &voice : EspeakSynthesiser::instance().voices()) {
        if (voice.locale.startsWith(u"zh"))
            chinese.append(voice.name);
    }
    // Only the pinyin voice is listed under zh; the plain Mandarin voice is not offered under that
    // locale.
    QCOMPARE(chinese, QStringList{u"Chinese (Mandarin, latin as Pinyin)"_s});
}

QTEST_GUILESS_MAIN(EspeakSynthesiserTest)
#include "espeak_synthesiser_test.moc"
