/*
 * Tests for the reader's view model and voice dialog, run without a window. Each test starts from
 * a fresh temporary data folder holding four opened stores, a settings service and an application
 * context installed as the shared instance. A scripted speech engine factory stands in for text to
 * speech, and `cleanup` tears all of it down in reverse order. Most tests open a book built by
 * `book`, with pages of two numbered five-word sentences, and drive the model through its public
 * calls. They then check positions, emitted signals, or the calls and utterances the scripted
 * engine recorded.
 */
#include "core/languages.h"
#include "models/library_entry.h"
#include "screens/common/app_context.h"
#include "screens/reader_screen/reader_view_model.h"
#include "screens/reader_screen/voice_dialog_model.h"
#include "services/library/display_settings_service.h"
#include "store/store.h"
#include "tests/support/scripted_speech_engine.h"

#include <QCoro/QCoroTask>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tavro;
using namespace Qt::StringLiterals;

// The reader's rules without a window: positions, page grouping, words, speed, voices. Speech goes
// to a scripted engine that finishes every utterance at once.
class ReaderViewModelTest : public QObject {
    Q_OBJECT
private slots:
    // Per-test setup in `init` and teardown in `cleanup` give each test function its own empty
    // stores and settings, so choices saved by one test never reach the next.
    void initTestCase();
    void init();
    void cleanup();

    // Each `_data` function fills a QTest table whose rows run the same-named test once apiece,
    // with columns fetched there by `QFETCH`.
    void tappedWordIsCleanedAtBothEnds_data();
    void tappedWordIsCleanedAtBothEnds();
    void speedLabelDropsTrailingZeros_data();
    void speedLabelDropsTrailingZeros();
    void wordCursorWalksTheBook_data();
    void wordCursorWalksTheBook();
    void headingsAreShortParagraphsWithoutClosingPunctuation_data();
    void headingsAreShortParagraphsWithoutClosingPunctuation();
    void columnHoldsAtMostSeventyFiveCharacters_data();
    void columnHoldsAtMostSeventyFiveCharacters();
    void pageRowsSpaceWordsAndRunRightToLeftAsTheirScript();
    void savedPositionIsClampedIntoTheBook_data();
    void savedPositionIsClampedIntoTheBook();
    void spreadViewRegroupsAroundTheCurrentPage();
    void genderChipsFollowTheListedVoices_data();
    void genderChipsFollowTheListedVoices();
    void voiceBoxNamesTheVoiceInUse_data();
    void voiceBoxNamesTheVoiceInUse();
    void savingTheDialogStoresTheChoiceAndRestartsTheSentence();
    void bookLanguageWithoutVoiceShowsTheNotice();
    void eachBookIsReadInItsOwnLanguage_data();
    void eachBookIsReadInItsOwnLanguage();
    void dialogChangesTheLanguageOfThatBookAlone();
    void missingBookOpensAsNotFound();
    void nextOnTheLastViewStays_data();
    void nextOnTheLastViewStays();
    void speedChangeReachesTheSpeechAtOnce();
    void speechFailureEndsPausedWithANotice();
    void drillTogglesReachTheSpeechAndThePauseIsKept();
    void readingOnToTheNextPageTurnsIt();

private:
    /// A book of `pages` pages with two sentences each, sentence k reading "Satz Nummer k ist hier.".
    static LibraryEntry book(int pages);
    // Makes every later-created speech engine report `voices`, and forgets the engines recorded so
    // far.
    void installEngine(QList<VoiceInfo> voices);
    /// The reader's own engine, once its voices are listed (the listing's engine is gone by then).
    ScriptedSpeechEngine *readerEngine(const ReaderViewModel &reader);

    // A fresh temporary folder per test that holds the stores' files; it is reset last in
    // `cleanup`, after the stores are closed.
    std::unique_ptr<QTemporaryDir> m_data;
    std::unique_ptr<DisplaySettingsService> m_settings;
    std::unique_ptr<AppContext> m_context;
    // Every engine the factory built, in creation order; `QPointer` turns an entry null once its
    // engine is destroyed, which is how `readerEngine` skips the listing's short-lived engine.
    QList<QPointer<ScriptedSpeechEngine>> m_engines;
};

void ReaderViewModelTest::initTestCase()
{
    qputenv("TAVRO_BACKEND_URL", "http://127.0.0.1:9"); // progress reports fail at once
}

