/*
 * End-to-end tests of the reader that run the whole application in a window, drive it with mouse
 * clicks, drags, keys and accessibility actions, and check both the QML items and the
 * ReaderViewModel behind them. Each test function gets a fresh temporary data directory in init;
 * prepareLibrary may seed the library and progress stores there, and has to run before startApp,
 * which starts the application on that directory and sizes its window. Tests then reach the reader
 * through openBook and find items by object name through item(). cleanup destroys the application
 * first, flushes what it left in the event loop, closes the stores and only then deletes the
 * directory.
 */
#include "screens/reader_screen/reader_view_model.h"
#include "services/backend/progress_service.h"
#include "services/library/display_settings_service.h"
#include "services/library/library_service.h"
#include "shell/tavro_application.h"
#include "store/store.h"
#include "tests/app/screens/gui_test_main.h"
#include "tests/app/screens/gui_test_support.h"
#include "tests/support/script_samples.h"
#include "tests/support/test_http_server.h"

#include <QAccessible>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <nlohmann/json.hpp>

using namespace tavro;
using namespace tavro::test;
using namespace Qt::StringLiterals;

// The QML modules are linked in statically, so their plugins have to be imported for the engine to
// find them.
Q_IMPORT_QML_PLUGIN(TavroThemePlugin)
Q_IMPORT_QML_PLUGIN(TavroSheetsPlugin)
Q_IMPORT_QML_PLUGIN(TavroScreensPlugin)

namespace {

// The sample book the first test opens from the shelf; its reader title is checked against "Die
// Verwandlung".
const QString verwandlungId = u"sample_hund_von_baskerville"_s;

// Short sentences take a second or two to speak; the long one keeps the reader busy past the
// four seconds after which the controls hide.
const QString longSentence = u"Er lag auf seinem panzerartig harten Rücken und sah, wenn er den Kopf ein wenig hob, "
                             u"seinen gewölbten, braunen, von bogenförmigen Versteifungen geteilten Bauch."_s;
// Six sentences in all: the first page holds "»Komm!«, rief der Vater laut.", "Die Mutter kam
// sofort.", "Dann sprach die Schwester leise." and the long sentence (indexes 0 to 3), the second
// page two more (4 and 5); the tests rely on these indexes.
const QStringList readingPages{
    u"»Komm!«, rief der Vater laut. Die Mutter kam sofort.\n\nDann sprach die Schwester leise. "_s + longSentence,
    u"Der Morgen war sehr grau. Es regnete den ganzen Tag."_s,
};

// The page count is taken from the number of texts, so a book of two texts shows "2 pages" on its
// card; the import time is fixed.
ValueMap bookMap(const QString &id, const QStringList &pageTexts)
{
    LibraryEntry entry;
    entry.id = id;
    entry.title = u"Ein Buch"_s;
    entry.pages = pageTexts.size();
    entry.importedAt = u"2025-01-01T10:00:00.000"_s;
    entry.pageTexts = pageTexts;
    return entry.toMap();
}

// Reads the progress record through a new ProgressService, so the check sees what the reader has
// stored, not what it holds in memory.
ProgressRecord saved(const QString &id)
{
    return ProgressService().getLocal(id);
}

/// Something plays into the private PulseAudio server's null sink: the built-in engine holds an
/// output stream open exactly while it speaks.
// Whether this process has a stream in the null sink. Other programs of the test session (the
// speech dispatcher an earlier test started) may hold streams of their own there.
bool playingSound()
{
    // A pactl that cannot be run, times out after five seconds or fails counts as no sound.
    QProcess pactl;
    pactl.start(u"pactl"_s, {u"list"_s, u"sink-inputs"_s});
    if (!pactl.waitForFinished(5000) || pactl.exitCode() != 0)
        return false;
    // Only a sink input whose properties name this process's id counts, so streams of other
    // programs in the session are ignored.
    const QString ours = u"application.process.id = \"%1\""_s.arg(QCoreApplication::applicationPid());
    return QString::fromUtf8(pactl.readAllStandardOutput()).contains(ours);
}

} // namespace

// The reader in the real program on a virtual X server, speaking with the built-in engine into
// the test session's null sink, its position kept in real stores.
class ReaderScreenTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void opensASampleBookFromTheShelfAndGoesBack();
    void playingFollowsTheSpokenSentenceAndStopRewinds();
    void listeningDrillsFromKeysMouseAndScreenReader();
    void leavingSavesAndReopeningRestores();
    void spreadViewFromNineHundredPixels_data();
    void spreadViewFromNineHundredPixels();
    void booksWithLittleText_data();
    void booksWithLittleText();
    void languageDialogStoresAndAppliesTheVoice();
    void tapAndDragFindTheWordsUnderThePointerInEveryScript_data();
    void tapAndDragFindTheWordsUnderThePointerInEveryScript();
    void eachSampleLooksWordsUpInItsOwnLanguage();

