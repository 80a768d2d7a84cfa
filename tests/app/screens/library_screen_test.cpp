/*
 * GUI tests for the library screen, each run against a fresh store directory and a real
 * TavroApplication window. init makes the sandbox and points TAVRO_DATA_DIR at it. A test may call
 * prepareLibrary to write books and progress and close the stores, then calls startApp and drives
 * the QML window by object name with mouse and key events. It checks the shelf model's rows, item
 * visibility and the stores' contents. The import test swaps in a scripted HTTP server and a
 * file-size limit to bring about each failure, and the start-failure test runs the program as a
 * child process against the same directory.
 */
#include "services/library/display_settings_service.h"
#include "services/library/library_service.h"
#include "shell/tavro_application.h"
#include "store/store.h"
#include "tests/app/screens/gui_test_main.h"
#include "tests/app/screens/gui_test_support.h"
#include "tests/app/screens/scripted_http_server.h"
#include "tests/app/store/store_test_util.h"
#include "tests/support/store_sandbox.h"
#include "theme/theme_controller.h"

#include <QAbstractItemModel>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>

#include <sys/resource.h>

#include <csignal>

using namespace tavro;
using namespace tavro::test;
using namespace storetest;
using namespace Qt::StringLiterals;

// Registers the statically linked QML modules, so the engine can import them without looking for
// plugin libraries at run time.
Q_IMPORT_QML_PLUGIN(TavroThemePlugin)
Q_IMPORT_QML_PLUGIN(TavroSheetsPlugin)
Q_IMPORT_QML_PLUGIN(TavroScreensPlugin)

namespace {

/// What goes wrong on the way from a chosen file to a book on the shelf.
enum class ImportTrouble { none, emptyFile, fileGone, noServer, fullDisk };

// Builds a stored book record through LibraryEntry, so its keys are the ones the program reads
// back. Tests use importedAt to fix the shelf's order: the latest date is expected at row 0, so b2
// on 2025-01-02 comes before b1 on 2025-01-01.
ValueMap bookMap(const QString &id, const QString &title, qint64 pages, const QString &importedAt)
{
    LibraryEntry entry;
    entry.id = id;
    entry.title = title;
    entry.pages = pages;
    entry.importedAt = importedAt;
    entry.pageTexts = {u"Ein Hund."_s};
    return entry.toMap();
}

// Called for each screenshot. mkpath also succeeds when the directory already exists, so repeated
// calls are harmless.
QString screenshotDir()
{
    const QString dir = QDir(QStringLiteral(TAVRO_TEST_ARTIFACTS)).filePath(u"screenshots"_s);
    QDir().mkpath(dir);
    return dir;
}

} // namespace

// Lets ImportTrouble be a QTest data column; addColumn and QFETCH need the type known to the
// meta-type system.
Q_DECLARE_METATYPE(ImportTrouble)

class LibraryScreenTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firstStartShowsTheSampleBooksInManifestOrder();
    void emptyLibraryShowsTheInvitation();
    void removingABookAsksFirst();
    void menusAreDrawnOnTheirOwnSurface();
    void deleteKeyAsksToRemoveTheFocusedBook();
    void coverShowsWhenItDecodesScaledToTheCard();
    void progressShowsFromOnePercent_data();
    void progressShowsFromOnePercent();
    void importAddsTheBookOrShowsTheFailure_data();
    void importAddsTheBookOrShowsTheFailure();
    void windowFitsTheScreenAndKeepsItsSize();
    void startFailureEndsTheProgramWithItsReason_data();
    void startFailureEndsTheProgramWithItsReason();

private:
    // Stores prepared before start-up: no sample books, only these books.
    void prepareLibrary(const QList<ValueMap> &books, const QList<std::pair<QString, double>> &progress = {});
    void startApp();
    QQuickItem *item(const QString &name) const;
    QAbstractItemModel *shelf() const;
    void click(QQuickItem *target);
    void saveScreenshot(const QString &name);

    // A new sandbox for each test, made in init. The application must be destroyed before it,
    // because the running program holds the stores inside that directory.
    std::unique_ptr<StoreSandbox> m_data;
    std::unique_ptr<TavroApplication> m_app;
};