void ReaderViewModelTest::init()
{
    // The stores are initialised on the new folder before any of them is opened, so each test
    // reads and writes only its own files.
    m_data = std::make_unique<QTemporaryDir>();
    Stores::initialise(m_data->path());
    for (const char *name : {"library", "progress", "settings", "vocab"}) {
        // The coroutine lambda takes the store name by value, so the name is copied into the
        // coroutine frame and outlives the loop iteration; `waitFor` runs the event loop until the
        // open completes.
        const bool opened = QCoro::waitFor(
            [](QString n) -> QCoro::Task<bool> { co_return (co_await Stores::open(n)).ok(); }(QString::fromLatin1(name)));
        QVERIFY(opened);
    }
    // The settings service must exist before the context that is given a pointer to it, and the
    // context is installed as the shared instance before any reader is built.
    m_settings = std::make_unique<DisplaySettingsService>();
    m_context = std::make_unique<AppContext>(m_settings.get());
    AppContext::setInstance(m_context.get());
    // Default engine for most tests: one voice, "German" in de-DE, which matches the default
    // German book locale the tests expect.
    installEngine({{u"German"_s, u"de-DE"_s}});
}

void ReaderViewModelTest::cleanup()
{
    // The shared instance is cleared before the context is destroyed, so nothing can reach a
    // dangling context; the settings go after the context that points at them.
    AppContext::setInstance(nullptr);
    m_context.reset();
    m_settings.reset();
    // Stores are closed while their folder still exists; resetting `m_data` afterwards removes the
    // folder.
    Stores::closeAll();
    m_data.reset();
}

void ReaderViewModelTest::installEngine(QList<VoiceInfo> voices)
{
    m_engines.clear();
    // The factory captures `this` and a copy of `voices`, so every engine built later, however
    // many the reader makes, lists the same voices and is appended to `m_engines`.
    setSpeechEngineFactory([this, voices] {
        auto engine = std::make_unique<ScriptedSpeechEngine>();
        engine->voiceList = voices;
        m_engines.append(engine.get());
        return engine;
    });
}

ScriptedSpeechEngine *ReaderViewModelTest::readerEngine(const ReaderViewModel &reader)
{
    // Waits until the reader shows a non-empty voice list, which means listing has finished; it
    // returns null if that never happens within the wait.
    if (!QTest::qWaitFor([&] { return !reader.voices().isEmpty(); }))
        return nullptr;
    ScriptedSpeechEngine *engine = nullptr;
    // Keeps the last engine that is still alive; earlier entries that have been destroyed read as
    // null and leave the previous pick unchanged.
    for (const auto &made : std::as_const(m_engines))
        engine = made ? made.get() : engine;
    return engine;
}

LibraryEntry ReaderViewModelTest::book(int pages)
{
    LibraryEntry entry;
    entry.id = u"book"_s;
    entry.title = u"Ein Buch"_s;
    entry.pages = pages;
    // Page p holds sentences 2p and 2p+1, so a book of n pages has 2n sentences numbered 0 to
    // 2n−1; for example, page 1 reads sentences 2 and 3.
    for (int p = 0; p < pages; ++p)
        entry.pageTexts.append(u"Satz Nummer %1 ist hier. Satz Nummer %2 ist hier."_s.arg(2 * p).arg(2 * p + 1));
    return entry;
}

void ReaderViewModelTest::tappedWordIsCleanedAtBothEnds_data()
{
    QTest::addColumn<QString>("tapped");
    QTest::addColumn<QString>("cleaned");
    // Each row pairs a tapped token with the word expected after punctuation is stripped from both
    // ends; an empty expectation means nothing is left to look up.
    QTest::addRow("guillemets, exclamation and comma") << u"»Komm!«,"_s << u"Komm"_s;
    QTest::addRow("a dash alone is no word") << u"—"_s << QString();
    QTest::addRow("inner apostrophe and hyphen stay") << u"(l'homme-orchestre)."_s << u"l'homme-orchestre"_s;
    QTest::addRow("digits count as word characters") << u"«1914»"_s << u"1914"_s;
    QTest::addRow("inverted question marks") << u"¿Qué?"_s << u"Qué"_s;
    QTest::addRow("letters outside the Basic Plane") << u"\"𝔄𝔟𝔠\""_s << u"𝔄𝔟𝔠"_s;
}

void ReaderViewModelTest::tappedWordIsCleanedAtBothEnds()
{
    QFETCH(QString, tapped);
    QFETCH(QString, cleaned);
    // Checks the static cleaner first, then the same rule through `openDefinition`, which emits
    // `definitionRequested` with the cleaned word only when something remains.
    QCOMPARE(ReaderViewModel::cleanWord(tapped), cleaned);

    ReaderViewModel reader;
    reader.openEntry(book(1), 0, 0);
    QSignalSpy opened(&reader, &ReaderViewModel::definitionRequested);
    reader.openDefinition(tapped, u"Er sagte: »Komm!«, und ging."_s);
    // Zero signals for an empty cleaned word: a lone dash opens no definition at all.
    QCOMPARE(opened.size(), cleaned.isEmpty() ? 0 : 1);
    if (!cleaned.isEmpty())
        QCOMPARE(opened.first().first().toString(), cleaned);
}

