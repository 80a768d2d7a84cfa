#include "services/library/data_directory.h"
#include "shell/command_line.h"
#include "shell/command_line_export.h"
#include "shell/tavro_application.h"

#include <QDir>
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
    // Before anything starts: --help and --version read no store and open no window.
    const tavro::CommandLine command = tavro::parseCommandLine(tavro::argumentsOf(argc, argv), QDir::currentPath());
    if (command.action != tavro::CommandLine::Action::run)
        return tavro::answerWithoutStarting(command);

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
    [](tavro::TavroApplication &tavro, bool &started, QStringList files) -> QCoro::Task<> {
        started = co_await tavro.start(tavro::dataDirectory(), std::move(files));
    }(tavro, started, command.files);

    const int status = app.exec();
    // A failed start-up showed its reason; the program still reports the failure. Files handed
    // to the Tavro already running are a success.
    return started || tavro.handedOver() ? status : 1;
}
