#pragma once

#include "core/result.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <memory>

class QQmlApplicationEngine;
class QQuickWindow;

namespace tavro {

class AppContext;
class CompanionServer;
class RunningInstance;
class DisplaySettingsService;
class SystemColorScheme;
class ThemeController;

/// The running program: prepares the stores, creates the one display-settings service, the
/// theme and the shell's services, and shows the root window, or a small window saying why
/// start-up failed. main() and the interface tests drive it the same way.
class TavroApplication : public QObject {
    Q_OBJECT
public:
    /// Sets the locale, selects the Material style and the renderer (Qt Quick's software
    /// renderer where OpenGL would only be a software rasteriser) and gives the controls their
    /// screen-reader actions; call before any window. The bundled fonts are registered by
    /// start(), while the stores are being read.
    static void prepareInterface();

    TavroApplication();
    ~TavroApplication() override;

    /// Start-up against the store directory; `files` are books to add to the library, the last
    /// one opened. True when the shell is shown; false when the failure window is shown instead
    /// (the program then exits non-zero once it is closed), or when another Tavro holds the
    /// stores and took the files (`handedOver`: the program then ends at once, successfully).
    QCoro::Task<bool> start(QString dataDirectory, QStringList files = {});
    bool handedOver() const { return m_handedOver; }

    QQmlApplicationEngine &engine() { return *m_engine; }
    /// The root window (the shell, or the failure window).
    QQuickWindow *window() const;
    QString failureMessage() const { return m_failureMessage; }
    DisplaySettingsService *displaySettings() const { return m_settings.get(); }

private:
    static void prepareFonts();
    void showFailure(const Error &error);
    void listenForOtherInstances(const QString &dataDirectory);

    std::unique_ptr<DisplaySettingsService> m_settings;
    std::unique_ptr<SystemColorScheme> m_systemScheme;
    std::unique_ptr<ThemeController> m_theme;
    std::unique_ptr<AppContext> m_context;
    std::unique_ptr<CompanionServer> m_server;
    std::unique_ptr<RunningInstance> m_instance;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QString m_failureMessage;
    bool m_handedOver = false;
};

} // namespace tavro