void ReaderViewModelTest::speedLabelDropsTrailingZeros_data()
{
    QTest::addColumn<double>("speed");
    QTest::addColumn<QString>("label");
    // The label prints the speed with trailing zeros removed and an "x" appended: 1.0 gives "1x",
    // 1.5 gives "1.5x", and 0.85 keeps both decimals.
    QTest::addRow("default between two steps") << 0.85 << u"0.85x"_s;
    QTest::addRow("whole number") << 1.0 << u"1x"_s;
    QTest::addRow("one decimal") << 1.5 << u"1.5x"_s;
    QTest::addRow("slowest") << 0.5 << u"0.5x"_s;
    QTest::addRow("fastest") << 2.0 << u"2x"_s;
    QTest::addRow("two decimals") << 1.25 << u"1.25x"_s;
}

void ReaderViewModelTest::speedLabelDropsTrailingZeros()
{
    QFETCH(double, speed);
    QFETCH(QString, label);
    QCOMPARE(ReaderViewModel::speedLabel(speed), label);
}

void ReaderViewModelTest::wordCursorWalksTheBook_data()
{
    // Two pages of two sentences, each "Satz Nummer k ist hier." (five words); reading stands at
    // sentence 1. Moves: "w" steps words, "s" steps sentences.
    QTest::addColumn<QStringList>("moves");
    QTest::addColumn<int>("sentence");
    QTest::addColumn<int>("word");
    QTest::addColumn<QString>("opens");
    // Traced on `book(2)`, which has four sentences of five words (indices 0–4). For example, from
    // sentence 1, word 0, the moves `w4` then `w1` reach word 4 and then spill into sentence 2 at
    // word 0. A `w0` or `s0` move only places the cursor on the current sentence.
    QTest::addRow("starts on the current sentence's first word") << QStringList{u"w0"_s} << 1 << 0 << u"Satz"_s;
    QTest::addRow("a word on") << QStringList{u"w0"_s, u"w1"_s} << 1 << 1 << u"Nummer"_s;
    QTest::addRow("past the last word into the next sentence")
        << QStringList{u"w0"_s, u"w4"_s, u"w1"_s} << 2 << 0 << u"Satz"_s;
    // Word 0 of sentence 1 stepped back one lands on word 4 of sentence 0, whose token "hier."
    // opens as "hier".
    QTest::addRow("back from a first word to the sentence before")
        << QStringList{u"w0"_s, u"w-1"_s} << 0 << 4 << u"hier"_s;
    QTest::addRow("held at the start of the book") << QStringList{u"w0"_s, u"w-1"_s, u"w-9"_s} << 0 << 0 << u"Satz"_s;
    // A step of 99 words from sentence 1 stops at the book's last word, sentence 3 word 4, instead
    // of running off the end.
    QTest::addRow("held at the end of the book") << QStringList{u"w0"_s, u"w99"_s} << 3 << 4 << u"hier"_s;
    // A sentence step lands on the first word of the target sentence, whatever word the cursor was
    // on.
    QTest::addRow("a sentence on, at its first word") << QStringList{u"w0"_s, u"w2"_s, u"s1"_s} << 2 << 0 << u"Satz"_s;
    QTest::addRow("sentences held inside the book") << QStringList{u"s0"_s, u"s-5"_s} << 0 << 0 << u"Satz"_s;
}

void ReaderViewModelTest::wordCursorWalksTheBook()
{
    QFETCH(QStringList, moves);
    QFETCH(int, sentence);
    QFETCH(int, word);
    QFETCH(QString, opens);
    ReaderViewModel reader;
    // A width of 800 shows one page per view, as the other tests with widths below 900 do, so page
    // grouping does not affect the cursor.
    reader.setWindowWidth(800);
    reader.openEntry(book(2), 1, 0);
    for (const QString &move : moves) {
        const int step = move.mid(1).toInt();
        // Move strings are a letter and a signed step: "w-1" moves the word cursor back one, "s1"
        // moves the sentence cursor forward one.
        move.startsWith(u'w') ? reader.moveWordCursor(step) : reader.moveSentenceCursor(step);
    }
    QCOMPARE(reader.cursorSentence(), sentence);
    QCOMPARE(reader.cursorWord(), word);
    QSignalSpy opened(&reader, &ReaderViewModel::definitionRequested);
    reader.openWordAtCursor();
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened.first().first().toString(), opens);
    // Clearing hides the cursor, which reads as sentence −1.
    reader.clearWordCursor();
    QCOMPARE(reader.cursorSentence(), -1);
}