// Runs once before every test. prepareInterface is called here, ahead of any TavroApplication
// being made in startApp.
void LibraryScreenTest::initTestCase()
{
    // No companion backend in tests: the address is not the built-in one.
    qputenv("TAVRO_BACKEND_URL", "http://127.0.0.1:9");
    TavroApplication::prepareInterface();
}

// Set before startApp, so the program and the sandbox helpers see the same directory.
void LibraryScreenTest::init()
{
    m_data = std::make_unique<StoreSandbox>();
    qputenv("TAVRO_DATA_DIR", m_data->path().toUtf8());
}

// The application goes first: destroying it releases the stores before the sandbox directory they
// live in is removed.
void LibraryScreenTest::cleanup()
{
    m_app.reset();
    m_data.reset();
}

// The seeded-ids key is set to the whole manifest, so the program treats the sample books as
// already added and shows only the given books. Each progress entry gets fixed sentence and page
// fields; only its percentage varies between tests.
void LibraryScreenTest::prepareLibrary(const QList<ValueMap> &books, const QList<std::pair<QString, double>> &progress)
{
    QVERIFY(m_data->open(u"library"_s));
    QVERIFY(m_data->open(u"progress"_s));
    QVERIFY(m_data->put(u"library"_s, LibraryService::seededIdsKey, manifestIds()));
    for (const ValueMap &book : books)
        QVERIFY(m_data->put(u"library"_s, book.text(u"id"_s), book));
    for (const auto &[id, percentage] : progress) {
        const ValueMap record{{u"sentenceIdx"_s, 3}, {u"pageIdx"_s, 0}, {u"totalPages"_s, 1}, {u"percentage"_s, percentage}};
        QVERIFY(m_data->put(u"progress"_s, id, record));
    }
    Stores::closeAll(); // the program opens them itself
}

// waitFor runs an event loop until the start coroutine finishes and checks that it reported
// success. The window must be exposed before clicks, key presses or grabs reach it.
void LibraryScreenTest::startApp()
{
    m_app = std::make_unique<TavroApplication>();
    QVERIFY(QCoro::waitFor(m_app->start(m_data->path())));
    QVERIFY(m_app->window());
    QVERIFY(QTest::qWaitForWindowExposed(m_app->window()));
}

// The QObject tree is searched first. Items reachable only through the visual tree, such as
// delegates, are then found by walking from contentItem with findItem. The result is null when
// neither search finds the name.
QQuickItem *LibraryScreenTest::item(const QString &name) const
{
    if (auto *found = m_app->window()->findChild<QQuickItem *>(name))
        return found;
    return findItem(m_app->window()->contentItem(), name);
}

// The model is found by its object name among the window's QObject descendants; the result is null
// if it is not there.
QAbstractItemModel *LibraryScreenTest::shelf() const
{
    return m_app->window()->findChild<QAbstractItemModel *>(u"bookshelfModel"_s);
}

// Waits for the target to become visible, then clicks its centre in scene coordinates. For
// example, a 100 by 40 item at scene position (10, 20) is clicked at (60, 40).
void LibraryScreenTest::click(QQuickItem *target)
{
    QVERIFY(target);
    QTRY_VERIFY(target->isVisible());
    const QPointF center = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(m_app->window(), Qt::LeftButton, {}, center.toPoint());
}

// Waiting for the theme to settle keeps a colour transition that is still running out of the saved
// picture.
void LibraryScreenTest::saveScreenshot(const QString &name)
{
    waitForSettledTheme(*m_app);
    const QImage image = m_app->window()->grabWindow();
    QVERIFY(!image.isNull());
    QVERIFY(image.save(QDir(screenshotDir()).filePath(name)));
}

