/*
 * Drives the program's add-book flow through the real file dialog. Each case gets a fresh data
 * folder, a folder holding two small books, a scripted HTTP backend and a newly started program.
 * The case points the import chooser at the books folder, then clicks a file and Open, or presses
 * Escape. It then checks three things: the upload the backend recorded, the shelf model's rows and
 * roles, and the entries the library service has stored. The last case asks FileDialogSupport
 * directly, with no clicking, how it reports a dialog module that cannot be found.
 */
#include "screens/common/file_dialog_support.h"
#include "services/library/library_service.h"
#include "tests/app/screens/gui_test_main.h"
#include "tests/app/screens/gui_test_support.h"
#include "tests/support/test_http_server.h"

#include <QAbstractItemModel>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

using namespace tavro;
using namespace tavro::test;
using namespace Qt::StringLiterals;

// Brings the statically linked QML modules into this test binary, so that the program's engine can
// resolve the theme, sheets and screens imports.
Q_IMPORT_QML_PLUGIN(TavroThemePlugin)
Q_IMPORT_QML_PLUGIN(TavroSheetsPlugin)
Q_IMPORT_QML_PLUGIN(TavroScreensPlugin)

class FileDialogsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void importChoosesAFileInTheDialog_data();
    void importChoosesAFileInTheDialog();
    void cancellingTheImportDialogImportsNothing();
    void aMissingDialogModuleIsReportedNotFatal();

private:
    // Tries findChild first and then searches the visual tree, so that view delegates and open
    // dialogs are found as well.
    QQuickItem *item(const QString &name) const { return itemIn(*m_app, name); }
    void openImportDialog();

    // Per-case folders, server and program. They are created in init and torn down in cleanup in
    // the reverse of the order they depend on each other.
    std::unique_ptr<QTemporaryDir> m_data;
    std::unique_ptr<QTemporaryDir> m_books;
    std::unique_ptr<TestHttpServer> m_server;
    std::unique_ptr<TavroApplication> m_app;
};

void FileDialogsTest::initTestCase()
{
    // Runs once for the whole run, before init starts the first program.
    TavroApplication::prepareInterface();
}

void FileDialogsTest::init()
{
    // Both folders are new for each case, so no book or stored entry carries over from the case
    // before.
    m_data = std::make_unique<QTemporaryDir>();
    m_books = std::make_unique<QTemporaryDir>();
    // Only the name shows the dialog's filter at work: the server here is scripted.
    for (const auto &[name, bytes] : {std::pair(u"hund.txt"_s, QByteArray("Ein Hund.")),
                                      std::pair(u"sandmann.epub"_s, QByteArray("PK\x03\x04 ein Buch"))}) {
        QFile book(QDir(m_books->path()).filePath(name));
        // A failed check in init fails the case before the program is started.
        QVERIFY(book.open(QIODevice::WriteOnly));
        book.write(bytes);
    }

    m_server = std::make_unique<TestHttpServer>();
    // The server's URL is only known once it has started, and the variable has to be set before
    // startProgram, which reads it.
    QVERIFY(m_server->start());
    // A reply for any request, in case the program calls the backend at start-up;
    // importChoosesAFileInTheDialog replaces it with its own row's reply.
    m_server->setDefaultResponse(jsonResponse(
        200, R"({"documentId":"doc-1","fileName":"hund.txt","fileType":"txt","pages":1,)"
             R"("uploadedAt":"2030-01-01T00:00:00.000","text":"Ein Hund.","pageTexts":["Ein Hund."],)"
             R"("metadata":{"title":"Der Hund"}})"));
    qputenv("TAVRO_BACKEND_URL", m_server->url().toString().toUtf8());
    startProgram(m_app, m_data->path());
}

void FileDialogsTest::cleanup()
{
    // The program goes first, so that it has let go of the stores, the server and the folders
    // before they are closed or deleted.
    m_app.reset();
    Stores::closeAll();
    m_server.reset();
    m_books.reset();
    m_data.reset();
}

void FileDialogsTest::openImportDialog()
{
    // Points the chooser at the books folder, so the dialog lists exactly the two files written in
    // init.
    item(u"importChooser"_s)->setProperty("folder", QUrl::fromLocalFile(m_books->path()));
    clickItem(item(u"addBookButton"_s));
    // The list view may not exist until the dialog has been built, so both its presence and its
    // visibility are polled.
    QTRY_VERIFY(item(u"fileDialogListView"_s) && item(u"fileDialogListView"_s)->isVisible());
}

