/*
 * Tests prefersSoftware, the choice between software rendering and Qt's default, through a table
 * of display facts. Each row fills DisplayFacts and gives the expected answer. The facts are
 * whether the user named a renderer, whether software rendering is forced, the platform name, the
 * X server's extensions and whether a render device exists. The rows set a precedence. A user's
 * choice gives false even when software is forced. Forcing gives true even with DRI3. On xcb, only
 * the listed extensions keep OpenGL, whatever the device. On both Wayland names the render device
 * decides. The offscreen platform keeps Qt's choice.
 */
#include "shell/renderer_choice.h"

#include <QTest>

using namespace Qt::StringLiterals;
using tavro::renderer_choice::DisplayFacts;

class RendererChoiceTest : public QObject {
    Q_OBJECT
private slots:
    void softwareOnlyWhereOpenGlWouldBeASoftwareRasteriser_data();
    void softwareOnlyWhereOpenGlWouldBeASoftwareRasteriser();
};

void RendererChoiceTest::softwareOnlyWhereOpenGlWouldBeASoftwareRasteriser_data()
{
    QTest::addColumn<bool>("userChose");
    QTest::addColumn<bool>("forcedToSoftware");
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QStringList>("extensions");
    QTest::addColumn<bool>("renderDevice");
    QTest::addColumn<bool>("software");

    // An empty extension list, used for servers that report no matching extension.
    const QStringList none;
    // X: only a server that renders through a device (Mesa's DRI, NVIDIA's own GLX) keeps OpenGL.
    QTest::newRow("X server without direct rendering (Xvfb, remote X)") << false << false << u"xcb"_s << none << false << true;
    // On X a render device alone is not enough; without one of the listed extensions the answer is
    // still software.
    QTest::newRow("same, though the machine has a device") << false << false << u"xcb"_s << none << true << true;
    QTest::newRow("X with DRI3") << false << false << u"xcb"_s << QStringList{u"DRI3"_s} << true << false;
    QTest::newRow("X with only DRI2") << false << false << u"xcb"_s << QStringList{u"DRI2"_s} << true << false;
    QTest::newRow("X with NVIDIA's GLX") << false << false << u"xcb"_s << QStringList{u"NV-GLX"_s} << true << false;
    // Wayland: the compositor's device is what a client renders with.
    QTest::newRow("Wayland with a render node") << false << false << u"wayland"_s << none << true << false;
    QTest::newRow("Wayland without one") << false << false << u"wayland"_s << none << false << true;
    // The wayland-egl platform name is treated the same as plain wayland.
    QTest::newRow("Wayland, EGL platform variant") << false << false << u"wayland-egl"_s << none << false << true;
    // What the user says wins, either way.
    QTest::newRow("Mesa told to render on the processor") << false << true << u"xcb"_s << QStringList{u"DRI3"_s} << true << true;
    QTest::newRow("user named a renderer") << true << false << u"xcb"_s << none << false << false;
    // Naming a renderer overrides forcing, so the result is false even here.
    QTest::newRow("user named one and Mesa is forced") << true << true << u"xcb"_s << none << false << false;
    // Platforms without a display of their own keep Qt's choice.
    QTest::newRow("offscreen") << false << false << u"offscreen"_s << none << false << false;
}

void RendererChoiceTest::softwareOnlyWhereOpenGlWouldBeASoftwareRasteriser()
{
    QFETCH(bool, userChose);
    QFETCH(bool, forcedToSoftware);
    QFETCH(QString, platform);
    QFETCH(QStringList, extensions);
    QFETCH(bool, renderDevice);
    QFETCH(bool, software);

    // The braces fill the fields in declaration order, so the columns must keep the struct's
    // order.
    const DisplayFacts facts{userChose, forcedToSoftware, platform, extensions, renderDevice};
    QCOMPARE(tavro::renderer_choice::prefersSoftware(facts), software);
}

QTEST_APPLESS_MAIN(RendererChoiceTest)
#include "renderer_choice_test.moc"