// No prepareLibrary here, so the program seeds the sample books itself. Each row's bookId role is
// read through the role number that roleNames maps to that name, and the result must match the
// manifest order exactly.
void LibraryScreenTest::firstStartShowsTheSampleBooksInManifestOrder()
{
    startApp();

    QAbstractItemModel *model = shelf();
    QVERIFY(model);
    QStringList shown;
    for (int row = 0; row < model->rowCount(); ++row)
        shown.append(model->index(row, 0).data(model->roleNames().key("bookId")).toString());
    QCOMPARE(shown, manifestIds());
    QVERIFY(item(u"bookGrid"_s)->isVisible());
    QVERIFY(!item(u"emptyLibrary"_s)->isVisible());
    // Delegates are made with the first frames, so the first card is polled for rather than
    // expected at once.
    QTRY_VERIFY(item(u"bookCard_"_s + manifestIds().first()));

    // Starting opens all four stores; a store that is missing is named in the failure message.
    for (const char *name : {"library", "vocab", "progress", "settings"})
        QVERIFY2(Stores::find(QString::fromLatin1(name)), name);

    m_app->displaySettings()->setThemeMode(DisplaySettingsService::ThemeMode::Light);
    saveScreenshot(u"library-light.png"_s);
    m_app->displaySettings()->setThemeMode(DisplaySettingsService::ThemeMode::Dark);
    saveScreenshot(u"library-dark.png"_s);
}

// With zero rows, the invitation replaces the grid, and the add and import buttons stay usable.
void LibraryScreenTest::emptyLibraryShowsTheInvitation()
{
    prepareLibrary({});
    startApp();

    QCOMPARE(shelf()->rowCount(), 0);
    QVERIFY(item(u"emptyLibrary"_s)->isVisible());
    QVERIFY(!item(u"bookGrid"_s)->isVisible());
    QVERIFY(item(u"addBookButton"_s)->isVisible());
    QVERIFY(item(u"importBookButton"_s)->isEnabled());
    QCOMPARE(item(u"importBookButton"_s)->property("text").toString(), u"Import Book"_s);
    saveScreenshot(u"library-empty.png"_s);
}

// Runs the same card menu, remove and dialog path three times: cancel, then confirm on b1, then
// confirm on b2 until the shelf is empty.
void LibraryScreenTest::removingABookAsksFirst()
{
    prepareLibrary({bookMap(u"b1"_s, u"Der Hund"_s, 3, u"2025-01-01T10:00:00.000"_s),
                    bookMap(u"b2"_s, u"Die Katze"_s, 4, u"2025-01-02T10:00:00.000"_s)});
    startApp();
    QCOMPARE(shelf()->rowCount(), 2);
    // The dialog object does not exist until the first request, so the lambda fills this pointer
    // once the dialog is found.
    QObject *dialog = nullptr; // made when first asked for

    const auto askToRemove = [&](const QString &id) {
        QTRY_VERIFY(item(u"bookCard_"_s + id)); // delegates appear with the first frames
        QQuickItem *card = item(u"bookCard_"_s + id);
        click(findItem(card, u"cardMenuButton"_s));
        QTRY_VERIFY(item(u"removeMenuItem"_s));
        click(item(u"removeMenuItem"_s));
        QTRY_VERIFY((dialog = m_app->window()->findChild<QObject *>(u"removeBookDialog"_s)));
        QTRY_VERIFY(dialog->property("opened").toBool());
    };

    askToRemove(u"b1"_s);
    QCOMPARE(item(u"removeBookText"_s)->property("text").toString(),
             u"Remove \"Der Hund\" from your library?"_s);
    // Cancelling must leave both the model row and the store key untouched.
    click(item(u"removeCancelButton"_s));
    QTRY_VERIFY(!dialog->property("visible").toBool());
    QCOMPARE(shelf()->rowCount(), 2); // a removal takes the book off the shelf and the store at once
    QVERIFY(Stores::lookup(u"library"_s).containsKey(u"b1"_s));

    askToRemove(u"b1"_s);
    click(item(u"removeConfirmButton"_s));
    QTRY_COMPARE(shelf()->rowCount(), 1);
    QVERIFY(!Stores::lookup(u"library"_s).containsKey(u"b1"_s));

    // Waiting for the dialog to close first means the next "opened" check in askToRemove belongs
    // to the new request, not to the one just confirmed.
    QTRY_VERIFY(!dialog->property("visible").toBool());
    askToRemove(u"b2"_s);
    click(item(u"removeConfirmButton"_s));
    QTRY_COMPARE(shelf()->rowCount(), 0);
    QTRY_VERIFY(item(u"emptyLibrary"_s)->isVisible());
}

