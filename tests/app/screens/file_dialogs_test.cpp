#include "screens/common/file_dialog_support.h"
#include "tests/app/screens/gui_test_main.h"
#include "tests/app/screens/gui_test_support.h"
#include "tests/support/test_http_server.h"

#include <QAbstractItemModel>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

using namespace tavro;
using namespace tavro::test;
using namespace Qt::StringLiterals;

Q_IMPORT_QML_PLUGIN(TavroThemePlugin)
Q_IMPORT_QML_PLUGIN(TavroSheetsPlugin)
Q_IMPORT_QML_PLUGIN(TavroScreensPlugin)

class FileDialogsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void importChoosesAFileInTheDialog();
    void cancellingTheImportDialogImportsNothing();
    void aMissingDialogModuleIsReportedNotFatal();

private:
    QQuickItem *item(const QString &name) const { return itemIn(*m_app, name); }
    void openImportDialog();

    std::unique_ptr<QTemporaryDir> m_data;
    std::unique_ptr<QTemporaryDir> m_books;
    std::unique_ptr<TestHttpServer> m_server;
    std::unique_ptr<TavroApplication> m_app;
};

void FileDialogsTest::initTestCase()
{
    TavroApplication::prepareInterface();
}

void FileDialogsTest::init()
{
    m_data = std::make_unique<QTemporaryDir>();
    m_books = std::make_unique<QTemporaryDir>();
    QFile book(QDir(m_books->path()).filePath(u"hund.txt"_s));
    QVERIFY(book.open(QIODevice::WriteOnly));
    book.write("Ein Hund.");
    book.close();

    m_server = std::make_unique<TestHttpServer>();
    QVERIFY(m_server->start());
    m_server->setDefaultResponse(jsonResponse(
        200, R"({"documentId":"doc-1","fileName":"hund.txt","fileType":"txt","pages":1,)"
             R"("uploadedAt":"2030-01-01T00:00:00.000","text":"Ein Hund.","pageTexts":["Ein Hund."],)"
             R"("metadata":{"title":"Der Hund"}})"));
    qputenv("TAVRO_BACKEND_URL", m_server->url().toString().toUtf8());
    startProgram(m_app, m_data->path());
}

void FileDialogsTest::cleanup()
{
    m_app.reset();
    Stores::closeAll();
    m_server.reset();
    m_books.reset();
    m_data.reset();
}

void FileDialogsTest::openImportDialog()
{
    item(u"importChooser"_s)->setProperty("folder", QUrl::fromLocalFile(m_books->path()));
    clickItem(item(u"addBookButton"_s));
    QTRY_VERIFY(item(u"fileDialogListView"_s) && item(u"fileDialogListView"_s)->isVisible());
}

void FileDialogsTest::importChoosesAFileInTheDialog()
{
    openImportDialog();
    QTRY_VERIFY(item(u"fileDialogDelegate0"_s));
    QCOMPARE(item(u"fileDialogDelegate0"_s)->property("fileName").toString(), u"hund.txt"_s);
    clickItem(item(u"fileDialogDelegate0"_s));
    clickItem(findButton(m_app->window()->contentItem(), {u"Open"_s}));

    const auto uploads = [this] {
        return std::count_if(m_server->requests().begin(), m_server->requests().end(),
                             [](const RecordedRequest &r) { return r.path == "/api/documents/upload"; });
    };
    QTRY_COMPARE(uploads(), 1);
    auto *shelf = m_app->window()->findChild<QAbstractItemModel *>(u"bookshelfModel"_s);
    QTRY_VERIFY(!shelf->property("importing").toBool());
    bool found = false;
    for (int row = 0; row < shelf->rowCount(); ++row)
        found = found || shelf->index(row, 0).data(shelf->roleNames().key("title")).toString() == u"Der Hund"_s;
    QVERIFY(found);
}

void FileDialogsTest::cancellingTheImportDialogImportsNothing()
{
    openImportDialog();
    auto *shelf = m_app->window()->findChild<QAbstractItemModel *>(u"bookshelfModel"_s);
    QVERIFY(shelf->property("importing").toBool());
    QTest::keyClick(m_app->window(), Qt::Key_Escape);
    QTRY_VERIFY(!shelf->property("importing").toBool());
    QVERIFY(item(u"addBookButton"_s)->isEnabled());
    for (const RecordedRequest &request : m_server->requests())
        QVERIFY(request.path != "/api/documents/upload");
}

void FileDialogsTest::aMissingDialogModuleIsReportedNotFatal()
{
    QCOMPARE(FileDialogSupport::problemWith(m_app->engine(), FileDialogSupport::requiredModules()), QString());
    QCOMPARE(FileDialogSupport::problemWith(m_app->engine(), {u"QtQuick.Dialogs"_s, u"Tavro.NoSuchDialogs"_s}),
             u"Files cannot be chosen: the Qt module Tavro.NoSuchDialogs is not installed."_s);
}

TAVRO_GUI_TEST_MAIN(FileDialogsTest)
#include "file_dialogs_test.moc"