namespace {

// A 20 by 30 PNG, base64-encoded. It is spliced into the EPUB reply as coverImageBase64 so that
// the shelf row gets a cover.
QByteArray smallPngBase64()
{
    QImage image(20, 30, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    image.save(&png, "PNG");
    return png.data().toBase64();
}

} // namespace

void FileDialogsTest::importChoosesAFileInTheDialog_data()
{
    // fileName is the file clicked in the dialog. reply is the backend's answer to the upload.
    // mimeType is what the upload body must carry. title finds the shelf row. hasCover is the
    // value that row's hasCoverImage role must have.
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("mimeType");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("hasCover");

    QTest::addRow("plain text") << u"hund.txt"_s
        << QByteArray(R"({"documentId":"doc-1","fileName":"hund.txt","fileType":"txt","pages":1,)"
                      R"("uploadedAt":"2030-01-01T00:00:00.000","text":"Ein Hund.","pageTexts":["Ein Hund."],)"
                      R"("metadata":{"title":"Der Hund"}})")
        << u"text/plain"_s << u"Der Hund"_s << false;
    // The reply is pieced together as bytes: the JSON up to the opening quote of coverImageBase64,
    // then the encoded picture, then the closing quote and brace.
    QTest::addRow("EPUB with its cover") << u"sandmann.epub"_s
        << QByteArray(R"({"documentId":"doc-2","fileName":"sandmann.epub","fileType":"epub","pages":1,)"
                      R"("uploadedAt":"2030-01-01T00:00:00.000","text":"Nathanael.","pageTexts":["Nathanael."],)"
                      R"("metadata":{"title":"Der Sandmann","author":"E. T. A. Hoffmann"},"coverImageBase64":")")
               + smallPngBase64() + "\"}"
        << u"application/epub+zip"_s << u"Der Sandmann"_s << true;
}

void FileDialogsTest::importChoosesAFileInTheDialog()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, reply);
    QFETCH(QString, mimeType);
    QFETCH(QString, title);
    QFETCH(bool, hasCover);

    // Set before the dialog opens, so the single upload gets this row's reply.
    m_server->setDefaultResponse(jsonResponse(200, reply));
    openImportDialog();
    QTRY_VERIFY(item(u"fileDialogDelegate1"_s)); // both books pass the dialog's filter
    QQuickItem *choice = nullptr;
    // The two delegates are matched by their fileName property rather than their position, because
    // the dialog's sort order is not assumed.
    for (int i = 0; i < 2; ++i)
        if (item(u"fileDialogDelegate%1"_s.arg(i))->property("fileName").toString() == fileName)
            choice = item(u"fileDialogDelegate%1"_s.arg(i));
    QVERIFY(choice);
    clickItem(choice);
    // Qt's own dialog buttons have no objectName, so the Open button is found by its text.
    clickItem(findButton(m_app->window()->contentItem(), {u"Open"_s}));

    // Re-reads the recorded requests on each call, so every poll of the QTRY below sees uploads
    // that arrived in the meantime.
    const auto uploads = [this] {
        QList<RecordedRequest> found;
        for (const RecordedRequest &r : m_server->requests())
            if (r.path == "/api/documents/upload")
                found.append(r);
        return found;
    };
    QTRY_COMPARE(uploads().size(), 1);
    // The MIME type comes from the chosen file: sandmann.epub has to be sent as
    // application/epub+zip.
    QCOMPARE(QJsonDocument::fromJson(uploads().front().body)[u"mimeType"_s].toString(), mimeType);
    auto *shelf = m_app->window()->findChild<QAbstractItemModel *>(u"bookshelfModel"_s);
    // Rows are read only after the import has finished, so the new book is already in the model.
    QTRY_VERIFY(!shelf->property("importing").toBool());
    int row = 0;
    // roleNames().key turns the role's name into its number. The scan stops at the first row whose
    // title matches, or at rowCount if none does.
    while (row < shelf->rowCount() && shelf->index(row, 0).data(shelf->roleNames().key("title")).toString() != title)
        ++row;
    QVERIFY(row < shelf->rowCount());
    QCOMPARE(shelf->index(row, 0).data(shelf->roleNames().key("hasCoverImage")).toBool(), hasCover);
    // A separate LibraryService reads what was stored. For sandmann.epub, section(u'.', -1) gives
    // "epub", which must equal the stored fileType.
    const QList<LibraryEntry> entries = LibraryService().getAll();
    const auto entry = std::find_if(entries.begin(), entries.end(), [&](const LibraryEntry &e) { return e.title == title; });
    QVERIFY(entry != entries.end());
    QCOMPARE(entry->fileType, fileName.section(u'.', -1));
}

void FileDialogsTest::cancellingTheImportDialogImportsNothing()
{
    openImportDialog();
    auto *shelf = m_app->window()->findChild<QAbstractItemModel *>(u"bookshelfModel"_s);
    // The shelf reports that it is importing as long as the dialog is open.
    QVERIFY(shelf->property("importing").toBool());
    QTest::keyClick(m_app->window(), Qt::Key_Escape);
    QTRY_VERIFY(!shelf->property("importing").toBool());
    // After the cancel the add button is usable again, and no upload is among the requests
    // recorded.
    QVERIFY(item(u"addBookButton"_s)->isEnabled());
    for (const RecordedRequest &request : m_server->requests())
        QVERIFY(request.path != "/api/documents/upload");
}

void FileDialogsTest::aMissingDialogModuleIsReportedNotFatal()
{
    // With every module the program needs present, the report is an empty string.
    QCOMPARE(FileDialogSupport::problemWith(m_app->engine(), FileDialogSupport::requiredModules()), QString());
    // A list that names a module which cannot be found gives a message naming that module, and the
    // call does not fail.
    QCOMPARE(FileDialogSupport::problemWith(m_app->engine(), {u"QtQuick.Dialogs"_s, u"Tavro.NoSuchDialogs"_s}),
             u"Files cannot be chosen: the Qt module Tavro.NoSuchDialogs is not installed."_s);
}

// Expands to a main that selects the test display before QGuiApplication is created and forces 96
// DPI.
TAVRO_GUI_TEST_MAIN(FileDialogsTest)
#include "file_dialogs_test.moc"