void LibraryScreenTest::menusAreDrawnOnTheirOwnSurface()
{
    // The style raises menus through a shader effect, which Qt Quick's software renderer cannot
    // draw: the menu's surface has to show under either renderer, not just its text.
    prepareLibrary({bookMap(u"b1"_s, u"Der Hund"_s, 3, u"2025-01-01T10:00:00.000"_s)});
    startApp();
    QTRY_VERIFY(item(u"bookCard_b1"_s));
    click(findItem(item(u"bookCard_b1"_s), u"cardMenuButton"_s));
    QObject *menu = nullptr;
    QTRY_VERIFY((menu = item(u"bookCard_b1"_s)->property("menu").value<QObject *>()));
    QTRY_VERIFY(menu->property("opened").toBool());
    waitForSettledTheme(*m_app);

    auto *surface = menu->property("background").value<QQuickItem *>();
    QVERIFY(surface);
    // The colour the style asks for, to be compared with the pixel that was actually drawn.
    const QColor expected = surface->property("color").value<QColor>();
    // In the menu's top padding, clear of the item's icon, text and highlight.
    const QPointF probe = surface->mapToScene(QPointF(surface->width() / 2, 3));
    const QImage picture = m_app->window()->grabWindow();
    // Scene coordinates are in logical pixels, while the grabbed image is in device pixels. At a
    // ratio of 2, probe (120, 3) reads pixel (240, 6).
    const QColor drawn = picture.pixelColor((probe * picture.devicePixelRatio()).toPoint());
    // Allows a difference of up to 2 in each channel, for rounding in the renderer's blending.
    const auto near = [](int a, int b) { return qAbs(a - b) <= 2; };
    QVERIFY2(near(drawn.red(), expected.red()) && near(drawn.green(), expected.green()) && near(drawn.blue(), expected.blue()),
             qPrintable(u"the menu's surface is %1 where it should be %2"_s.arg(drawn.name(), expected.name())));
}

// Keyboard removal: the grid must hold active focus before arrow and Delete keys reach it.
void LibraryScreenTest::deleteKeyAsksToRemoveTheFocusedBook()
{
    prepareLibrary({bookMap(u"b1"_s, u"Der Hund"_s, 3, u"2025-01-01T10:00:00.000"_s),
                    bookMap(u"b2"_s, u"Die Katze"_s, 4, u"2025-01-02T10:00:00.000"_s)});
    startApp();
    QQuickItem *grid = item(u"bookGrid"_s);
    grid->forceActiveFocus();
    QTRY_VERIFY(grid->hasActiveFocus());

    QTest::keyClick(m_app->window(), Qt::Key_Right); // from the newest (b2) to b1
    QTest::keyClick(m_app->window(), Qt::Key_Delete);
    auto *dialog = m_app->window()->findChild<QObject *>(u"removeBookDialog"_s);
    QTRY_VERIFY(dialog->property("opened").toBool());
    // The dialog must name the focused book, b1, and not the first book on the shelf.
    QCOMPARE(dialog->property("bookId").toString(), u"b1"_s);
    // Escape closes the dialog without removing anything, so both rows remain.
    QTest::keyClick(m_app->window(), Qt::Key_Escape);
    QTRY_VERIFY(!dialog->property("visible").toBool());
    QCOMPARE(shelf()->rowCount(), 2);
}