void ReaderViewModelTest::headingsAreShortParagraphsWithoutClosingPunctuation_data()
{
    QTest::addColumn<QString>("sentence");
    QTest::addColumn<bool>("ownParagraph");
    QTest::addColumn<bool>("heading");
    // A heading must stand as its own paragraph, be short and lack closing punctuation; a full
    // stop, the closing quote after "!", or a colon each rule it out.
    QTest::addRow("a title") << u"Die Verwandlung"_s << true << true;
    QTest::addRow("a numbered chapter") << u"Kapitel 1"_s << true << true;
    QTest::addRow("a roman numeral") << u"II"_s << true << true;
    QTest::addRow("a short sentence") << u"Er schlief."_s << true << false;
    QTest::addRow("a line of speech") << u"»Komm!«"_s << true << false;
    QTest::addRow("a lead-in to a list") << u"Er nahm mit:"_s << true << false;
    QTest::addRow("inside a paragraph") << u"Die Verwandlung"_s << false << false;
    // Eleven words with no punctuation still fail, so length alone excludes it.
    QTest::addRow("too long for a heading")
        << u"Eins zwei drei vier fünf sechs sieben acht neun zehn elf"_s << true << false;
}

void ReaderViewModelTest::headingsAreShortParagraphsWithoutClosingPunctuation()
{
    QFETCH(QString, sentence);
    QFETCH(bool, ownParagraph);
    QFETCH(bool, heading);
    QCOMPARE(ReaderViewModel::looksLikeHeading(sentence, ownParagraph), heading);
}

void ReaderViewModelTest::columnHoldsAtMostSeventyFiveCharacters_data()
{
    QTest::addColumn<double>("room");
    QTest::addColumn<double>("characterWidth");
    QTest::addColumn<double>("column");
    // The column is 75 character widths unless the room is narrower: 75 × 9 = 675 fits in 1224, 75
    // × 12 = 900 also fits, but 344 is less than 675, so the whole 344 is used.
    QTest::addRow("wide page: 75 characters") << 1224.0 << 9.0 << 675.0;
    QTest::addRow("a larger font takes more of the page") << 1224.0 << 12.0 << 900.0;
    QTest::addRow("narrow page: all its room") << 344.0 << 9.0 << 344.0;
    QTest::addRow("just wide enough") << 675.0 << 9.0 << 675.0;
    // A character width of 0 means the font is not measured yet, and the column falls back to the
    // whole room.
    QTest::addRow("no measure yet: all the room") << 744.0 << 0.0 << 744.0;
}

void ReaderViewModelTest::columnHoldsAtMostSeventyFiveCharacters()
{
    QFETCH(double, room);
    QFETCH(double, characterWidth);
    QFETCH(double, column);
    QCOMPARE(ReaderViewModel::columnWidth(room, characterWidth), column);
}

void ReaderViewModelTest::pageRowsSpaceWordsAndRunRightToLeftAsTheirScript()
{
    LibraryEntry entry = book(1);
    // One page whose three paragraphs, separated by blank lines, each become one row: Latin text,
    // Arabic text and Japanese text.
    entry.pageTexts = {u"Herr Samsa schlief noch lange.\n\nيولد جميع الناس أحرارًا متساوين في الكرامة والحقوق.\n\n"
                       u"吾輩は猫である。"_s};
    ReaderViewModel reader;
    reader.openEntry(entry, 0, 0);
    const QVariantList rows = reader.pageRows(0);
    QCOMPARE(rows.size(), 3);
    const auto row = [&](int i) { return rows.at(i).toMap(); };

    QCOMPARE(row(0).value(u"words"_s).toStringList(), (QStringList{u"Herr"_s, u"Samsa"_s, u"schlief"_s, u"noch"_s, u"lange."_s}));
    // Space-separated Latin words each get a trailing space flag, five words giving five `true`
    // entries, the last included.
    QCOMPARE(row(0).value(u"spaceAfter"_s).value<QList<bool>>(), QList<bool>(5, true));
    QCOMPARE(row(0).value(u"rightToLeft"_s).toBool(), false);

    QCOMPARE(row(1).value(u"words"_s).toStringList().first(), u"يولد"_s);
    // The Arabic paragraph is marked right to left; only its first word is checked.
    QCOMPARE(row(1).value(u"rightToLeft"_s).toBool(), true);

    // The Japanese sentence has no spaces, yet it splits into five word pieces, none followed by a
    // space, and its row stays left to right.
    QCOMPARE(row(2).value(u"words"_s).toStringList(), (QStringList{u"吾輩"_s, u"は"_s, u"猫"_s, u"で"_s, u"ある。"_s}));
    QCOMPARE(row(2).value(u"spaceAfter"_s).value<QList<bool>>(), QList<bool>(5, false));
    QCOMPARE(row(2).value(u"rightToLeft"_s).toBool(), false);
}

void ReaderViewModelTest::savedPositionIsClampedIntoTheBook_data()
{
    QTest::addColumn<int>("savedSentence");
    QTest::addColumn<int>("savedPage");
    QTest::addColumn<int>("sentence");
    QTest::addColumn<int>("page");
    // `book(10)` has 20 sentences (0–19) on 10 pages (0–9); a saved position of 120 and 40 clamps
    // to 19 and 9, and negatives clamp to 0.
    QTest::addRow("inside the book") << 15 << 7 << 15 << 7;
    QTest::addRow("the book got shorter") << 120 << 40 << 19 << 9;
    QTest::addRow("negative") << -4 << -1 << 0 << 0;
}