private:
    // Seeds the stores before the application starts; each progress entry is a book id, a sentence
    // index and a page index.
    void prepareLibrary(const QList<ValueMap> &books, const QList<std::tuple<QString, int, int>> &progress = {});
    void startApp(int width);
    void openBook(const QString &id);
    void waitForStack();
    void waitForPageTurn();
    QQuickItem *item(const QString &name) const;
    ReaderViewModel *reader() const;
    // The default point (-1, -1) stands for the middle of the target.
    void click(QQuickItem *target, QPointF at = {-1, -1});
    static QList<QQuickItem *> wordItems(QQuickItem *tile);
    static QQuickItem *wordAtEdge(QQuickItem *tile, bool rightmost);
    void tapWordAtEdge(QQuickItem *tile, bool rightmost);
    void saveScreenshot(const QString &name);
    void screenshotsInBothThemes(const QString &name);

    // Owned through unique_ptr so cleanup can release the application, then the stores, then the
    // directory, in that order.
    std::unique_ptr<QTemporaryDir> m_data;
    std::unique_ptr<TavroApplication> m_app;
};

void ReaderScreenTest::initTestCase()
{
    // initTestCase runs once, before the first init, so the interface is prepared only once for
    // all tests.
    qputenv("TAVRO_BACKEND_URL", "http://127.0.0.1:9"); // no companion backend in tests
    TavroApplication::prepareInterface();
}

void ReaderScreenTest::init()
{
    m_data = std::make_unique<QTemporaryDir>();
    // A new empty directory for every test function, so no test sees stores written by another.
    qputenv("TAVRO_DATA_DIR", m_data->path().toUtf8());
}

void ReaderScreenTest::cleanup()
{
    // The application goes first, while the stores and the directory it uses still exist.
    m_app.reset();
    // What the closed reader handed to the event loop: the queued reports and the speech engine's
    // deferred deletion.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Stores are closed before their directory is removed with m_data.
    Stores::closeAll();
    m_data.reset();
}

void ReaderScreenTest::prepareLibrary(const QList<ValueMap> &books, const QList<std::tuple<QString, int, int>> &progress)
{
    // The stores are opened in the same directory the application will start on, then closed again
    // at the end so the application can open them itself.
    Stores::initialise(m_data->path());
    QVERIFY(openStore(u"library"_s));
    QVERIFY(openStore(u"progress"_s));
    QVERIFY(putRecord(u"library"_s, LibraryService::seededIdsKey, manifestIds()));
    for (const ValueMap &book : books)
        QVERIFY(putRecord(u"library"_s, book.text(u"id"_s), book));
    for (const auto &[id, sentence, page] : progress) {
        // Only the sentence and page index vary; total pages and percentage are fixed values.
        const ValueMap record{{u"sentenceIdx"_s, sentence}, {u"pageIdx"_s, page}, {u"totalPages"_s, 10},
                              {u"percentage"_s, 0.5}};
        QVERIFY(putRecord(u"progress"_s, id, record));
    }
    Stores::closeAll();
}

void ReaderScreenTest::startApp(int width)
{
    m_app = std::make_unique<TavroApplication>();
    // Blocks on the start coroutine; a start that fails ends the test here.
    QVERIFY(QCoro::waitFor(m_app->start(m_data->path())));
    QVERIFY(m_app->window());
    // The height is fixed; the width alone decides whether one page or two are shown side by side.
    m_app->window()->resize(width, 760);
    QVERIFY(QTest::qWaitForWindowExposed(m_app->window()));
    // The window system applies the resize later, so the test waits until the width has taken
    // effect.
    QTRY_COMPARE(m_app->window()->width(), width);
}

void ReaderScreenTest::openBook(const QString &id)
{
    // Shelf cards are named "bookCard_" followed by the book id.
    QTRY_VERIFY(item(u"bookCard_"_s + id));
    click(item(u"bookCard_"_s + id));
    QTRY_VERIFY(reader());
    QTRY_VERIFY(item(u"readerScreen"_s) && item(u"readerScreen"_s)->isVisible());
    waitForStack();
}

void ReaderScreenTest::waitForStack()
{
    // The stack takes no input while it slides a page in or out.
    QTRY_VERIFY_WITH_TIMEOUT(!item(u"pageStack"_s)->property("busy").toBool(), 15000);
}

void ReaderScreenTest::waitForPageTurn()
{
    QObject *turn = m_app->window()->findChild<QObject *>(u"pageTurnAnimation"_s);
    QVERIFY(turn);
    QTRY_VERIFY_WITH_TIMEOUT(!turn->property("running").toBool(), 15000);
}

QQuickItem *ReaderScreenTest::item(const QString &name) const
{
    // Items reachable as QObject children are found directly; otherwise findItem searches the
    // visual tree from the content item.
    if (auto *found = m_app->window()->findChild<QQuickItem *>(name))
        return found;
    return findItem(m_app->window()->contentItem(), name);
}

ReaderViewModel *ReaderScreenTest::reader() const
{
    return m_app->window()->findChild<ReaderViewModel *>(u"readerViewModel"_s);
}

void ReaderScreenTest::click(QQuickItem *target, QPointF at)
{
    QVERIFY(target);
    QTRY_VERIFY(target->isVisible());
    // Without a point the click lands in the middle of the target.
    if (at.x() < 0)
        at = QPointF(target->width() / 2, target->height() / 2);
    // The point is mapped into scene coordinates, because the click is sent to the window, not to
    // the item.
    QTest::mouseClick(m_app->window(), Qt::LeftButton, {}, target->mapToScene(at).toPoint());
}