// Three books: a valid PNG, text that is not Base64, and none at all. By importedAt they land at
// rows 0, 1 and 2.
void LibraryScreenTest::coverShowsWhenItDecodesScaledToTheCard()
{
    QFile png(u":/assets/sample_books/covers/sample_romeo_juliet.png"_s); // 600 x 900
    QVERIFY(png.open(QIODevice::ReadOnly));
    ValueMap withCover = bookMap(u"pic"_s, u"Mit Bild"_s, 3, u"2025-01-03T10:00:00.000"_s);
    withCover.insert(u"coverImageBase64"_s, QString::fromLatin1(png.readAll().toBase64()));
    ValueMap badCover = bookMap(u"bad"_s, u"Kaputt"_s, 3, u"2025-01-02T10:00:00.000"_s);
    badCover.insert(u"coverImageBase64"_s, u"not Base64!"_s);
    prepareLibrary({withCover, badCover, bookMap(u"none"_s, u"Ohne"_s, 3, u"2025-01-01T10:00:00.000"_s)});
    startApp();

    const int hasCover = shelf()->roleNames().key("hasCoverImage");
    QCOMPARE(shelf()->index(0, 0).data(hasCover).toBool(), true);
    // An undecodable cover reports no cover image, the same as a book without one.
    QCOMPARE(shelf()->index(1, 0).data(hasCover).toBool(), false);
    QCOMPARE(shelf()->index(2, 0).data(hasCover).toBool(), false);

    QTRY_VERIFY(item(u"bookCard_pic"_s));
    QQuickItem *image = findItem(item(u"bookCard_pic"_s), u"coverImage"_s);
    QVERIFY(image);
    QTRY_COMPARE(image->property("status").toInt(), 1); // Image.Ready, loaded off the interface thread
    // Decoded at the card's size (cut to it, corners rounded), not at the file's.
    QCOMPARE(image->property("implicitWidth").toInt(), qRound(image->width()));
    QCOMPARE(image->property("implicitHeight").toInt(), qRound(image->height()));
    // Bounds the decoded width: a picture decoded at the file's 600 pixel width would fail here.
    QVERIFY(image->width() <= 200);
    saveScreenshot(u"library-covers.png"_s);
}

// The percentage is a fraction multiplied by 100 and rounded. 0.0049 gives 0.49, which shows
// nothing; 0.005 gives 0.5, which rounds to 1%. The bar and the "% read" part of the spoken name
// appear only from 1%. One page reads as "page", more as "pages".
void LibraryScreenTest::progressShowsFromOnePercent_data()
{
    QTest::addColumn<double>("percentage");
    QTest::addColumn<int>("pages");
    QTest::addColumn<bool>("bar");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("spoken"); // what a screen reader reads for the card
    QTest::addRow("nothing read") << 0.0 << 12 << false << u"12 pages"_s << u"Der Hund, 12 pages"_s;
    QTest::addRow("below half a percent") << 0.0049 << 12 << false << u"12 pages"_s << u"Der Hund, 12 pages"_s;
    QTest::addRow("half a percent rounds up") << 0.005 << 12 << true << u"1% · 12 pages"_s
                                              << u"Der Hund, 1% read, 12 pages"_s;
    QTest::addRow("a quarter") << 0.25 << 12 << true << u"25% · 12 pages"_s << u"Der Hund, 25% read, 12 pages"_s;
    QTest::addRow("one page, unread") << 0.0 << 1 << false << u"1 page"_s << u"Der Hund, 1 page"_s;
    QTest::addRow("one page, half read") << 0.5 << 1 << true << u"50% · 1 page"_s << u"Der Hund, 50% read, 1 page"_s;
}