void ReaderViewModelTest::savedPositionIsClampedIntoTheBook()
{
    QFETCH(int, savedSentence);
    QFETCH(int, savedPage);
    QFETCH(int, sentence);
    QFETCH(int, page);
    ReaderViewModel reader;
    reader.setWindowWidth(800);
    reader.openEntry(book(10), savedSentence, savedPage);
    QCOMPARE(reader.currentIndex(), sentence);
    QCOMPARE(reader.currentPage(), page);
    // The read fraction is the sentence index over the 20 sentences: 15 gives 0.75, 19 gives 0.95,
    // 0 gives 0.
    QCOMPARE(reader.readFraction(), sentence / 20.0);
}

void ReaderViewModelTest::spreadViewRegroupsAroundTheCurrentPage()
{
    ReaderViewModel reader;
    // At 899 the view shows single pages, so five pages make five views; the saved page 7 clamps
    // to page 4.
    reader.setWindowWidth(899);
    reader.openEntry(book(5), 15, 7);
    QCOMPARE(reader.viewCount(), 5);
    QCOMPARE(reader.currentPage(), 4); // clamped to the last of five pages

    QSignalSpy jumps(&reader, &ReaderViewModel::jumpToView);
    QSignalSpy turns(&reader, &ReaderViewModel::animateToView);
    // Widening to 900 switches to two-page spreads. Page 4 then sits in view 4 / 2 = 2, so the
    // model jumps there without animation, and the page stays 4.
    reader.setWindowWidth(900);
    QCOMPARE(reader.pagesPerView(), 2);
    QCOMPARE(reader.viewCount(), 3); // pages 0-1, 2-3, 4 with an empty right half
    QCOMPARE(jumps.size(), 1);
    QCOMPARE(jumps.first().first().toInt(), 2);
    reader.viewShown(2);
    QCOMPARE(reader.currentPage(), 4);

    // Going back a page from the lone page 4 moves a whole spread, to page 2, and animates to view
    // 1.
    reader.previousPage();
    QCOMPARE(reader.currentPage(), 2);
    QCOMPARE(turns.last().first().toInt(), 1);
    // A view shown by swiping sets the current page to that spread's first page.
    reader.viewShown(0); // a swipe to the first spread
    QCOMPARE(reader.currentPage(), 0);
    QVERIFY(!reader.canGoPrevious());
    reader.nextPage();
    QCOMPARE(reader.currentPage(), 2);

    // Narrowing back to single pages keeps page 2, which is now view 2, and reports a jump rather
    // than an animated turn.
    reader.setWindowWidth(700);
    QCOMPARE(jumps.last().first().toInt(), 2);
    QCOMPARE(reader.viewCount(), 5);
}

void ReaderViewModelTest::genderChipsFollowTheListedVoices_data()
{
    QTest::addColumn<QStringList>("voices");
    QTest::addColumn<bool>("female");
    QTest::addColumn<bool>("male");
    QTest::addColumn<QString>("maleChipChooses");
    // Genders are told from the listed voice names. In these rows "Hedda" counts as female and
    // "Stefan" or "Markus" as male, while "German" and "German+Gene" count as neither.
    QTest::addRow("male voices only") << QStringList{u"Microsoft Stefan"_s, u"Microsoft Markus"_s} << false << true
                                      << u"Microsoft Stefan"_s;
    QTest::addRow("both, female first") << QStringList{u"Microsoft Hedda"_s, u"German"_s, u"Microsoft Stefan"_s}
                                        << true << true << u"Microsoft Stefan"_s;
    // With no male voice listed, picking the male chip leaves the stored voice, the first listed
    // one, chosen.
    QTest::addRow("unknown genders only") << QStringList{u"German"_s, u"German+Gene"_s} << false << false
                                          << u"German"_s;
}

void ReaderViewModelTest::voiceBoxNamesTheVoiceInUse_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    // With no stored voice the box reads "Default voice"; a stored voice missing from the list is
    // still shown by its stored name.
    QTest::addRow("none stored: the engine's default") << QString() << u"Default voice"_s;
    QTest::addRow("a voice no longer listed: its name") << u"Old Voice"_s << u"Old Voice"_s;
}

void ReaderViewModelTest::voiceBoxNamesTheVoiceInUse()
{
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    VoiceDialogModel dialog;
    dialog.begin(u"English"_s, u"de-DE"_s, stored, {u"German"_s, u"German+Gene"_s});
    QCOMPARE(dialog.voiceText(), shown);
}