void ReaderScreenTest::saveScreenshot(const QString &name)
{
    // Waits until the theme has settled before grabbing, so the image shows one theme and not a
    // mix of both.
    waitForSettledTheme(*m_app);
    const QImage image = m_app->window()->grabWindow();
    QVERIFY(!image.isNull());
    // Screenshots go to a "screenshots" folder under the test artifacts directory, created if
    // needed.
    const QString dir = QDir(QStringLiteral(TAVRO_TEST_ARTIFACTS)).filePath(u"screenshots"_s);
    QDir().mkpath(dir);
    QVERIFY(image.save(QDir(dir).filePath(name)));
}

void ReaderScreenTest::screenshotsInBothThemes(const QString &name)
{
    // Light first, then dark, which leaves the application in dark mode for the rest of the test.
    m_app->displaySettings()->setThemeMode(DisplaySettingsService::ThemeMode::Light);
    saveScreenshot(name + u"-light.png"_s);
    m_app->displaySettings()->setThemeMode(DisplaySettingsService::ThemeMode::Dark);
    saveScreenshot(name + u"-dark.png"_s);
}

void ReaderScreenTest::opensASampleBookFromTheShelfAndGoesBack()
{
    startApp(800);
    openBook(verwandlungId);

    QCOMPARE(item(u"readerTitle"_s)->property("text").toString(), u"Die Verwandlung"_s);
    QCOMPARE(reader()->currentPage(), 0);
    QTRY_VERIFY(item(u"sentence_0"_s));
    QVERIFY(item(u"sentence_0"_s)->property("isActive").toBool());
    QCOMPARE(item(u"sentence_0"_s)->property("text").toString(), u"Die Verwandlung"_s);
    QVERIFY(item(u"sentence_3"_s)->property("text").toString().startsWith(u"Als Gregor Samsa"_s));
    QCOMPARE(item(u"languageButton"_s)->property("text").toString(), u"English / German"_s);
    QCOMPARE(item(u"hintText"_s)->property("text").toString(), u"Tap a word for its meaning • Tap beside a sentence to read from there"_s);
    const QList<std::pair<QString, QString>> names{
        {u"backButton"_s, u"Back"_s},        {u"languageButton"_s, u"Language and voice"_s},
        {u"playPauseButton"_s, u"Play"_s},   {u"stopButton"_s, u"Stop"_s},
        {u"previousPageButton"_s, u"Previous page"_s}, {u"nextPageButton"_s, u"Next page"_s},
        {u"speedSlider"_s, u"Reading speed"_s}};
    for (const auto &[objectName, accessible] : names)
        QCOMPARE(accessibleName(item(objectName)), accessible);
    QCOMPARE(accessibleName(item(u"sentence_0"_s)), u"Die Verwandlung"_s);
    screenshotsInBothThemes(u"reader-page"_s);

    // Escape leaves the reader; its view model is gone once the screen has closed, which may take
    // up to 15 seconds.
    QTest::keyClick(m_app->window(), Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!reader(), 15000);
    QTRY_VERIFY(item(u"bookGrid"_s)->isVisible());
    waitForStack();
}

