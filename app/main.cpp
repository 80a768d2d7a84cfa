#include "services/library/data_directory.h"
#include "shell/command_line_export.h"
#include "shell/tavro_application.h"

#include <QGuiApplication>
#include <QtQml/qqmlextensionplugin.h>

#include <QCoro/QCoroTask>

Q_IMPORT_QML_PLUGIN(TavroThemePlugin)
Q_IMPORT_QML_PLUGIN(TavroSheetsPlugin)
Q_IMPORT_QML_PLUGIN(TavroScreensPlugin)

int main(int argc, char *argv[])
{
    if (const std::optional<int> exported = tavro::runCommandLineExport(argc, argv))
        return *exported;
    // The stores are read and checked first, on pool threads, while the interface is prepared:
    // with a large library that is the longest part of start-up. The name places the data.
    QGuiApplication::setApplicationName(QStringLiteral("Tavro"));
    tavro::beginReadingStores(tavro::dataDirectory());

    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Tavro"));
    // Names the installed menu entry, so the desktop shows its icon for the window.
    QGuiApplication::setDesktopFileName(QStringLiteral("app.tavro.Tavro"));
    tavro::TavroApplication::prepareInterface();

    tavro::TavroApplication tavro;
    bool started = true;
    [](tavro::TavroApplication &tavro, bool &started) -> QCoro::Task<> {
        started = co_await tavro.start(tavro::dataDirectory());
    }(tavro, started);

    const int status = app.exec();
    // A failed start-up showed its reason; the program still reports the failure.
    return started ? status : 1;
}
