/*
 * Exercises ReadingService::splitIntoSentences and splitPageText with data-driven cases in many
 * scripts. The sentence rows fix where a stop ends a sentence and which following character counts
 * as a capital in each script. They also fix when short pieces are dropped, kept or joined, how
 * quotation marks and dialogue dashes attach, and which characters are trimmed or split at. Two
 * cases sweep single characters through a fixed frame sentence to pin the white-space set and the
 * Latin capital set exactly. The page rows check paragraph breaks and that paragraphStarts holds
 * sentence indices, with long samples compared whole.
 */
#include "services/reading/reading_service.h"
#include "tests/support/script_samples.h"

#include <QTest>

using namespace tavro;
using namespace tavro::test;
using namespace Qt::StringLiterals;

class SegmentationTest : public QObject {
    Q_OBJECT
private slots:
    void splitIntoSentences_data();
    void splitIntoSentences();
    void splitsAtEveryJavaScriptWhiteSpace_data();
    void splitsAtEveryJavaScriptWhiteSpace();
    void splitsBeforeEveryCapitalOfTheClass();
    void splitPageText_data();
    void splitPageText();
};

void SegmentationTest::splitIntoSentences_data()
{
    // Each row pairs an input with the exact sentences expected, in order; a list holding only the
    // input means no split.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("sentences");

    QTest::addRow("short pieces around a long one are dropped")
        << u"Hello. How are you today? I am fine."_s << QStringList{u"How are you today?"_s};
    QTest::addRow("no piece long enough: the whole text is the sentence")
        << u"Hello world. This is fine."_s << QStringList{u"Hello world. This is fine."_s};
    // Pins the length limit: It is late now. is 15 UTF-16 units and is dropped, The door opened.
    // is 16 and kept.
    QTest::addRow("15 units dropped, 16 kept")
        << u"It is late now. The door opened."_s << QStringList{u"The door opened."_s};
    // A split needs a capital after the stop; with a lower-case letter there, both halves stay
    // together as one sentence.
    QTest::addRow("lower-case letter after the stop")
        << u"It was late. the door opened."_s << QStringList{u"It was late. the door opened."_s};
    QTest::addRow("accented capital after the stop")
        << u"Il était tard dans la nuit. Élise entra dans la pièce."_s
        << QStringList{u"Il était tard dans la nuit."_s, u"Élise entra dans la pièce."_s};
    // The first sentence ends after the closing guillemet, which stays with it; Sie rannte los. is
    // 15 units and so is dropped.
    QTest::addRow("exclamation, question mark and guillemet end sentences")
        << u"Er rief laut: «Komm sofort her!» Sie rannte los. Wohin wollte sie nur? Niemand wusste es!"_s
        << QStringList{u"Er rief laut: «Komm sofort her!»"_s, u"Wohin wollte sie nur?"_s, u"Niemand wusste es!"_s};
    // None of these ends a sentence before a capital: an ellipsis character, a colon, or a stop
    // followed by an opening curly quote.
    QTest::addRow("ellipsis, colon, quotation marks: no split")
        << u"He waited a while… Then he spoke: Nothing came. “Go away” Said she."_s
        << QStringList{u"He waited a while… Then he spoke: Nothing came. “Go away” Said she."_s};
    QTest::addRow("a semicolon before a Latin capital is no end")
        << u"He waited a long while; Then he spoke."_s << QStringList{u"He waited a long while; Then he spoke."_s};
    // Unlike Latin text, Cyrillic text needs a Cyrillic capital after the stop, as the sweep below
    // shows Cyrillic letters never split Latin text.
    QTest::addRow("Cyrillic splits before a Cyrillic capital")
        << u"Было уже очень поздно. Дверь медленно открылась."_s
        << QStringList{u"Было уже очень поздно."_s, u"Дверь медленно открылась."_s};
    // In Latin text an opening guillemet after a stop is not a capital, so there is no split.
    QTest::addRow("a guillemet before a Latin capital: no split")
        << u"Er wartete sehr lange. «Komm sofort her», rief sie."_s
        << QStringList{u"Er wartete sehr lange. «Komm sofort her», rief sie."_s};
    // In Cyrillic text an opening guillemet or a dialogue dash after a stop does start a new
    // sentence and stays at its head.
    QTest::addRow("Cyrillic sentence opened by a guillemet")
        << u"Он долго молчал у окна. «Что же теперь делать?» — подумал он."_s
        << QStringList{u"Он долго молчал у окна."_s, u"«Что же теперь делать?» — подумал он."_s};
    QTest::addRow("Cyrillic sentence opened by a dialogue dash")
        << u"Он ушёл из дома рано. — Куда ты идёшь? — крикнула она."_s
        << QStringList{u"Он ушёл из дома рано."_s, u"— Куда ты идёшь? — крикнула она."_s};
    QTest::addRow("Cyrillic lower case after a stop is no new sentence")
        << u"Было уже очень поздно, т. е. почти полночь."_s
        << QStringList{u"Было уже очень поздно, т. е. почти полночь."_s};
    // Single capitals with a stop, as in initials, stay with the name; only the stop after
    // Сорочинцах splits.
    QTest::addRow("Cyrillic initials stay with the name they begin")
        << u"Н. В. Гоголь родился в Сорочинцах. Детство он провёл в Васильевке."_s
        << QStringList{u"Н. В. Гоголь родился в Сорочинцах."_s, u"Детство он провёл в Васильевке."_s};
    // Contrast with the first Latin row: a short final Cyrillic piece is joined to the sentence
    // before it rather than dropped.
    QTest::addRow("a short Cyrillic sentence at the end joins the one before")
        << u"Он долго стоял у окна и молчал. Потом ушёл."_s
        << QStringList{u"Он долго стоял у окна и молчал. Потом ушёл."_s};
    // Here the ; after τώρα ends a sentence before a Greek capital, unlike in the Latin semicolon
    // row.
    QTest::addRow("Greek splits before a capital, also after its question mark")
        << u"Τι ώρα είναι τώρα; Είναι πολύ αργά πια. Ήρθε η νύχτα πάνω στην πόλη."_s
        << QStringList{u"Τι ώρα είναι τώρα;"_s, u"Είναι πολύ αργά πια."_s, u"Ήρθε η νύχτα πάνω στην πόλη."_s};
    QTest::addRow("Greek lower case after a stop is no new sentence")
        << u"Ήταν αργά το βράδυ. και η πόρτα άνοιξε."_s << QStringList{u"Ήταν αργά το βράδυ. και η πόρτα άνοιξε."_s};
    // Arabic and Hebrew letters have no case, so any letter after a stop starts a sentence, while
    // a digit does not.
    QTest::addRow("Arabic splits before any letter")
        << u"كان الوقت متأخرا جدا. انفتح الباب ببطء شديد."_s
        << QStringList{u"كان الوقت متأخرا جدا."_s, u"انفتح الباب ببطء شديد."_s};
    QTest::addRow("Arabic question mark ends a sentence")
        << u"هل قرأت الكتاب كله؟ نعم، قرأته أمس في المساء."_s
        << QStringList{u"هل قرأت الكتاب كله؟"_s, u"نعم، قرأته أمس في المساء."_s};
    QTest::addRow("Arabic full stop of Urdu ends a sentence")
        << u"یہ کتاب بہت اچھی ہے۔ میں نے اسے کل پڑھا تھا۔"_s
        << QStringList{u"یہ کتاب بہت اچھی ہے۔"_s, u"میں نے اسے کل پڑھا تھا۔"_s};
    QTest::addRow("Arabic digits after a stop are no new sentence")
        << u"وصل القطار في الساعة. ٣ بعد الظهر تماما."_s << QStringList{u"وصل القطار في الساعة. ٣ بعد الظهر تماما."_s};
    QTest::addRow("Hebrew splits before any letter")
        << u"השעה הייתה כבר מאוחרת. הדלת נפתחה לאט מאוד."_s
        << QStringList{u"השעה הייתה כבר מאוחרת."_s, u"הדלת נפתחה לאט מאוד."_s};
    // CJK full stops split with no following space, and short CJK sentences are kept rather than
    // dropped.
    QTest::addRow("Chinese splits after its full stop with no space")
        << u"天色已经很晚了。门慢慢地打开了，他走了进来。"_s
        << QStringList{u"天色已经很晚了。"_s, u"门慢慢地打开了，他走了进来。"_s};
    QTest::addRow("Japanese splits after its full stop, short sentences kept")
        << u"もう遅い時間でした。ドアがゆっくりと開きました。"_s
        << QStringList{u"もう遅い時間でした。"_s, u"ドアがゆっくりと開きました。"_s};
    QTest::addRow("white space after a CJK stop goes with neither sentence")
        << u"外は雨だ。　傘を持っていこう。"_s << QStringList{u"外は雨だ。"_s, u"傘を持っていこう。"_s};
    // From here on, the rows fix what follows a closing quotation: 」 stays with its sentence, and
    // と, って, a comma or 他说 carry the quotation on. 我知道 starts a new sentence instead.
    QTest::addRow("a closing quotation mark stays with its sentence")
        << u"「もう遅いよ。」彼はそう言って部屋を出た。"_s
        << QStringList{u"「もう遅いよ。」"_s, u"彼はそう言って部屋を出た。"_s};
    QTest::addRow("a Japanese quotation followed by と goes on to its speaker")
        << u"「もう遅いよ。」と彼は言った。次の日は晴れた。"_s
        << QStringList{u"「もう遅いよ。」と彼は言った。"_s, u"次の日は晴れた。"_s};
    QTest::addRow("a Japanese quotation followed by って goes on")
        << u"「行かない！」って言ったのに、彼女は来た。"_s << QStringList{u"「行かない！」って言ったのに、彼女は来た。"_s};
    QTest::addRow("a Chinese quotation goes on to the one who said it")
        << u"“我明天就走。”他说。她没有回答。"_s << QStringList{u"“我明天就走。”他说。"_s, u"她没有回答。"_s};
    QTest::addRow("a Chinese quotation followed by a comma goes on")
        << u"“你好吗？”，她问我。"_s << QStringList{u"“你好吗？”，她问我。"_s};
    QTest::addRow("a Chinese quotation followed by its own sentence ends")
        << u"“我走了。”我知道。"_s << QStringList{u"“我走了。”"_s, u"我知道。"_s};
    // A run of full-width marks ends one sentence at its last mark; a full-width point between
    // full-width digits is no stop.
    QTest::addRow("full-width marks in a run end one sentence")
        << u"本当ですか！？信じられない。"_s << QStringList{u"本当ですか！？"_s, u"信じられない。"_s};
    QTest::addRow("a full-width point between digits is no stop")
        << u"円周率は約３．１４です。次に進みます。"_s << QStringList{u"円周率は約３．１４です。"_s, u"次に進みます。"_s};
    // A single line feed behaves like a space: it splits only where a stop and a capital meet
    // around it.
    QTest::addRow("single line feed splits where the rule matches")
        << u"It was a dark night.\nThe rain fell hard."_s
        << QStringList{u"It was a dark night."_s, u"The rain fell hard."_s};
    QTest::addRow("single line feed elsewhere stays in the sentence")
        << u"It was a dark night and\nthe rain fell hard."_s
        << QStringList{u"It was a dark night and\nthe rain fell hard."_s};
    // The whole mixed run of white space between the sentences is dropped, not just its first
    // character.
    QTest::addRow("a mixed run of white space is dropped whole")
        << u"It was a dark night. \n\t\u00A0 The rain fell hard."_s
        << QStringList{u"It was a dark night."_s, u"The rain fell hard."_s};
    // U+0085 is trimmed at both ends here, although the keeping list below shows it does not split
    // inside text.
    QTest::addRow("trims BOM, no-break, ideographic space and NEL")
        << u"\uFEFF\u00A0\u0085A sentence long enough.\u3000\u0085"_s << QStringList{u"A sentence long enough."_s};
    QTest::addRow("short text alone is kept") << u"  Hi.  "_s << QStringList{u"Hi."_s};
    // Empty and white-space-only input give an empty list, not one empty string.
    QTest::addRow("empty text") << QString() << QStringList{};
    QTest::addRow("white space only") << u" \u2028\uFEFF\u0085\t"_s << QStringList{};
}