void ReaderScreenTest::playingFollowsTheSpokenSentenceAndStopRewinds()
{
    prepareLibrary({bookMap(u"b1"_s, readingPages)});
    startApp(800);
    openBook(u"b1"_s);
    QTRY_VERIFY(item(u"sentence_0"_s));

    // A word opens the definition sheet with the word cleaned; reading is not involved.
    QQuickItem *firstWord = item(u"sentence_0"_s);
    // A click at (10, 10) hits the first word, "»Komm!«,"; the sheet gets it as "Komm", with the
    // quotes and punctuation removed, and the whole sentence as context.
    click(firstWord, QPointF(10, 10));
    auto *sheet = m_app->window()->findChild<QObject *>(u"wordDefinitionSheet"_s);
    QVERIFY(sheet);
    QTRY_VERIFY(sheet->property("opened").toBool());
    QCOMPARE(sheet->property("word").toString(), u"Komm"_s);
    QCOMPARE(sheet->property("context").toString(), u"»Komm!«, rief der Vater laut."_s);
    QCOMPARE(reader()->readingState(), ReaderViewModel::Idle);
    QTest::keyClick(m_app->window(), Qt::Key_Escape);
    QTRY_VERIFY(!sheet->property("visible").toBool());

    // Words selected across two sentences, then "Translate" in the context menu.
    QQuickItem *second = item(u"sentence_1"_s);
    // From 40 pixels before the right edge of the first line of sentence 0 to 30 pixels into
    // sentence 1, so the drag covers "laut." and "Die".
    const QPoint from = firstWord->mapToScene(QPointF(firstWord->width() - 40, 10)).toPoint();
    const QPoint to = second->mapToScene(QPointF(30, 10)).toPoint();
    QTest::mousePress(m_app->window(), Qt::LeftButton, {}, from);
    // Five steps with 20 ms between moves, so the press turns into a drag instead of a tap.
    for (int step = 1; step <= 5; ++step)
        QTest::mouseMove(m_app->window(), from + (to - from) * step / 5, 20);
    QTest::mouseRelease(m_app->window(), Qt::LeftButton, {}, to);
    // A right click where the drag ended opens the context menu for the selection.
    QTest::mouseClick(m_app->window(), Qt::RightButton, {}, to);
    QTRY_VERIFY(item(u"translateMenuItem"_s) && item(u"translateMenuItem"_s)->isVisible());
    click(item(u"translateMenuItem"_s));
    QTRY_VERIFY(sheet->property("opened").toBool());
    QCOMPARE(sheet->property("word").toString(), u"laut. Die"_s);
    // For a selection the context is the selected text itself, not a whole sentence.
    QCOMPARE(sheet->property("context").toString(), u"laut. Die"_s);
    QCOMPARE(reader()->readingState(), ReaderViewModel::Idle);
    QTest::keyClick(m_app->window(), Qt::Key_Escape);
    QTRY_VERIFY(!sheet->property("visible").toBool());

    click(item(u"playPauseButton"_s));
    QTRY_COMPARE(reader()->readingState(), ReaderViewModel::Playing);
    QCOMPARE(accessibleName(item(u"playPauseButton"_s)), u"Pause"_s);
    // Up to 15 seconds for sentence 0 to be spoken and reading to move on to sentence 1.
    QTRY_COMPARE_WITH_TIMEOUT(reader()->currentIndex(), 1, 15000);
    QVERIFY(item(u"sentence_1"_s)->property("isActive").toBool());
    QVERIFY(!item(u"sentence_0"_s)->property("isActive").toBool());

    QTest::keyClick(m_app->window(), Qt::Key_Space); // pause
    QTRY_COMPARE(reader()->readingState(), ReaderViewModel::Paused);
    QCOMPARE(item(u"hintText"_s)->property("text").toString(), u"Paused — tap Play to continue"_s);
    QTRY_COMPARE_WITH_TIMEOUT(saved(u"b1"_s).sentenceIdx, 1, 4000); // two seconds after the last change

    // A tap on a later sentence, beside its words, reads from there.
    QQuickItem *later = item(u"sentence_3"_s);
    // Three pixels from the bottom-right corner of sentence 3, the long sentence, which is beside
    // its words and not on one.
    click(later, QPointF(later->width() - 3, later->height() - 3));
    QTRY_COMPARE(reader()->currentIndex(), 3);
    QTRY_COMPARE(reader()->readingState(), ReaderViewModel::Playing);
    // The long sentence outlasts the four seconds after which the controls hide.
    QTRY_VERIFY_WITH_TIMEOUT(!reader()->controlsVisible(), 6000);
    QVERIFY(!item(u"readerTitleBar"_s)->isVisible());
    saveScreenshot(u"reader-controls-hidden.png"_s);
    // 40 pixels above the bottom of the page view, a tap on the page that brings the hidden
    // controls back.
    click(item(u"pageView"_s), QPointF(item(u"pageView"_s)->width() / 2, item(u"pageView"_s)->height() - 40));
    QTRY_VERIFY(reader()->controlsVisible());

    click(item(u"stopButton"_s));
    QTRY_COMPARE(reader()->readingState(), ReaderViewModel::Idle);
    // Stop returns to the first sentence of the book and stores that position as well.
    QTRY_COMPARE(reader()->currentIndex(), 0);
    QCOMPARE(reader()->currentPage(), 0);
    QTRY_COMPARE(saved(u"b1"_s).sentenceIdx, 0);
    // With nothing to stop, the stop button stays disabled.
    QVERIFY(!item(u"stopButton"_s)->isEnabled());
}

