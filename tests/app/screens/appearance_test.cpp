#include "screens/reader_screen/reader_view_model.h"
#include "tests/app/screens/gui_test_main.h"
#include "tests/app/screens/gui_test_support.h"

#include <QFontMetricsF>
#include <QQmlApplicationEngine>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

using namespace tavro;
using namespace tavro::test;
using namespace Qt::StringLiterals;

Q_IMPORT_QML_PLUGIN(TavroThemePlugin)
Q_IMPORT_QML_PLUGIN(TavroSheetsPlugin)
Q_IMPORT_QML_PLUGIN(TavroScreensPlugin)

// How the screens are laid out at a common and a very wide window, in both themes: the shelf's
// rows in the middle, the reading column at most 75 characters and centred, no line under the
// control bar, the reader's title level with its back arrow. Screenshots of each go to the
// artefacts.
class AppearanceTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void screensAtWidth_data();
    void screensAtWidth();

private:
    QQuickItem *item(const QString &name) const { return itemIn(*m_app, name); }
    static QRectF sceneRect(const QQuickItem *item)
    {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    }
    void shot(const QString &name);
    void checkShelf();
    void checkReader();

    std::unique_ptr<QTemporaryDir> m_data;
    std::unique_ptr<TestHttpServer> m_server;
    std::unique_ptr<TavroApplication> m_app;
    QString m_suffix;
};

void AppearanceTest::initTestCase()
{
    TavroApplication::prepareInterface();
    m_data = std::make_unique<QTemporaryDir>();
    startSilentBackend(m_server);
    startProgram(m_app, m_data->path());
    // Shortcuts work in the window that has the keyboard.
    m_app->window()->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_app->window()));
}

void AppearanceTest::cleanupTestCase()
{
    m_app.reset();
    Stores::closeAll();
}

void AppearanceTest::init()
{
    QTRY_VERIFY(!item(u"pageStack"_s)->property("busy").toBool());
}

void AppearanceTest::shot(const QString &name)
{
    saveScreenshot(*m_app, name + m_suffix + u".png"_s);
}

void AppearanceTest::screensAtWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("dark");
    for (const int width : {1400, 2560}) {
        QTest::addRow("%d px, light", width) << width << false;
        QTest::addRow("%d px, dark", width) << width << true;
    }
}

void AppearanceTest::screensAtWidth()
{
    QFETCH(int, width);
    QFETCH(bool, dark);
    m_suffix = u"-%1-%2"_s.arg(dark ? u"dark"_s : u"light"_s).arg(width);
    m_app->displaySettings()->setThemeMode(dark ? DisplaySettingsService::ThemeMode::Dark
                                                : DisplaySettingsService::ThemeMode::Light);
    m_app->window()->resize(width, 900);
    QTRY_COMPARE(m_app->window()->width(), width);

    item(u"libraryScreen"_s)->setProperty("selectedTab", 0);
    QTRY_VERIFY(item(u"bookGrid"_s) && item(u"bookGrid"_s)->property("count").toInt() > 0);
    checkShelf();
    shot(u"library"_s);

    item(u"libraryScreen"_s)->setProperty("selectedTab", 2);
    QTRY_VERIFY(item(u"settingsScreen"_s));
    shot(u"settings"_s);
    item(u"libraryScreen"_s)->setProperty("selectedTab", 0);
    QTRY_VERIFY(item(u"bookCard_sample_contes_francais"_s));

    clickItem(item(u"bookCard_sample_contes_francais"_s));
    QTRY_VERIFY(item(u"readerScreen"_s) && item(u"readerScreen"_s)->isVisible());
    QTRY_VERIFY(!item(u"pageStack"_s)->property("busy").toBool());
    checkReader();
    shot(u"reader-french"_s);

    QTest::keyClick(m_app->window(), Qt::Key_L, Qt::ControlModifier);
    QObject *dialog = m_app->window()->findChild<QObject *>(u"languageDialog"_s);
    QTRY_VERIFY(dialog && dialog->property("opened").toBool());
    shot(u"language-dialog-dim"_s);
    QTest::keyClick(m_app->window(), Qt::Key_Escape);
    QTRY_VERIFY(!dialog->property("visible").toBool());
    QTest::keyClick(m_app->window(), Qt::Key_Escape);
    QTRY_COMPARE(item(u"pageStack"_s)->property("depth").toInt(), 1);
}

// The first row of cards stands in the middle: as much room left of it as right of it.
void AppearanceTest::checkShelf()
{
    QQuickItem *grid = item(u"bookGrid"_s);
    QTRY_VERIFY(findItem(grid, u"bookCard_sample_marchen_erzahlungen"_s));
    // The gaps left and right of the first row, once the grid has laid out every card of it.
    const auto gaps = [&] {
        QList<QRectF> row;
        for (QQuickItem *card : grid->property("contentItem").value<QQuickItem *>()->childItems()) {
            if (card->objectName().startsWith(u"bookCard_"_s) && card->isVisible() && card->y() < 1)
                row.append(sceneRect(card));
        }
        if (row.isEmpty())
            return QPointF(-1, 1e6);
        std::sort(row.begin(), row.end(), [](const QRectF &a, const QRectF &b) { return a.left() < b.left(); });
        const QRectF view = sceneRect(grid);
        return QPointF(row.first().left() - view.left(), view.right() - row.last().right());
    };
    QTRY_VERIFY2(std::abs(gaps().x() - gaps().y()) <= 1,
                 qPrintable(u"left %1, right %2"_s.arg(gaps().x()).arg(gaps().y())));
}

void AppearanceTest::checkReader()
{
    // The title level with the back arrow.
    const QRectF title = sceneRect(item(u"readerTitle"_s));
    const QRectF back = sceneRect(item(u"backButton"_s));
    QVERIFY2(std::abs(title.center().y() - back.center().y()) <= 1,
             qPrintable(u"title at %1, arrow at %2"_s.arg(title.center().y()).arg(back.center().y())));

    // The column: at most 75 average characters of the reading font, in the middle of its page.
    QQuickItem *list = nullptr;
    QTRY_VERIFY((list = item(u"sentenceList_0"_s)) && list->isVisible());
    const ReadingStyle style = m_app->displaySettings()->bodyStyle();
    QFont font(ThemeController::create(&m_app->engine(), &m_app->engine())->fontFamily(style.family));
    font.setPixelSize(int(style.size));
    const qreal limit = 75 * QFontMetricsF(font).averageCharWidth();
    QQuickItem *sentence = nullptr;
    QTRY_VERIFY(sentence = item(u"sentence_0"_s));
    const QRectF column = sceneRect(sentence);
    const QRectF page = sceneRect(list);
    QVERIFY2(column.width() <= limit + 2, qPrintable(u"column %1 px, limit %2 px"_s.arg(column.width()).arg(limit)));
    QVERIFY2(std::abs((column.left() - page.left()) - (page.right() - column.right())) <= 1,
             qPrintable(u"column %1 to %2 on a page %3 to %4"_s.arg(column.left()).arg(column.right())
                            .arg(page.left()).arg(page.right())));

    // No line hides under the control bar while it shows.
    QQuickItem *bar = item(u"playbackBar"_s);
    QTRY_VERIFY(bar->property("opacity").toReal() == 1.0);
    QVERIFY2(sceneRect(list).bottom() <= sceneRect(bar).top() + 1,
             qPrintable(u"text ends at %1, bar starts at %2"_s.arg(sceneRect(list).bottom()).arg(sceneRect(bar).top())));
}

TAVRO_GUI_TEST_MAIN(AppearanceTest)
#include "appearance_test.moc"
