#pragma once

#include "screens/common/cover_image_cache.h"
#include "screens/common/shell_services.h"
#include "services/backend/companion_server.h"
#include "services/library/display_settings_service.h"
#include "services/library/library_service.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>

namespace tavro {

/// What the application root and the shell hand to the screens, for QML as the `App` singleton:
/// the one display-settings service and the long-lived services, each created once per run.
class AppContext : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(App)
    QML_SINGLETON
    Q_PROPERTY(tavro::DisplaySettingsService *displaySettings READ displaySettings CONSTANT)
    Q_PROPERTY(QString storageNotice READ storageNotice NOTIFY storageNoticeChanged)

public:
    explicit AppContext(DisplaySettingsService *displaySettings, QObject *parent = nullptr);

    static void setInstance(AppContext *instance);
    static AppContext *instance();
    static AppContext *create(QQmlEngine *, QJSEngine *);

    DisplaySettingsService *displaySettings() const { return m_displaySettings; }
    /// The window's title for a screen or a book: "Die Verwandlung — Tavro", or "Tavro" alone.
    Q_INVOKABLE static QString windowTitle(const QString &place);

    const LibraryService &library() const { return m_library; }
    const ShellServices &services() const { return m_services; }
    /// The covers the shelf has handed to the image provider, shared with it.
    const std::shared_ptr<CoverImageCache> &coverImages() const { return m_coverImages; }

    /// Pulls the backend's vocabulary into the "vocab" store in the background; the shell calls
    /// it once when it is created and never looks at the outcome. While a companion backend is
    /// still starting, the pull waits until it answers (or is known not to come).
    Q_INVOKABLE void startVocabularySync();
    void setCompanionServer(CompanionServer *server) { m_companion = server; }

    /// What start-up found damaged in the stores, in the user's words; shown once, then dismissed.
    QString storageNotice() const { return m_storageNotice; }
    void setStorageNotice(const QString &notice);
    Q_INVOKABLE void dismissStorageNotice() { setStorageNotice({}); }

    /// Books handed to the program (its command line, or a second `tavro FILE`) to add to the
    /// library and open, in order. They wait while a companion backend is still starting; then
    /// `filesWaiting` tells the shelf, which takes them one at a time as it imports.
    void openFiles(const QStringList &files);
    /// The next file to import; empty while none waits or the backend is still starting.
    QString takeWaitingFile();
    bool hasWaitingFiles() const { return isBackendSettled() && !m_waitingFiles.isEmpty(); }

Q_SIGNALS:
    void storageNoticeChanged();
    /// Files wait to be imported and opened: the window shows the shelf, which takes them.
    void filesWaiting();

private:
    bool isBackendSettled() const { return !m_companion || m_companion->isSettled(); }

    QPointer<DisplaySettingsService> m_displaySettings;
    LibraryService m_library;
    ShellServices m_services;
    std::shared_ptr<CoverImageCache> m_coverImages = std::make_shared<CoverImageCache>();
    QPointer<CompanionServer> m_companion;
    bool m_syncStarted = false;
    QString m_storageNotice;
    QStringList m_waitingFiles;
    bool m_filesWaitForBackend = false;
};

} // namespace tavro