void ReaderViewModelTest::genderChipsFollowTheListedVoices()
{
    QFETCH(QStringList, voices);
    QFETCH(bool, female);
    QFETCH(bool, male);
    QFETCH(QString, maleChipChooses);
    VoiceDialogModel dialog;
    // The first listed voice is passed as the stored one, so the chip test starts from a concrete
    // choice.
    dialog.begin(u"English"_s, u"de-DE"_s, voices.first(), voices);
    QCOMPARE(dialog.hasFemale(), female);
    QCOMPARE(dialog.hasMale(), male);
    dialog.chooseGender(false);
    // The male chip selects the first male voice in list order, and it counts as selected only
    // when such a voice exists.
    QCOMPARE(dialog.voice(), maleChipChooses);
    QCOMPARE(dialog.maleSelected(), male);
}

void ReaderViewModelTest::savingTheDialogStoresTheChoiceAndRestartsTheSentence()
{
    // Three voices across three locales; the reader's German book lists only the two German ones,
    // leaving out "Amy" in en-GB.
    installEngine({{u"Anna"_s, u"de-DE"_s}, {u"Markus"_s, u"de-AT"_s}, {u"Amy"_s, u"en-GB"_s}});
    ReaderViewModel reader;
    reader.openEntry(book(2), 1, 0);
    QTRY_COMPARE(reader.voices(), (QStringList{u"Anna"_s, u"Markus"_s}));
    // The listing's own engine is gone by now; the one left is the reader's.
    ScriptedSpeechEngine *engine = nullptr;
    // The same pick as `readerEngine`, done here after the voice list has already been awaited.
    for (const auto &made : std::as_const(m_engines))
        engine = made ? made.get() : engine;
    QVERIFY(engine);

    reader.playPause();
    QTRY_COMPARE(reader.readingState(), ReaderViewModel::Playing);
    // The scripted engine records one utterance of sentence 1, where the book was opened.
    QTRY_COMPARE(engine->spoken(), QStringList{u"Satz Nummer 1 ist hier."_s});

    VoiceDialogModel dialog;
    // The dialog starts from the reader's current native language, book locale, stored voice for
    // that locale and listed voices.
    dialog.begin(reader.nativeLanguage(), reader.bookLocale(), reader.storedVoice(reader.bookLocale()), reader.voices());
    dialog.chooseNativeLanguage(int(nativeLanguages().indexOf(u"French"_s)));
    dialog.chooseGender(false);
    QCOMPARE(dialog.voice(), u"Markus"_s);
    // Saving through the reader both stores the settings and applies them to the running speech.
    dialog.save(&reader);

    QCOMPARE(m_settings->voiceFor(u"de-DE"_s), std::optional<QString>(u"Markus"_s));
    QCOMPARE(m_settings->nativeLanguage(), u"French"_s);
    // The language button reads the native language, then the book language.
    QCOMPARE(reader.languageButtonText(), u"French / German"_s);
    // The interrupted sentence is spoken again, with the new voice.
    QTRY_COMPARE(engine->spoken(), (QStringList{u"Satz Nummer 1 ist hier."_s, u"Satz Nummer 1 ist hier."_s}));
    // The voice is set for the book's locale, de-DE, even though "Markus" is listed as de-AT.
    QVERIFY(engine->calls.contains(u"voice Markus de-DE"_s));
    // Restarting with the new voice leaves the reading position on the same sentence.
    QCOMPARE(reader.currentIndex(), 1);
}

void ReaderViewModelTest::bookLanguageWithoutVoiceShowsTheNotice()
{
    installEngine({{u"Amy"_s, u"en-GB"_s}});
    ReaderViewModel reader;
    QSignalSpy notices(&reader, &ReaderViewModel::noVoiceNotice);
    reader.openEntry(book(1), 0, 0);
    // The notice arrives after voices are listed rather than during `openEntry`, hence the wait of
    // up to 3000 ms.
    QVERIFY(notices.wait(3000));
    QCOMPARE(notices.first().first().toString(),
             u"No German voice is installed, so playback will sound wrong. Install a speech-dispatcher voice for it "
             u"(for example espeak-ng's), then restart Tavro."_s);
}

void ReaderViewModelTest::eachBookIsReadInItsOwnLanguage_data()
{
    QTest::addColumn<std::optional<QString>>("stored");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("header");
    // A stored locale that a listed voice covers picks the book's language. A missing value, or a
    // locale no voice is listed for, falls back to the global book language, de-DE.
    QTest::addRow("a French book") << std::optional<QString>(u"fr-FR"_s) << u"fr-FR"_s << u"English / French"_s;
    QTest::addRow("a book of an earlier version: the global setting")
        << std::optional<QString>() << u"de-DE"_s << u"English / German"_s;
    QTest::addRow("a locale no voice list knows: the global setting")
        << std::optional<QString>(u"xx-XX"_s) << u"de-DE"_s << u"English / German"_s;
}