void LibraryScreenTest::progressShowsFromOnePercent()
{
    QFETCH(double, percentage);
    QFETCH(int, pages);
    QFETCH(bool, bar);
    QFETCH(QString, text);
    QFETCH(QString, spoken);
    // The progress record is keyed by the same id as the book, so the card for b1 picks it up.
    prepareLibrary({bookMap(u"b1"_s, u"Der Hund"_s, pages, u"2025-01-01T10:00:00.000"_s)}, {{u"b1"_s, percentage}});
    startApp();

    QTRY_VERIFY(item(u"bookCard_b1"_s)); // delegates appear with the first frames
    QQuickItem *card = item(u"bookCard_b1"_s);
    QCOMPARE(findItem(card, u"progressText"_s)->property("text").toString(), text);
    QCOMPARE(findItem(card, u"progressBar"_s)->isVisible(), bar);
    QCOMPARE(accessibleName(card), spoken);
}

// Failure rows other than the 422 one still script a 200 reply with the accepted body. Their
// failure comes from the file, the address or the disk, not from the server.
void LibraryScreenTest::importAddsTheBookOrShowsTheFailure_data()
{
    QTest::addColumn<ImportTrouble>("trouble");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("shownError");

    // A plausible upload reply. Its metadata title becomes the shelf title, and the author
    // includes non-ASCII letters.
    const QByteArray accepted = R"({"documentId":"doc-1","fileName":"hund.txt","fileType":"txt","pages":2,)"
                                R"("uploadedAt":"2030-01-01T00:00:00.000","text":"Ein Hund.","pageTexts":["Ein","Hund"],)"
                                R"("metadata":{"title":"Der Hund","author":"Anna Łęcka"}})";
    QTest::addRow("accepted") << ImportTrouble::none << 200 << accepted << QString();
    QTest::addRow("server error, shown as the server words it")
        << ImportTrouble::none << 422 << QByteArray(R"({"error":"The PDF file is encrypted with a password."})")
        << u"The PDF file is encrypted with a password."_s;
    QTest::addRow("empty file, never sent") << ImportTrouble::emptyFile << 200 << accepted
                                            << u"This file is empty: there is no text to read."_s;
    QTest::addRow("file gone before it was read")
        << ImportTrouble::fileGone << 200 << accepted
        << u"Tavro could not open \u201Chund.TXT\u201D. Check that the file is still there and that you may read "
           u"it, then import it again."_s;
    QTest::addRow("no server answers") << ImportTrouble::noServer << 200 << accepted
                                       << u"Tavro's dictionary service is not running. It is being restarted — try "
                                          u"again in a moment."_s;
    QTest::addRow("disk full when the book is saved")
        << ImportTrouble::fullDisk << 200 << accepted
        << u"The book was read but could not be kept in your library. Check that the disk has free space, then "
           u"import it again."_s;
}

