#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <QUrl>

namespace tavro {

/// Starts the companion backend tavro-server next to the program when the backend address is
/// the built-in local default and nothing answers there; stops it when the program ends. A server
/// started here that has answered and then ends (a crash, a kill) is started again at once, up to
/// a few times a minute; one that ends before it ever answered is not (it would only fail again).
/// The check runs in the background and never delays the first screen. Callers that need the
/// backend at start (the vocabulary pull) wait for `settled`: a server started here takes a
/// moment before it answers.
class CompanionServer : public QObject {
    Q_OBJECT
public:
    /// `serverDirectory` is where tavro-server is looked for (the program's own directory).
    CompanionServer(QUrl backendUrl, QString dataDirectory, QString serverDirectory, QObject *parent = nullptr);
    ~CompanionServer() override;

    /// Whether this address is one the program may serve itself: the built-in default, on loopback.
    static bool isBuiltInLocalAddress(const QUrl &url);
    /// Serves this loopback address in place of the built-in default: for tests, which must not
    /// depend on whether a real backend happens to run on the built-in port. Call before startIfNeeded.
    void serveInsteadOfBuiltIn(QUrl ownUrl) { m_ownUrl = std::move(ownUrl); }

    /// Probes the address and starts the server when nothing answers.
    void startIfNeeded();
    /// Terminates the server if this object started it.
    void stop();

    bool isRunning() const { return m_process && m_process->state() != QProcess::NotRunning; }
    /// The process id of the server started here; 0 when none runs.
    qint64 processId() const { return m_process ? m_process->processId() : 0; }
    /// Whether there is nothing left to wait for: a backend answers at the address, or none will
    /// (another address, no server program, a server that ended or never answered).
    bool isSettled() const { return m_settled; }

Q_SIGNALS:
    void started();
    /// Once, when `isSettled` becomes true.
    void settled();

private:
    void launch();
    void onFinished();
    /// Whether another restart fits in the allowance of the last minute; counts it if so.
    bool mayRestart();
    void waitUntilAnswering();
    void knock();
    void settle();

    QUrl m_url;
    QUrl m_ownUrl{QStringLiteral(TAVRO_DEFAULT_BACKEND_URL)};
    QString m_dataDirectory;
    QString m_serverDirectory;
    QPointer<QProcess> m_process;
    bool m_settled = false;
    bool m_answered = false; ///< the running server has accepted a connection
    bool m_stopping = false;
    QList<qint64> m_restarts; ///< when the server was started again, on m_sinceConstruction
    QElapsedTimer m_sinceConstruction;
    QElapsedTimer m_waited;
    QTimer m_knockTimer;
};

} // namespace tavro
