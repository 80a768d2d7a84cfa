/*
 * Checks splitWords, which breaks a sentence into the words a reader can tap, and japaneseReading,
 * which gives a kana reading for a speech engine. SentenceWords holds the words with a parallel
 * spaceAfter flag per word. drawn turns these back into one line so each row can state the split
 * as readable text. Spaced scripts split at white space with punctuation kept on its word, and
 * French spacing punctuation is tied to its word by a no-break space. Japanese and Chinese are cut
 * into dictionary words with no space between them.
 */
#include "services/reading/word_segmentation.h"

#include <QTest>

using namespace tavro;
using namespace Qt::StringLiterals;

namespace {

/// The words as the reader draws them: a space where one follows a word, "|" between words that
/// stand side by side.
QString drawn(const SentenceWords &split)
{
    QString text;
    for (qsizetype i = 0; i < split.words.size(); ++i) {
        // The previous word's flag picks the joiner, so the last word's flag is never read here.
        if (i > 0)
            text += split.spaceAfter.at(i - 1) ? u' ' : u'|';
        text += split.words.at(i);
    }
    return text;
}

} // namespace

class WordSegmentationTest : public QObject {
    Q_OBJECT
private slots:
    void splitsIntoTappableWords_data();
    void splitsIntoTappableWords();
    void readsJapaneseAsItSounds_data();
    void readsJapaneseAsItSounds();
};

void WordSegmentationTest::splitsIntoTappableWords_data()
{
    QTest::addColumn<QString>("sentence");
    QTest::addColumn<QString>("words");

    QTest::addRow("punctuation stays with its word") << u"Er sagte: »Komm!«"_s << u"Er sagte: »Komm!«"_s;
    // Any white space, no-break space and line feed included, is drawn as a plain space.
    QTest::addRow("a no-break space and a line feed part words as any white space")
        << u"Herr\u00A0Samsa\nschlief"_s << u"Herr Samsa schlief"_s;
    // French spacing punctuation never starts a line: a no-break space holds it to its word.
    QTest::addRow("French question mark") << u"Tu viens ?"_s << u"Tu viens\u00A0?"_s;
    QTest::addRow("French guillemets, semicolon, colon and exclamation")
        << u"« Oui » dit-il ; puis : rien !"_s << u"«\u00A0Oui\u00A0» dit-il\u00A0; puis\u00A0: rien\u00A0!"_s;
    QTest::addRow("French: two marks together") << u"Vraiment ?!"_s << u"Vraiment\u00A0?!"_s;
    // A mark with no word before it gets no no-break space and stays a word of its own.
    QTest::addRow("a mark opening the sentence stays a word") << u"? Quoi"_s << u"? Quoi"_s;
    QTest::addRow("Russian: Anna Karenina")
        << u"Жена узнала, что муж был в связи с бывшею в их доме француженкою-гувернанткой."_s
        << u"Жена узнала, что муж был в связи с бывшею в их доме француженкою-гувернанткой."_s;
    // In reading order: the reader lays them out from the right.
    QTest::addRow("Arabic: the Universal Declaration")
        << u"يولد جميع الناس أحرارًا متساوين في الكرامة والحقوق."_s
        << u"يولد جميع الناس أحرارًا متساوين في الكرامة والحقوق."_s;
    // Japanese words are drawn with | between them, and the final 。 stays on the last word.
    QTest::addRow("Japanese: I Am a Cat, the first sentence")
        << u"吾輩は猫である。"_s << u"吾輩|は|猫|で|ある。"_s;
    QTest::addRow("Japanese: I Am a Cat, a long sentence")
        << u"吾輩はここで始めて人間というものを見た。"_s << u"吾輩|は|ここ|で|始め|て|人間|という|もの|を|見|た。"_s;
    // A run of kanji is not kept whole but cut together with the rest of its sentence.
    QTest::addRow("Japanese written in kanji alone goes to MeCab with the rest of its sentence")
        << u"書生という人間中で一番獰悪な種族であった。"_s << u"書生|という|人間|中|で|一番|獰悪|な|種族|で|あっ|た。"_s;
    QTest::addRow("Japanese brackets open and close with their words")
        << u"「もう遅いよ。」"_s << u"「もう|遅い|よ。」"_s;
    // Latin words and existing spaces keep their spaces, while the Japanese between them is still
    // cut.
    QTest::addRow("Latin words and spaces in Japanese are kept")
        << u"Tavro で 本を読む。"_s << u"Tavro で 本|を|読む。"_s;
    QTest::addRow("Chinese by the dictionary") << u"我们明天去北京看朋友。"_s << u"我们|明天|去|北京|看|朋友。"_s;
    // The full-width comma stays on the word before it.
    QTest::addRow("Chinese with a comma inside")
        << u"门慢慢地打开了，他走了进来。"_s << u"门|慢慢地|打开|了，|他|走了|进来。"_s;
    // A sentence of punctuation alone is one word; an empty sentence gives no words.
    QTest::addRow("punctuation alone is one word") << u"。」"_s << u"。」"_s;
    QTest::addRow("empty sentence") << QString() << QString();
}

void WordSegmentationTest::splitsIntoTappableWords()
{
    QFETCH(QString, sentence);
    QFETCH(QString, words);
    const SentenceWords split = splitWords(sentence);
    // spaceAfter must match words one to one, even though drawn never reads the last flag.
    QCOMPARE(split.spaceAfter.size(), split.words.size());
    QCOMPARE(drawn(split), words);
}

void WordSegmentationTest::readsJapaneseAsItSounds_data()
{
    QTest::addColumn<QString>("sentence");
    QTest::addColumn<QString>("reading");
    // Tokens are separated by spaces, kanji are given in katakana, the particle は is read ワ, and
    // the final stop is a token of its own.
    QTest::addRow("kanji in katakana, the particle は as it sounds") << u"吾輩は猫である。"_s
                                                                   << u"ワガハイ ワ ネコ デ アル 。"_s;
    QTest::addRow("a word the dictionary does not know stays as written") << u"Tavroを使う。"_s
                                                                          << u"Tavro ヲ ツカウ 。"_s;
}

// What a speech engine that reads only kana is given for a Japanese sentence.
void WordSegmentationTest::readsJapaneseAsItSounds()
{
    QFETCH(QString, sentence);
    QFETCH(QString, reading);
    QCOMPARE(japaneseReading(sentence), reading);
}

QTEST_GUILESS_MAIN(WordSegmentationTest)
#include "word_segmentation_test.moc"