void ReaderViewModelTest::eachBookIsReadInItsOwnLanguage()
{
    QFETCH(std::optional<QString>, stored);
    QFETCH(QString, locale);
    QFETCH(QString, header);
    installEngine({{u"Anna"_s, u"de-DE"_s}, {u"Amélie"_s, u"fr-FR"_s}});
    LibraryEntry entry = book(1);
    entry.language = stored;
    ReaderViewModel reader;
    reader.openEntry(entry, 0, 0);
    QCOMPARE(reader.bookLocale(), locale);
    QCOMPARE(reader.languageButtonText(), header);
    // One voice per locale is installed, so each book lists exactly one voice.
    QTRY_COMPARE(reader.voices().size(), 1);

    ScriptedSpeechEngine *engine = readerEngine(reader);
    QVERIFY(engine);
    reader.playPause();
    QTRY_COMPARE(engine->spoken().size(), 1);
    // The failure message includes every engine call, joined by "|", so a wrong locale shows what
    // was sent instead.
    QVERIFY2(engine->calls.contains(u"language "_s + locale), qPrintable(engine->calls.join(u'|')));
}

void ReaderViewModelTest::dialogChangesTheLanguageOfThatBookAlone()
{
    const LibraryService &library = m_context->library();
    LibraryEntry french = book(1);
    french.id = u"french"_s;
    french.language = u"fr-FR"_s;
    LibraryEntry unknown = book(1);
    unknown.id = u"unknown"_s;
    // Both entries are saved to the library before either is opened by id; "unknown" has no
    // language of its own.
    QVERIFY(QCoro::waitFor(library.save(french)).ok());
    QVERIFY(QCoro::waitFor(library.save(unknown)).ok());

    {
        // The reader lives in its own block and is destroyed before the library is checked;
        // `QTRY_COMPARE` then waits for the stored language to change.
        ReaderViewModel reader;
        reader.open(u"french"_s);
        // The new locale, it-IT, is saved on this book alone, while the native language, Spanish,
        // goes to the global settings.
        reader.saveLanguageChoice(u"Spanish"_s, u"it-IT"_s, {}, {});
        QCOMPARE(reader.languageButtonText(), u"Spanish / Italian"_s);
    }
    QTRY_COMPARE(library.get(u"french"_s)->language, std::optional<QString>(u"it-IT"_s));
    // The own language is the learner's, for every book; the global book language is untouched.
    QCOMPARE(m_settings->nativeLanguage(), u"Spanish"_s);
    // The global book language is still de-DE, and the other book, which still has no language
    // stored, opens in that locale.
    QCOMPARE(m_settings->bookLanguageTTS(), u"de-DE"_s);
    ReaderViewModel other;
    other.open(u"unknown"_s);
    QCOMPARE(other.bookLocale(), u"de-DE"_s);
    QVERIFY(!library.get(u"unknown"_s)->language);
}

void ReaderViewModelTest::missingBookOpensAsNotFound()
{
    // A library entry removed behind the reader's back (another window, a damaged library).
    ReaderViewModel reader;
    reader.open(u"no-such-book"_s);
    QVERIFY(!reader.bookFound());
    // An unknown id opens an empty reader. Play and next-page calls then leave it idle on page 0.
    QCOMPARE(reader.pageCount(), 0);
    QVERIFY(!reader.canGoNext());
    reader.playPause();
    reader.nextPage();
    QCOMPARE(reader.readingState(), ReaderViewModel::Idle);
    QCOMPARE(reader.currentPage(), 0);
}

void ReaderViewModelTest::nextOnTheLastViewStays_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<int>("pages");
    // Width 899 shows single pages, so the last of 3 pages is the last view. At 900, view 2 holds
    // page 4 alone.
    QTest::addRow("one page at a time") << 899.0 << 3;
    QTest::addRow("spread with an empty right half") << 900.0 << 5;
}

void ReaderViewModelTest::nextOnTheLastViewStays()
{
    QFETCH(double, width);
    QFETCH(int, pages);
    ReaderViewModel reader;
    reader.setWindowWidth(width);
    reader.openEntry(book(pages), 0, pages - 1);
    QCOMPARE(reader.currentPage(), pages - 1);
    QVERIFY(!reader.canGoNext());
    QSignalSpy turns(&reader, &ReaderViewModel::animateToView);
    reader.nextPage();
    QCOMPARE(reader.currentPage(), pages - 1);
    // No `animateToView` is emitted, because nothing turns.
    QCOMPARE(turns.size(), 0);
}

