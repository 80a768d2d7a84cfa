// The yardstick of the start-up benchmark: the smallest Qt Quick program with the style Tavro
// uses, a Material window with one label. Prints "frame" once its first frame is on screen.

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>

#include <cstdio>
#include <unistd.h>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQmlApplicationEngine engine;
    engine.loadData(R"(
        import QtQuick
        import QtQuick.Controls
        ApplicationWindow {
            width: 1120; height: 780; visible: true
            Label { anchors.centerIn: parent; text: "Tavro" }
        }
    )");
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    if (!window)
        return 1;
    QObject::connect(window, &QQuickWindow::frameSwapped, &app, [] {
        std::fputs("frame\n", stdout);
        std::fflush(stdout);
        ::_exit(0); // the time of tearing down is not what is measured
    }, Qt::QueuedConnection);
    return app.exec();
}