void ReaderScreenTest::listeningDrillsFromKeysMouseAndScreenReader()
{
    prepareLibrary({bookMap(u"b1"_s, readingPages)});
    startApp(800);
    openBook(u"b1"_s);
    QTRY_VERIFY(item(u"sentence_0"_s));
    // Before anything plays, this process must hold no stream, or the checks below would prove
    // nothing.
    QVERIFY(!playingSound());

    // Pause after each sentence, from the keyboard: the sentence sounds, then silence at its end.
    QTest::keyClick(m_app->window(), Qt::Key_P);
    // The P key turns on the pause after each sentence, seen both in the view model and as the
    // checked button.
    QTRY_VERIFY(reader()->pauseAfterSentence());
    QVERIFY(item(u"pauseAfterSentenceButton"_s)->property("checked").toBool());
    click(item(u"playPauseButton"_s));
    // Sound starts within five seconds; when sentence 0 ends, reading pauses on it instead of
    // moving on.
    QTRY_VERIFY_WITH_TIMEOUT(playingSound(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(reader()->readingState(), ReaderViewModel::Paused, 15000);
    QCOMPARE(reader()->currentIndex(), 0);
    // The stream has to close within three seconds of the pause.
    QTRY_VERIFY_WITH_TIMEOUT(!playingSound(), 3000);
    QTest::qWait(1000);
    QVERIFY(!playingSound()); // it stays silent: the pause does not run on into the next sentence
    QCOMPARE(reader()->currentIndex(), 0);

    // Replay: the same sentence sounds again and reading pauses on it once more.
    QTest::keyClick(m_app->window(), Qt::Key_R);
    QTRY_COMPARE(reader()->readingState(), ReaderViewModel::Playing);
    QTRY_VERIFY_WITH_TIMEOUT(playingSound(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(reader()->readingState(), ReaderViewModel::Paused, 15000);
    QCOMPARE(reader()->currentIndex(), 0);

    // "Replay slower" by a screen reader's press; then Play goes on to the next sentence.
    pressAccessibly(item(u"replaySlowerButton"_s), u"Replay slower"_s);
    QTRY_COMPARE(reader()->readingState(), ReaderViewModel::Playing);
    QTRY_VERIFY_WITH_TIMEOUT(playingSound(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(reader()->readingState(), ReaderViewModel::Paused, 15000);
    QCOMPARE(reader()->currentIndex(), 0);
    QTRY_VERIFY(reader()->controlsVisible()); // they hid while the slow sentence played
    QTest::qWait(500); // and slide back in
    pressAccessibly(item(u"playPauseButton"_s), u"Play"_s);
    // Play after a paused sentence goes on to sentence 1, which then pauses at its end too.
    QTRY_COMPARE_WITH_TIMEOUT(reader()->currentIndex(), 1, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(reader()->readingState(), ReaderViewModel::Paused, 15000);

    // Loop by a click; each control names itself and its key.
    click(item(u"loopButton"_s));
    QTRY_VERIFY(reader()->looping());
    QVERIFY(item(u"loopButton"_s)->property("checked").toBool());
    // Each entry gives the object name, the expected accessible name and the key shown on the
    // control.
    for (const auto &[name, label, key] : {std::tuple{u"replayButton"_s, u"Replay sentence"_s, u"R"_s},
                                           std::tuple{u"replaySlowerButton"_s, u"Replay slower"_s, u"Shift+R"_s},
                                           std::tuple{u"loopButton"_s, u"Loop sentence"_s, u"L"_s}}) {
        QCOMPARE(accessibleName(item(name)), label);
        QCOMPARE(item(name)->property("keyName").toString(), key);
    }
    // L turns looping off again, the same toggle as the click above.
    QTest::keyClick(m_app->window(), Qt::Key_L);
    QTRY_VERIFY(!reader()->looping());
    QVERIFY(!item(u"loopButton"_s)->property("checked").toBool());
    saveScreenshot(u"reader-drills.png"_s);

    // The pause is a setting: the next reader starts with it.
    QTest::keyClick(m_app->window(), Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!reader(), 15000);
    openBook(u"b1"_s);
    // Checked without pressing P again: the new reader starts with the pause already on.
    QVERIFY(reader()->pauseAfterSentence());
}

void ReaderScreenTest::leavingSavesAndReopeningRestores()
{
    prepareLibrary({bookMap(u"b1"_s, readingPages)});
    startApp(800);
    QTRY_VERIFY(item(u"bookCard_b1"_s));
    // Before any reading the card shows only the page count.
    QCOMPARE(findItem(item(u"bookCard_b1"_s), u"progressText"_s)->property("text").toString(), u"2 pages"_s);

    // Enter on the focused card opens it.
    item(u"bookGrid"_s)->forceActiveFocus();
    QTest::keyClick(m_app->window(), Qt::Key_Return);
    QTRY_VERIFY(reader());
    waitForStack();
    QTRY_VERIFY(item(u"nextPageButton"_s));
    click(item(u"nextPageButton"_s));
    QTRY_COMPARE(reader()->currentPage(), 1);
    // Waits until the turn animation has finished, so sentence_5 is found on the page that has
    // come in.
    waitForPageTurn();
    QTRY_VERIFY(item(u"sentence_5"_s));
    QQuickItem *last = item(u"sentence_5"_s);
    // A tap beside the words of sentence 5 makes it the current sentence.
    click(last, QPointF(last->width() - 3, last->height() - 3));
    QTRY_COMPARE(reader()->currentIndex(), 5);

    click(item(u"backButton"_s));
    QTRY_VERIFY_WITH_TIMEOUT(!reader(), 15000);
    waitForStack();
    const ProgressRecord record = saved(u"b1"_s);
    QCOMPARE(record.sentenceIdx, 5);
    QCOMPARE(record.pageIdx, 1);
    // Sentence 5 of six gives 5/6, which the card shows as 83%.
    QCOMPARE(record.percentage, 5.0 / 6.0);
    QTRY_COMPARE(findItem(item(u"bookCard_b1"_s), u"progressText"_s)->property("text").toString(),
                 u"83% · 2 pages"_s);

    openBook(u"b1"_s);
    // Reopening starts at the stored sentence and page, without playing.
    QCOMPARE(reader()->currentIndex(), 5);
    QCOMPARE(reader()->currentPage(), 1);
    QTRY_VERIFY(item(u"sentence_5"_s) && item(u"sentence_5"_s)->isVisible());
    QVERIFY(item(u"sentence_5"_s)->property("isActive").toBool());
    QCOMPARE(reader()->readingState(), ReaderViewModel::Idle);
}

void ReaderScreenTest::spreadViewFromNineHundredPixels_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("page");
    QTest::addColumn<QStringList>("shownPages");
    // With two sentences per page, sentence 15 lies on page 7; at 899 pixels page 7 is shown
    // alone, at 1000 pixels it is shown together with page 6.
    QTest::addRow("one page below 900 pixels") << 899 << 7 << QStringList{u"pageContent_7"_s};
    QTest::addRow("two pages at 1000 pixels") << 1000 << 6 << QStringList{u"pageContent_6"_s, u"pageContent_7"_s};
}

void ReaderScreenTest::spreadViewFromNineHundredPixels()
{
    QFETCH(int, width);
    QFETCH(int, page);
    QFETCH(QStringList, shownPages);
    QStringList pages;
    for (int p = 0; p < 10; ++p)
        pages.append(u"Seite %1 beginnt mit diesem Satz. Und sie endet mit jenem Satz."_s.arg(p + 1));
    // The stored position is sentence 15 on page 7.
    prepareLibrary({bookMap(u"b1"_s, pages)}, {{u"b1"_s, 15, 7}});
    startApp(width);
    openBook(u"b1"_s);

    QCOMPARE(reader()->currentIndex(), 15);
    QTRY_COMPARE(reader()->currentPage(), page);
    QQuickItem *view = item(u"pageView"_s);
    for (const QString &name : shownPages) {
        QTRY_VERIFY2(item(name), qPrintable(name));
        QQuickItem *shown = item(name);
        // A page counts as shown when its centre lies inside the page view.
        const QRectF inView = shown->mapRectToItem(view, QRectF(0, 0, shown->width(), shown->height()));
        QTRY_VERIFY2(QRectF(0, 0, view->width(), view->height()).contains(inView.center()), qPrintable(name));
    }
    QVERIFY(item(u"sentence_15"_s)->property("isActive").toBool());
    if (shownPages.size() == 2)
        screenshotsInBothThemes(u"reader-spread"_s);

    // Re-grouped live when the window crosses 900 pixels, keeping the page in view.
    m_app->window()->resize(width >= 900 ? 800 : 1000, 760);
    QTRY_COMPARE(reader()->pagesPerView(), width >= 900 ? 1 : 2);
    // The current page is 6 either way: the first page of the 6 and 7 pair when widening from page
    // 7, and the first page of the former pair when narrowing.
    QTRY_COMPARE(reader()->currentPage(), 6);
    QTRY_VERIFY(item(u"pageContent_6"_s));
}

void ReaderScreenTest::booksWithLittleText_data()
{
    QTest::addColumn<QStringList>("pageTexts");
    QTest::addColumn<int>("savedPage");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("controls");
    QTest::addColumn<bool>("pageButtons");
    // A single page keeps the playback controls but has no page buttons.
    QTest::addRow("one page: no page buttons") << QStringList{u"Ein einziger Satz steht hier."_s} << 0 << u"sentence_0"_s
                                               << true << false;
    // Blank pages only: a "no readable text" item stands in place of the page view and the
    // playback bar.
    QTest::addRow("blank pages only") << QStringList{u"  "_s, u"\n\n"_s} << 0 << u"noReadableText"_s << false << false;
    // The stored page 1 is the blank one; it shows its own empty-page text, while the controls and
    // page buttons stay.
    QTest::addRow("a blank page inside") << QStringList{u"Ein Satz auf Seite eins."_s, u" "_s, u"Ein Satz auf Seite drei."_s}
                                         << 1 << u"emptyPageText_1"_s << true << true;
}

void ReaderScreenTest::booksWithLittleText()
{
    QFETCH(QStringList, pageTexts);
    QFETCH(int, savedPage);
    QFETCH(QString, shown);
    QFETCH(bool, controls);
    QFETCH(bool, pageButtons);
    prepareLibrary({bookMap(u"b1"_s, pageTexts)}, {{u"b1"_s, 0, savedPage}});
    startApp(800);
    openBook(u"b1"_s);

    QTRY_VERIFY(item(shown) && item(shown)->isVisible());
    QCOMPARE(item(u"playbackBar"_s)->isVisible(), controls);
    QCOMPARE(item(u"pageView"_s)->isVisible(), controls);
    // The page buttons are checked only when the controls are shown at all.
    if (controls)
        QCOMPARE(item(u"nextPageButton"_s)->isVisible(), pageButtons);
}

void ReaderScreenTest::languageDialogStoresAndAppliesTheVoice()
{
    // The first sentence is the long one, so reading is still playing when sentence 1 begins.
    prepareLibrary({bookMap(u"b1"_s, {longSentence, u"Der Morgen war sehr grau."_s})});
    startApp(800);
    openBook(u"b1"_s);
    QTRY_VERIFY_WITH_TIMEOUT(!reader()->voices().isEmpty(), 5000); // the built-in engine's German voices
    const QString voice = reader()->voices().first();

    click(item(u"languageButton"_s));
    auto *dialog = m_app->window()->findChild<QObject *>(u"languageDialog"_s);
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->property("opened").toBool());
    QTRY_VERIFY(item(u"voiceSection"_s)->isVisible());
    QCOMPARE(item(u"voiceBox"_s)->property("displayText").toString(), u"Default voice"_s); // none stored yet
    click(item(u"voiceBox"_s));
    QTRY_VERIFY(item(u"voiceOption_0"_s) && item(u"voiceOption_0"_s)->isVisible());
    QObject *voiceList = item(u"voiceBox"_s)->property("popup").value<QObject *>();
    QTRY_VERIFY(voiceList->property("opened").toBool()); // its opening animation has ended
    click(item(u"voiceOption_0"_s));
    QTRY_COMPARE(item(u"voiceBox"_s)->property("displayText").toString(), voice);
    screenshotsInBothThemes(u"reader-language-dialog"_s);

    click(item(u"saveLanguageButton"_s));
    QTRY_VERIFY(!dialog->property("visible").toBool());
    // The chosen voice is stored for "de-DE", the language of this book.
    QCOMPARE(m_app->displaySettings()->voiceFor(u"de-DE"_s), std::optional<QString>(voice));
    // Choosing a voice leaves the language pair shown on the button unchanged.
    QCOMPARE(item(u"languageButton"_s)->property("text").toString(), u"English / German"_s);

    // Reading goes on with the voice.
    click(item(u"playPauseButton"_s));
    QTRY_COMPARE(reader()->readingState(), ReaderViewModel::Playing);
    // The first sentence is spoken to its end and the next one begins, still reading.
    QTRY_COMPARE_WITH_TIMEOUT(reader()->currentIndex(), 1, 15000);
    QCOMPARE(reader()->readingState(), ReaderViewModel::Playing);
    click(item(u"stopButton"_s));
    QTRY_COMPARE(reader()->readingState(), ReaderViewModel::Idle);
}

void ReaderScreenTest::tapAndDragFindTheWordsUnderThePointerInEveryScript_data()
{
    // The sentence to tap, the words expected at the left and right edges of its first line, and a
    // screenshot name.
    QTest::addColumn<ScriptSample>("sample");
    QTest::addColumn<int>("sentence");
    QTest::addColumn<QString>("leftmost");
    QTest::addColumn<QString>("rightmost");
    QTest::addColumn<QString>("screenshot");
    QTest::addRow("Russian") << russianSample() << 1 << u"Все"_s << u"Облонских"_s << u"reader-russian.png"_s;
    // Right to left: the first word stands at the right edge.
    QTest::addRow("Arabic") << arabicSample() << 0 << u"والحقوق"_s << u"يولد"_s << u"reader-arabic.png"_s;
    QTest::addRow("Japanese") << japaneseSample() << 0 << u"吾輩"_s << u"ある"_s << u"reader-japanese.png"_s;
    // One sentence of "Sequence:" followed by a single run of 281 letters that cannot fit on a
    // line; it wraps below, leaving "Sequence" as the only word on the first line.
    const ScriptSample unbroken{{{u"Sequence: "_s + u"GATTACA"_s.repeated(40) + u"."_s}}, u" "_s};
    QTest::addRow("a run longer than a line") << unbroken << 0 << u"Sequence"_s << u"Sequence"_s
                                              << u"reader-long-word.png"_s;
}

void ReaderScreenTest::tapAndDragFindTheWordsUnderThePointerInEveryScript()
{
    QFETCH(ScriptSample, sample);
    QFETCH(int, sentence);
    QFETCH(QString, leftmost);
    QFETCH(QString, rightmost);
    QFETCH(QString, screenshot);
    prepareLibrary({bookMap(u"b1"_s, {sample.pageText()})});
    startApp(800);
    openBook(u"b1"_s);

    const QStringList sentences = sample.sentences();
    // Waits for the last sentence's tile, so all tiles exist before their texts are compared.
    QTRY_VERIFY(item(u"sentence_%1"_s.arg(sentences.size() - 1)));
    for (int i = 0; i < sentences.size(); ++i)
        QCOMPARE(item(u"sentence_%1"_s.arg(i))->property("text").toString(), sentences.at(i));
    saveScreenshot(screenshot);

    auto *sheet = m_app->window()->findChild<QObject *>(u"wordDefinitionSheet"_s);
    QVERIFY(sheet);
    QQuickItem *tile = item(u"sentence_%1"_s.arg(sentence));
    // No word may reach outside its sentence's tile on either side, not even the run longer than a
    // line.
    for (QQuickItem *word : wordItems(tile)) {
        const QRectF box = word->mapRectToItem(tile, word->boundingRect());
        QVERIFY2(box.left() >= 0 && box.right() <= tile->width(), qPrintable(word->property("modelData").toString()));
    }
    // The leftmost word of the first line is tapped first, then the rightmost; each opens the
    // sheet with that sentence as context.
    for (const auto &[atRight, word] : {std::pair{false, leftmost}, std::pair{true, rightmost}}) {
        tapWordAtEdge(tile, atRight);
        QTRY_VERIFY(sheet->property("opened").toBool());
        QCOMPARE(sheet->property("word").toString(), word);
        QCOMPARE(sheet->property("context").toString(), sentences.at(sentence));
        QTest::keyClick(m_app->window(), Qt::Key_Escape);
        QTRY_VERIFY(!sheet->property("visible").toBool());
    }

    // A drag from the rightmost word of the first line to the leftmost selects the whole line.
    QQuickItem *right = wordAtEdge(tile, true);
    QQuickItem *left = wordAtEdge(tile, false);
    QVERIFY(right && left);
    // With a single word on the first line, as in the long-run case, there is no drag to make.
    if (right == left)
        return;
    const QPoint from = right->mapToScene(QPointF(right->width() / 2, right->height() / 2)).toPoint();
    const QPoint to = left->mapToScene(QPointF(left->width() / 2, left->height() / 2)).toPoint();
    QTest::mousePress(m_app->window(), Qt::LeftButton, {}, from);
    for (int step = 1; step <= 5; ++step)
        QTest::mouseMove(m_app->window(), from + (to - from) * step / 5, 20);
    QTest::mouseRelease(m_app->window(), Qt::LeftButton, {}, to);
    const QList<QQuickItem *> words = wordItems(tile);
    // Words at y 0 or less are on the first line; with five of them the drag has to select words 0
    // to 4 of the sentence.
    const auto onFirstLine = std::count_if(words.cbegin(), words.cend(), [](QQuickItem *word) { return word->y() <= 0; });
    QTRY_COMPARE(tile->property("selectedFrom").toInt(), 0);
    QCOMPARE(tile->property("selectedTo").toInt(), int(onFirstLine) - 1);
}

QList<QQuickItem *> ReaderScreenTest::wordItems(QQuickItem *tile)
{
    QList<QQuickItem *> words;
    // A breadth-first walk over all items below the tile, collecting those whose isWord property
    // is true.
    QList<QQuickItem *> pending{tile};
    while (!pending.isEmpty()) {
        QQuickItem *candidate = pending.takeFirst();
        pending += candidate->childItems();
        if (candidate->property("isWord").toBool())
            words.append(candidate);
    }
    return words;
}

/// The leftmost or the rightmost word on a sentence's first line.
QQuickItem *ReaderScreenTest::wordAtEdge(QQuickItem *tile, bool rightmost)
{
    QQuickItem *edge = nullptr;
    for (QQuickItem *candidate : wordItems(tile)) {
        // Words below y 0 are on later lines.
        if (candidate->y() > 0)
            continue;
        // For the rightmost word the largest x wins, for the leftmost the smallest; the first
        // first-line word starts the comparison.
        if (!edge || (rightmost ? candidate->x() > edge->x() : candidate->x() < edge->x()))
            edge = candidate;
    }
    return edge;
}

void ReaderScreenTest::tapWordAtEdge(QQuickItem *tile, bool rightmost)
{
    QVERIFY(tile);
    QQuickItem *edge = wordAtEdge(tile, rightmost);
    QVERIFY(edge);
    click(edge);
}

// With nothing chosen anywhere, each sample book is read, and its words looked up, in the
// language its manifest gives, one after another in one run.
void ReaderScreenTest::eachSampleLooksWordsUpInItsOwnLanguage()
{
    // Every request the application sends gets the same reply, a fixed meaning that is not a verb.
    TestHttpServer backend;
    QVERIFY(backend.start());
    backend.setDefaultResponse(jsonResponse(200, R"({"meaning":"a meaning","isVerb":false})"));
    // Points the application at the local server; it must be set before startApp, and it is set
    // back to port 9 at the end.
    qputenv("TAVRO_BACKEND_URL", backend.url().toString().toUtf8());
    startApp(800);
    // Each entry gives the book id, the source language the lookup must send and the text expected
    // on the language button.
    const QList<std::tuple<QString, QString, QString>> samples{
        {u"sample_marchen_erzahlungen"_s, u"de-DE"_s, u"English / German"_s},
        {u"sample_hund_von_baskerville"_s, u"de-DE"_s, u"English / German"_s},
        {u"sample_romeo_juliet"_s, u"en-US"_s, u"English / English"_s},
        {u"sample_first_world_war"_s, u"en-US"_s, u"English / English"_s},
        {u"sample_contes_francais"_s, u"fr-FR"_s, u"English / French"_s},
        {u"sample_cuentos_espanoles"_s, u"es-ES"_s, u"English / Spanish"_s},
    };
    for (const auto &[id, locale, header] : samples) {
        openBook(id);
        QCOMPARE(item(u"languageButton"_s)->property("text").toString(), header);
        QTRY_VERIFY(item(u"sentence_0"_s));
        // Only requests made after the click are searched, so a lookup from an earlier book is not
        // counted.
        const qsizetype before = backend.requests().size();
        click(item(u"sentence_0"_s), QPointF(10, 10));
        // Finds the first request after the click to the word translation path, if any.
        const auto lookup = [&]() -> std::optional<RecordedRequest> {
            for (qsizetype i = before; i < backend.requests().size(); ++i)
                if (backend.requests().at(i).path == "/api/translate/word")
                    return backend.requests().at(i);
            return std::nullopt;
        };
        QTRY_VERIFY2(lookup(), qPrintable(id));
        // Parsed with exceptions turned off, so a malformed body does not throw here.
        const auto body = nlohmann::json::parse(lookup()->body.toStdString(), nullptr, false);
        QCOMPARE(QString::fromStdString(body.value("sourceLanguage", "")), locale);
        QObject *sheet = m_app->window()->findChild<QObject *>(u"wordDefinitionSheet"_s);
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->property("opened").toBool());
        // The first Escape closes the sheet and the second leaves the reader, so the next book is
        // opened from the shelf.
        QTest::keyClick(m_app->window(), Qt::Key_Escape);
        QTRY_VERIFY(!sheet->property("visible").toBool());
        QTest::keyClick(m_app->window(), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!reader(), 15000);
        waitForStack();
    }
    qputenv("TAVRO_BACKEND_URL", "http://127.0.0.1:9");
}

TAVRO_GUI_TEST_MAIN(ReaderScreenTest)
#include "reader_screen_test.moc"