// Each row runs one import from a chosen file and checks, in turn, the importing state, the
// progress banner, whether the server saw a request, and then either the new shelf row or the
// error banner.
void LibraryScreenTest::importAddsTheBookOrShowsTheFailure()
{
    QFETCH(ImportTrouble, trouble);
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(QString, shownError);

    ScriptedHttpServer server;
    QVERIFY(server.start());
    server.status = status;
    server.body = reply;
    // noServer points the program at an address that refuses connections, so no request reaches
    // the scripted server.
    const QString backend = trouble == ImportTrouble::noServer ? TestHttpServer::refusingUrl().toString() : server.baseUrl();
    qputenv("TAVRO_BACKEND_URL", backend.toUtf8());
    // Restores the start-up address for later tests, however this test ends.
    const auto restoreUrl = qScopeGuard([] { qputenv("TAVRO_BACKEND_URL", "http://127.0.0.1:9"); });
    // Any "URL" placeholder in the expected text becomes the address actually in use.
    shownError.replace(u"URL"_s, backend);

    prepareLibrary({bookMap(u"b1"_s, u"Die Katze"_s, 4, u"2025-01-02T10:00:00.000"_s)});
    startApp();
    QObject *model = shelf();

    // The upper-case extension checks that the file type and MIME type are still recognised, and
    // the name appears as typed in the progress and error texts.
    QFile book(QDir(m_data->path()).filePath(u"hund.TXT"_s));
    // For fileGone the file is never written, so it does not exist when the import reads it.
    if (trouble != ImportTrouble::fileGone) {
        QVERIFY(book.open(QIODevice::WriteOnly));
        book.write(trouble == ImportTrouble::emptyFile ? "" : "Ein Hund.");
        book.close();
    }
    // The library's file may not grow: the book's append fails as on a full disk.
    rlimit old;
    // SIGXFSZ is ignored so that a write past the limit fails with an error instead of ending the
    // test process. The old limit and handler are kept to restore.
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    const auto loosen = [&] {
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
    };
    // Restores the limit and handler if the test returns early. The explicit call to loosen below
    // does the same work again, which is harmless.
    const auto loosenOnFailure = qScopeGuard(loosen);
    if (trouble == ImportTrouble::fullDisk) {
        rlimit tight = old;
        // The limit is set to the library file's current size, so any append that grows the file
        // fails.
        tight.rlim_cur = rlim_t(Stores::lookup(u"library"_s).fileSize());
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &tight), 0);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"imported book not saved: .*library"_s));
    }
    if (trouble == ImportTrouble::fileGone)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"cannot read .*hund.TXT"_s));

    // The methods are called by name through the meta-object system, as QML would call them.
    // beginImport must come first: it sets importing and disables the add button before a file is
    // handed over.
    QMetaObject::invokeMethod(model, "beginImport");
    QVERIFY(model->property("importing").toBool());
    QVERIFY(!item(u"addBookButton"_s)->isEnabled());
    QMetaObject::invokeMethod(model, "importFile", Q_ARG(QUrl, QUrl::fromLocalFile(book.fileName())));
    // A file that cannot be read, or holds nothing, ends the import before it could show progress;
    // only a file that was read goes to the server.
    const bool read = trouble != ImportTrouble::emptyFile && trouble != ImportTrouble::fileGone;
    if (read) {
        QTRY_VERIFY(item(u"importProgress"_s)->isVisible());
        QCOMPARE(item(u"importProgressText"_s)->property("text").toString(), u"Adding \u201Chund.TXT\u201D\u2026"_s);
    }
    QTRY_VERIFY(!model->property("importing").toBool());
    QVERIFY(!item(u"importProgress"_s)->isVisible());
    // Lifts the size limit before anything else is written, such as the screenshot.
    loosen();
    QVERIFY(item(u"addBookButton"_s)->isEnabled());
    // The server sees the upload only when the file was read and the address accepts connections.
    // fullDisk reaches it, because saving happens after the reply.
    const bool reached = read && trouble != ImportTrouble::noServer;
    QCOMPARE(server.lastRequestLine.startsWith("POST /api/documents/upload"), reached);
    if (reached)
        QCOMPARE(QJsonDocument::fromJson(server.lastRequestBody)[u"mimeType"_s].toString(), u"text/plain"_s);

    if (shownError.isEmpty()) {
        // The imported book is expected at row 0, ahead of b1, with its title from the reply's
        // metadata.
        QCOMPARE(shelf()->rowCount(), 2);
        QCOMPARE(shelf()->index(0, 0).data(shelf()->roleNames().key("title")).toString(), u"Der Hund"_s);
        QVERIFY(!item(u"importErrorBanner"_s)->isVisible());
    } else {
        QCOMPARE(shelf()->rowCount(), 1);
        // Only b1 and the seeded list are in the store, so a failed import leaves nothing behind.
        QCOMPARE(Stores::lookup(u"library"_s).values().size(), 2); // the book before and the seeded list
        QTRY_VERIFY(item(u"importErrorBanner"_s)->isVisible());
        QCOMPARE(item(u"importErrorText"_s)->property("text").toString(), shownError);
        if (trouble == ImportTrouble::none)
            saveScreenshot(u"library-import-error.png"_s);
        // The banner stays until it is dismissed.
        click(item(u"importErrorOk"_s));
        QTRY_VERIFY(!item(u"importErrorBanner"_s)->isVisible());
    }
}