void ReaderViewModelTest::speedChangeReachesTheSpeechAtOnce()
{
    ReaderViewModel reader;
    reader.openEntry(book(1), 0, 0);
    ScriptedSpeechEngine *engine = readerEngine(reader);
    QVERIFY(engine);
    reader.playPause();
    QTRY_COMPARE(reader.readingState(), ReaderViewModel::Playing);
    QTRY_COMPARE(engine->spoken().size(), 1);
    reader.setSpeed(1.5);
    QCOMPARE(reader.speedText(), u"1.5x"_s);
    // Without restarting the sentence: the rate goes to the engine while it speaks.
    QTRY_COMPARE(engine->calls.last(), u"rate %1"_s.arg(ReadingService::engineRateFactor * 1.5));
    // Still one utterance and still playing, which shows the sentence was not spoken again for the
    // change.
    QCOMPARE(engine->spoken().size(), 1);
    QCOMPARE(reader.readingState(), ReaderViewModel::Playing);
}

void ReaderViewModelTest::drillTogglesReachTheSpeechAndThePauseIsKept()
{
    {
        // The first reader in its own block turns all three toggles on and is destroyed; the
        // second reader then shows which of them persisted through the settings.
        ReaderViewModel reader;
        reader.openEntry(book(1), 1, 0);
        QVERIFY(readerEngine(reader));
        reader.togglePauseAfterSentence();
        reader.toggleShadowingGap();
        reader.toggleLooping();
        QVERIFY(reader.readingService()->pausesAfterSentence());
        QVERIFY(reader.readingService()->shadowing());
        QVERIFY(reader.readingService()->looping());
    }
    // The pause and the gap are settings; a loop is for the sentence at hand and is not kept.
    ReaderViewModel reader;
    // The pause and gap are already on before any book is opened, read from settings; looping is
    // off.
    QVERIFY(reader.pauseAfterSentence());
    QVERIFY(reader.shadowingGap());
    QVERIFY(!reader.looping());
    reader.openEntry(book(1), 1, 0);
    ScriptedSpeechEngine *engine = readerEngine(reader);
    QVERIFY(engine);
    QVERIFY(reader.readingService()->pausesAfterSentence());
    QVERIFY(!reader.readingService()->looping());

    // Replay before any reading: the highlighted sentence, slower, and then a pause on it.
    engine->autoFinish = true;
    reader.replaySlower();
    QTRY_COMPARE(reader.readingState(), ReaderViewModel::Paused);
    // The replayed sentence is the current one, index 1, and not the first sentence of the page.
    QCOMPARE(engine->spoken(), QStringList{reader.pagination().sentences.at(1)});
    // The replay rate is the engine factor × default speed × slower pace, all taken from
    // `ReadingService`.
    QVERIFY(engine->calls.contains(
        u"rate %1"_s.arg(ReadingService::engineRateFactor * ReadingService::defaultSpeed * ReadingService::slowerPace)));
    QCOMPARE(reader.currentIndex(), 1);
}

void ReaderViewModelTest::speechFailureEndsPausedWithANotice()
{
    ReaderViewModel reader;
    reader.openEntry(book(1), 1, 0);
    ScriptedSpeechEngine *engine = readerEngine(reader);
    QVERIFY(engine);
    // Makes the engine fail its speak call; the reader must then log a warning carrying the
    // failure text.
    engine->failing = u"speak"_s;
    QSignalSpy notices(&reader, &ReaderViewModel::speechNotice);
    // The expected warning must be logged during the test, and it is kept out of the test output.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"scripted failure of speak"_s));
    reader.playPause();
    QTRY_COMPARE(reader.readingState(), ReaderViewModel::Paused);
    QTRY_COMPARE(notices.size(), 1);
    QCOMPARE(notices.first().first().toString(), u"Reading paused: scripted failure of speak."_s);
    // The failure stops on the sentence that failed rather than moving on.
    QCOMPARE(reader.currentIndex(), 1);
}

void ReaderViewModelTest::readingOnToTheNextPageTurnsIt()
{
    ReaderViewModel reader;
    reader.setWindowWidth(899);
    // Single pages at width 899, so page 0 holds sentences 0 and 1 and page 1 holds sentences 2
    // and 3.
    reader.openEntry(book(2), 1, 0); // the last sentence of the first page
    ScriptedSpeechEngine *engine = readerEngine(reader);
    QVERIFY(engine);
    QSignalSpy follows(&reader, &ReaderViewModel::followSentence);
    reader.playPause();
    QTRY_COMPARE(engine->spoken().size(), 1);
    // Finishing sentence 1 by hand advances reading to sentence 2, which lies on the next page, so
    // the page turns with it.
    engine->finish();
    QTRY_COMPARE(reader.currentIndex(), 2);
    QCOMPARE(reader.currentPage(), 1);
    QCOMPARE(follows.last(), (QVariantList{1, 1, 0})); // view 1, page 1, its first sentence
}

// Runs the tests with a non-GUI Qt application; the `.moc` include is needed because the Q_OBJECT
// test class is declared in this source file.
QTEST_GUILESS_MAIN(ReaderViewModelTest)
#include "reader_view_model_test.moc"
