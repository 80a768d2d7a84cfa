#pragma once

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QUrl>

namespace tavro {

/// Starts the companion backend tavro-server next to the program when the backend address is
/// the built-in local default and nothing answers there; stops it when the program ends.
/// The check runs in the background and never delays the first screen.
class CompanionServer : public QObject {
    Q_OBJECT
public:
    /// `serverDirectory` is where tavro-server is looked for (the program's own directory).
    CompanionServer(QUrl backendUrl, QString dataDirectory, QString serverDirectory, QObject *parent = nullptr);
    ~CompanionServer() override;

    /// Whether this address is one the program may serve itself: the built-in default, on loopback.
    static bool isBuiltInLocalAddress(const QUrl &url);

    /// Probes the address and starts the server when nothing answers.
    void startIfNeeded();
    /// Terminates the server if this object started it.
    void stop();

    bool isRunning() const { return m_process && m_process->state() != QProcess::NotRunning; }

Q_SIGNALS:
    void started();

private:
    void launch();

    QUrl m_url;
    QString m_dataDirectory;
    QString m_serverDirectory;
    QPointer<QProcess> m_process;
};

} // namespace tavro