// The saved size is written into the settings store before start-up; prepareLibrary then closes
// every store, including settings.
void LibraryScreenTest::windowFitsTheScreenAndKeepsItsSize()
{
    // A size larger than the screen, as the default becomes under a scale factor of two.
    QVERIFY(m_data->open(u"settings"_s));
    QVERIFY(m_data->put(u"settings"_s, u"windowWidth"_s, 5000.0));
    QVERIFY(m_data->put(u"settings"_s, u"windowHeight"_s, 3000.0));
    prepareLibrary({});
    startApp();
    const QRect available = m_app->window()->screen()->availableGeometry();
    QVERIFY2(m_app->window()->width() <= available.width() && m_app->window()->height() <= available.height(),
             qPrintable(u"%1x%2 on %3x%4"_s.arg(m_app->window()->width()).arg(m_app->window()->height())
                            .arg(available.width()).arg(available.height())));

    // Polling for the size lets the window system apply the resize before the window is closed and
    // the stores are released.
    m_app->window()->resize(900, 640);
    QTRY_COMPARE(m_app->window()->size(), QSize(900, 640));
    m_app->window()->close();
    m_app.reset();
    // The stores are closed so the second startApp can open them again and read the saved size.
    Stores::closeAll();
    startApp();
    QCOMPARE(m_app->window()->size(), QSize(900, 640));
}

void LibraryScreenTest::startFailureEndsTheProgramWithItsReason_data()
{
    // When true, this process holds all four stores open, so the child finds them taken.
    QTest::addColumn<bool>("storesHeld"); // by this process, as a running Tavro holds them
    QTest::addColumn<QByteArray>("vocabFile"); // empty: left as it is
    QTest::addColumn<QByteArray>("reason");

    QTest::addRow("a second instance") << true << QByteArray() << QByteArray("Tavro is already running.");
    // A frame whose checksum holds but whose value has a tag no version wrote: not damage that
    // cutting the file could mend, so the program stops rather than lose the words after it.
    QTest::addRow("saved words that cannot be read")
        << false << rawFrame(textKey("k") + "\x0E") + frame(u"w1"_s, u"Wort"_s)
        << QByteArray("Tavro could not start: The store \"vocab\" cannot be read");
}

// Runs the real executable against the same sandbox and expects it to fail on its own. It must
// exit normally with a non-zero code and name its reason on standard error.
void LibraryScreenTest::startFailureEndsTheProgramWithItsReason()
{
    QFETCH(bool, storesHeld);
    QFETCH(QByteArray, vocabFile);
    QFETCH(QByteArray, reason);
    if (storesHeld) {
        for (const char *name : {"library", "vocab", "progress", "settings"})
            QVERIFY(m_data->open(QString::fromLatin1(name)));
    }
    if (!vocabFile.isEmpty())
        writeFile(QDir(m_data->path()).filePath(u"vocab.tavrolog"_s), vocabFile);

    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"TAVRO_DATA_DIR"_s, m_data->path());
    // Keeps the failure window open for only 800 ms, so the child ends well within the 30 second
    // wait.
    env.insert(u"TAVRO_FAILURE_WINDOW_CLOSE_MS"_s, u"800"_s);
    env.insert(u"QT_QUICK_BACKEND"_s, u"software"_s); // no GL stack in the child: nothing to leak-check there
    second.setProcessEnvironment(env);
    second.start(QStringLiteral(TAVRO_EXECUTABLE), {});
    QVERIFY(second.waitForFinished(30000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QVERIFY(second.exitCode() != 0);
    const QByteArray said = second.readAllStandardError();
    QVERIFY2(said.contains(reason), said.constData());
    // The unreadable vocab file must be left byte for byte as written, not cut or rewritten.
    if (!vocabFile.isEmpty())
        QCOMPARE(readFile(QDir(m_data->path()).filePath(u"vocab.tavrolog"_s)), vocabFile); // kept for recovery
}

// The moc output is included because the Q_OBJECT test class is declared in this .cpp file.
TAVRO_GUI_TEST_MAIN(LibraryScreenTest)
#include "library_screen_test.moc"