void SegmentationTest::splitIntoSentences()
{
    QFETCH(QString, text);
    QFETCH(QStringList, sentences);
    QCOMPARE(ReadingService::splitIntoSentences(text), sentences);
}

void SegmentationTest::splitsAtEveryJavaScriptWhiteSpace_data()
{
    QTest::addColumn<char16_t>("space");
    QTest::addColumn<bool>("splits");
    // Every code point here must separate the frame sentences; the keeping list must leave them
    // whole.
    const char16_t splitting[] = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0xA0, 0x1680, 0x2000, 0x2001,
                                  0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009,
                                  0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000, 0xFEFF};
    for (char16_t c : splitting)
        QTest::addRow("U+%04X splits", unsigned(c)) << c << true;
    // Unicode white space outside JavaScript's \s, an old space, and invisible non-spaces.
    const char16_t keeping[] = {0x85, 0x180E, 0x200B, 0x2060, 0x00AD};
    for (char16_t c : keeping)
        QTest::addRow("U+%04X does not split", unsigned(c)) << c << false;
}

void SegmentationTest::splitsAtEveryJavaScriptWhiteSpace()
{
    QFETCH(char16_t, space);
    QFETCH(bool, splits);
    const QString first = u"The first sentence."_s;
    const QString second = u"The second sentence."_s;
    // Both frame sentences are 19 and 20 units long and start with a capital, so the joining
    // character is the only thing that varies.
    const QString text = first + QChar(space) + second;
    const QStringList expected = splits ? QStringList{first, second} : QStringList{text};
    QCOMPARE(ReadingService::splitIntoSentences(text), expected);
}

