#pragma once

#include <QFile>
#include <QGuiApplication>
#include <QTest>

#include <dlfcn.h>

/// Interface tests draw on the Xvfb server the test fixture started (TAVRO_XVFB_STATE names its
/// state folder); the software path of the offscreen platform would lose the style's effects.
inline void useTestDisplay()
{
    QFile display(qEnvironmentVariable("TAVRO_XVFB_STATE") + QStringLiteral("/display"));
    if (display.open(QIODevice::ReadOnly)) {
        qputenv("DISPLAY", display.readAll().trimmed());
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    // Mesa unloads its driver when the last GL context goes; the leak checker then cannot name
    // the driver's own leftovers and so cannot suppress them (lsan.supp). Keep it loaded.
    // The driver's path comes from pkg-config at configure time (see CMakeLists.txt).
    dlopen(TAVRO_SOFTWARE_GL_DRIVER, RTLD_NOW | RTLD_NODELETE | RTLD_LOCAL);
}

#define TAVRO_GUI_TEST_MAIN(TestObject)                                                                 \
    int main(int argc, char **argv)                                                                    \
    {                                                                                                  \
        useTestDisplay();                                                                              \
        QGuiApplication app(argc, argv);                                                               \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                       \
        TestObject tc;                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                          \
    }
