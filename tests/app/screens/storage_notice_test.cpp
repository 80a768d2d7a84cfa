/*
 * Writes a vocabulary store file with one damaged frame before the program starts, then checks how
 * the window reports the damage. The file is built frame by frame with the store's own codec, and
 * one bit in the third frame is flipped. At start-up, the program must log a warning, set exactly
 * one damaged copy beside the file, and show a notice naming the copy and the number of words
 * kept. After Escape closes the notice, AppContext holds no notice any more.
 */
#include "models/vocab_entry.h"
#include "screens/common/app_context.h"
#include "store/store_codec.h"
#include "tests/app/screens/gui_test_main.h"
#include "tests/app/screens/gui_test_support.h"
#include "tests/support/test_http_server.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

using namespace tavro;
using namespace tavro::test;
using namespace Qt::StringLiterals;

Q_IMPORT_QML_PLUGIN(TavroThemePlugin)
Q_IMPORT_QML_PLUGIN(TavroSheetsPlugin)
Q_IMPORT_QML_PLUGIN(TavroScreensPlugin)

class StorageNoticeTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void damagedStoreIsNamedInTheWindowOnce();

private:
    std::unique_ptr<QTemporaryDir> m_data;
    std::unique_ptr<TestHttpServer> m_server;
    std::unique_ptr<TavroApplication> m_app;
};

void StorageNoticeTest::initTestCase()
{
    TavroApplication::prepareInterface();
    m_data = std::make_unique<QTemporaryDir>();
    // The backend starts here, but the program starts only inside the test, once the damaged file
    // is in place.
    startSilentBackend(m_server);
}

void StorageNoticeTest::cleanupTestCase()
{
    m_app.reset();
    Stores::closeAll();
}

// Four saved words, one byte of the third changed: two are kept, the file is kept aside.
void StorageNoticeTest::damagedStoreIsNamedInTheWindowOnce()
{
    QByteArray file;
    qsizetype thirdStart = 0;
    // Apart from the flipped bit, every frame is written as the store itself writes it.
    for (int i = 1; i <= 4; ++i) {
        VocabEntry entry;
        entry.id = u"w%1"_s.arg(i);
        entry.word = u"Wort %1"_s.arg(i);
        entry.meaning = u"word %1"_s.arg(i);
        entry.createdAt = u"2025-01-0%1T10:00:00.000"_s.arg(i);
        // The offset where the third frame begins, which is the one changed below.
        if (i == 3)
            thirdStart = file.size();
        const Value value(entry.toMap());
        codec::appendFrame(file, StoreKey(entry.id), &value);
    }
    // XOR with 0x20 flips one bit of a byte inside the third frame.
    file[thirdStart + 9] = char(file[thirdStart + 9] ^ 0x20);
    QFile vocab(QDir(m_data->path()).filePath(u"vocab.tavrolog"_s));
    QVERIFY(vocab.open(QIODevice::WriteOnly) && vocab.write(file) == file.size());
    vocab.close();

    // Registered before startProgram, because the warning is logged while the store loads.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"store \"vocab\" is damaged"_s));
    startProgram(m_app, m_data->path());
    // Exactly one copy, named after the store file with a suffix.
    const QStringList copies = QDir(m_data->path()).entryList({u"vocab.tavrolog.damaged-*"_s}, QDir::Files);
    QCOMPARE(copies.size(), 1);
    // The notice gives the path with the platform's separators.
    const QString copy = QDir::toNativeSeparators(QDir(m_data->path()).filePath(copies.first()));

    QQuickItem *notice = itemIn(*m_app, u"storageNoticeText"_s);
    QVERIFY(notice);
    QTRY_VERIFY(notice->isVisible());
    // Two of the four words are kept, with the third damaged.
    QCOMPARE(accessibleName(notice),
             u"Your saved words were damaged. 2 were kept; a copy of the damaged file is in %1."_s.arg(copy));
    // The picture once the dialog has finished coming in, not halfway through its transition.
    QObject *dialog = m_app->window()->findChild<QObject *>(u"storageNotice"_s);
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->property("opened").toBool());
    saveScreenshot(*m_app, u"storage_notice.png"_s);

    // Closed from the keyboard, and not shown again.
    QTest::keyClick(m_app->window(), Qt::Key_Escape);
    QTRY_VERIFY(!notice->isVisible());
    // The notice is cleared in AppContext, so it is not shown again.
    QCOMPARE(AppContext::instance()->storageNotice(), QString());
}

TAVRO_GUI_TEST_MAIN(StorageNoticeTest)
#include "storage_notice_test.moc"