void SegmentationTest::splitsBeforeEveryCapitalOfTheClass()
{
    // Every capital in this string must split a Latin sentence.
    const QString capitals = u"ABCDEFGHIJKLMNOPQRSTUVWXYZÄÖÜÀÂÉÈÊÎÏÔÙÛÇ"_s;
    for (QChar capital : capitals) {
        const QString text = u"The first sentence. "_s + capital + u"nd the second one."_s;
        QCOMPARE(ReadingService::splitIntoSentences(text).size(), 2);
    }
    // Capitals outside the class, lower case, Greek and Cyrillic letters, a digit and opening
    // punctuation must not split it.
    for (QChar other : u"ÑØŚÁÓÍäéçσдж1\"(«"_s) {
        const QString text = u"The first sentence. "_s + other + u"nd the second one."_s;
        QCOMPARE(ReadingService::splitIntoSentences(text), QStringList{text});
    }
}

void SegmentationTest::splitPageText_data()
{
    // paragraphStarts holds, for each paragraph, the index in sentences of its first sentence.
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("sentences");
    QTest::addColumn<QList<int>>("paragraphStarts");

    const QString a = u"The first paragraph."_s;
    const QString b = u"Here is the second."_s;
    const QString c = u"And a third sentence."_s;
    // A break is two or more line feeds with nothing between them; CR LF pairs or a space between
    // the feeds leave one paragraph, though the sentences still split.
    QTest::addRow("two line feeds part paragraphs") << a + u"\n\n"_s + b << QStringList{a, b} << QList<int>{0, 1};
    QTest::addRow("longer runs of line feeds are one break")
        << a + u"\n\n\n\n"_s + b << QStringList{a, b} << QList<int>{0, 1};
    QTest::addRow("CR LF CR LF is no break") << a + u"\r\n\r\n"_s + b << QStringList{a, b} << QList<int>{0};
    QTest::addRow("a space between line feeds is no break")
        << a + u"\n \n"_s + b << QStringList{a, b} << QList<int>{0};
    // A paragraph of only white space adds no entry to paragraphStarts.
    QTest::addRow("white-space paragraph starts nothing")
        << a + u"\n\n \t\u00A0\n\n"_s + b << QStringList{a, b} << QList<int>{0, 1};
    // The indices count sentences: a and b form the first paragraph, so c's paragraph starts at 2.
    QTest::addRow("paragraph starts count sentences")
        << a + u" "_s + b + u"\n\n"_s + c << QStringList{a, b, c} << QList<int>{0, 2};
    // Hi. survives because a paragraph holding only a short piece is kept whole.
    QTest::addRow("short paragraph is kept whole")
        << u"Hi.\n\n"_s + a << QStringList{u"Hi."_s, a} << QList<int>{0, 1};
    QTest::addRow("leading and trailing breaks") << u"\n\n"_s + a + u"\n\n"_s << QStringList{a} << QList<int>{0};
    // An empty or blank page still reports one paragraph starting at 0 with no sentences.
    QTest::addRow("empty page") << QString() << QStringList{} << QList<int>{0};
    QTest::addRow("white-space page") << u" \n\n\t\u3000\n\n\uFEFF"_s << QStringList{} << QList<int>{0};

    // Long texts whose expected sentences and paragraph starts come with the samples themselves.
    const std::pair<const char *, ScriptSample> samples[] = {
        {"Russian: Anna Karenina, the opening", russianSample()},
        {"Arabic: the Universal Declaration of Human Rights, articles 1 to 4", arabicSample()},
        {"Japanese: I Am a Cat, the opening", japaneseSample()},
    };
    for (const auto &[name, sample] : samples)
        QTest::addRow("%s", name) << sample.pageText() << sample.sentences() << sample.paragraphStarts();
}

void SegmentationTest::splitPageText()
{
    QFETCH(QString, page);
    QFETCH(QStringList, sentences);
    QFETCH(QList<int>, paragraphStarts);
    const PageSplit split = ReadingService::splitPageText(page);
    QCOMPARE(split.sentences, sentences);
    QCOMPARE(split.paragraphStarts, paragraphStarts);
}

QTEST_GUILESS_MAIN(SegmentationTest)
#include "segmentation_test.moc"
