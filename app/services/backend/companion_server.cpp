/*
 * Decides whether this program must run its own backend, and keeps that backend alive.
 * startIfNeeded probes the configured address only when it matches the address this object serves.
 * A connection there means another backend already serves it; an error or silence leads to launch,
 * which starts tavro-server and then knocks at the address every 50 ms until the server accepts a
 * connection. Every outcome ends in settle, which emits settled only the first time. onFinished
 * restarts a server that had answered, within mayRestart's one-minute allowance, while stop sets
 * m_stopping so that the ending it causes restarts nothing.
 */
#include "services/backend/companion_server.h"

#include "services/backend/backend_client.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTcpSocket>
#include <QTimer>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcCompanion, "tavro.companion")

namespace tavro {

namespace {
// If the probe has neither connected nor failed after this long, the address counts as silent and
// a server is launched.
constexpr int probeTimeoutMs = 500;
// stop waits this long after terminate, and as long again after kill.
constexpr int stopTimeoutMs = 3000;
// A server started here opens its dictionaries and indexes before it listens: well under a
// second, more on a loaded machine.
constexpr int answerPollMs = 50;
// With answerPollMs at 50, and a pause before each new knock, this allows at most about 200 knocks
// before the wait is given up.
constexpr int answerTimeoutMs = 10000;
// A server that keeps ending is broken rather than unlucky: restarts stop after this many a minute.
constexpr int maxRestartsPerMinute = 3;
constexpr int restartDelayMs = 100;

quint16 portOf(const QUrl &url)
{
    return quint16(url.port(url.scheme() == u"https"_s ? 443 : 80));
}

bool isLoopbackAddressOf(const QUrl &url, const QUrl &own)
{
    // "http://host:port" and "http://host:port/" name the same backend.
    const auto path = [](const QUrl &u) { QString p = u.path(); while (p.endsWith(u'/')) p.chop(1); return p; };
    if (url.scheme() != own.scheme() || url.host() != own.host() || url.port() != own.port()
        || path(url) != path(own))
        return false;
    return isLoopbackAddress(url);
}
} // namespace

CompanionServer::CompanionServer(QUrl backendUrl, QString dataDirectory, QString serverDirectory, QObject *parent)
    : QObject(parent), m_url(std::move(backendUrl)), m_dataDirectory(std::move(dataDirectory)),
      m_serverDirectory(std::move(serverDirectory))
{
    // The restart times in m_restarts are measured on this clock.
    m_sinceConstruction.start();
}

CompanionServer::~CompanionServer()
{
    // Destruction blocks while a server started here ends: up to twice stopTimeoutMs.
    stop();
}

bool CompanionServer::isBuiltInLocalAddress(const QUrl &url)
{
    // Always compares against the build-time default, whatever serveInsteadOfBuiltIn has set.
    return isLoopbackAddressOf(url, QUrl(QStringLiteral(TAVRO_DEFAULT_BACKEND_URL)));
}

void CompanionServer::settle()
{
    // The probe, the knocks, a failed start and onFinished can all reach here, and nothing resets
    // m_settled, so a restarted server never emits settled again.
    if (m_settled)
        return;
    m_settled = true;
    Q_EMIT settled();
}

void CompanionServer::startIfNeeded()
{
    // Once a process has been created here, later calls do nothing, whether or not it still runs.
    if (m_process)
        return;
    if (!isLoopbackAddressOf(m_url, m_ownUrl)) {
        settle();
        return;
    }
    // Anything accepting connections there counts as the backend; only silence starts a server.
    auto *probe = new QTcpSocket(this);
    // The timer is the probe's child, so it is deleted together with the socket.
    auto *timer = new QTimer(probe);
    timer->setSingleShot(true);
    const auto giveUp = [this, probe] {
        // The done property keeps only the first outcome: an error and the timeout can both
        // arrive, and a late one must not launch a second server.
        if (probe->property("done").toBool())
            return;
        probe->setProperty("done", true);
        probe->abort();
        probe->deleteLater();
        launch();
    };
    connect(probe, &QTcpSocket::connected, this, [this, probe] {
        // Marked done so that the pending timeout does nothing.
        probe->setProperty("done", true);
        qCDebug(lcCompanion) << "a backend already answers; not starting one";
        probe->abort();
        probe->deleteLater();
        settle();
    });
    connect(probe, &QTcpSocket::errorOccurred, this, giveUp);
    connect(timer, &QTimer::timeout, this, giveUp);
    timer->start(probeTimeoutMs);
    probe->connectToHost(m_url.host(), portOf(m_url));
}

void CompanionServer::launch()
{
    const QString program = QDir(m_serverDirectory).filePath(u"tavro-server"_s);
    // A missing or non-executable program settles at once, since no server will come.
    if (!QFileInfo(program).isExecutable()) {
        qCInfo(lcCompanion) << "no companion backend at" << program;
        settle();
        return;
    }
    const QString serverData = QDir(m_dataDirectory).filePath(u"server"_s);
    QDir().mkpath(serverData);
    // A process from an earlier launch is released with deleteLater rather than deleted outright.
    if (m_process)
        m_process->deleteLater();
    // onFinished reads this flag to tell a server that served and then ended from one that never
    // answered.
    m_answered = false;
    m_process = new QProcess(this);
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->setStandardOutputFile(QProcess::nullDevice());
#ifdef Q_OS_LINUX
    // Should the program die without stopping it, the server goes too rather than linger.
    m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
    connect(m_process, &QProcess::finished, this, &CompanionServer::onFinished);
    // A process that fails to start emits no finished, and knock returns silently once isRunning
    // is false, so without this handler such a launch would never settle.
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            settle();
    });
    const QString port = QString::number(m_url.port(80));
    m_process->start(program, {u"--host"_s, m_url.host(), u"--port"_s, port, u"--data"_s, serverData});
    qCInfo(lcCompanion) << "started" << program << "on port" << port;
    // Emitted on every launch, restarts included, before the server answers.
    Q_EMIT started();
    waitUntilAnswering();
}

// Knocks at the address until the started server accepts a connection, it ends, or the time is
// up. A refused connection comes back at once on loopback, hence the pause between knocks.
void CompanionServer::waitUntilAnswering()
{
    // Restarted on each launch, so every restart gets its own answerTimeoutMs.
    m_waited.start();
    m_knockTimer.setSingleShot(true);
    m_knockTimer.setInterval(answerPollMs);
    // UniqueConnection: each restart calls this again, and a second connection would run knock
    // twice per tick.
    connect(&m_knockTimer, &QTimer::timeout, this, &CompanionServer::knock, Qt::UniqueConnection);
    m_knockTimer.start();
}

void CompanionServer::onFinished()
{
    settle();
    // Reads whether this process ever answered and clears the flag in one step.
    const bool wasServing = std::exchange(m_answered, false);
    // A server that never answered is not restarted, because it would only fail again. The settle
    // above has already released anyone waiting.
    if (m_stopping || !wasServing)
        return;
    if (!mayRestart()) {
        qCWarning(lcCompanion) << "the companion backend keeps ending; not starting it again";
        return;
    }
    qCInfo(lcCompanion) << "the companion backend ended; starting it again";
    // m_stopping is checked again because stop may run during the pause.
    QTimer::singleShot(restartDelayMs, this, [this] {
        if (!m_stopping)
            launch();
    });
}

bool CompanionServer::mayRestart()
{
    const qint64 now = m_sinceConstruction.elapsed();
    // Only restarts from the last 60 000 ms count. Example: with restarts at 1 s, 20 s and 50 s, a
    // fourth at 55 s is refused; at 62 s the first has aged out, so one more is allowed and
    // recorded.
    m_restarts.removeIf([now](qint64 at) { return now - at > 60'000; });
    if (m_restarts.size() >= maxRestartsPerMinute)
        return false;
    m_restarts.append(now);
    return true;
}

void CompanionServer::knock()
{
    // A knock after the server answered or ended does nothing; that ending is handled by
    // onFinished or the FailedToStart handler.
    if (m_answered || !isRunning())
        return;
    // Settles even though the server may still be starting. m_answered stays false, so if this
    // server later ends it is not restarted.
    if (m_waited.elapsed() > answerTimeoutMs) {
        qCWarning(lcCompanion) << "the companion backend did not answer within" << answerTimeoutMs << "ms";
        settle();
        return;
    }
    auto *socket = new QTcpSocket(this);
    connect(socket, &QTcpSocket::connected, this, [this, socket] {
        socket->abort();
        socket->deleteLater();
        m_answered = true;
        settle();
    });
    // Only a failed knock restarts the single-shot timer, so knocks never overlap, and a success
    // ends the chain.
    connect(socket, &QTcpSocket::errorOccurred, this, [this, socket] {
        socket->deleteLater();
        if (!m_answered && isRunning())
            m_knockTimer.start();
    });
    socket->connectToHost(m_url.host(), portOf(m_url));
}

void CompanionServer::stop()
{
    // Set first and never cleared, so the finish this causes, and any later one, starts nothing
    // again.
    m_stopping = true;
    if (!m_process || m_process->state() == QProcess::NotRunning)
        return;
    m_process->terminate();
    // Blocks the calling thread: terminate, wait up to stopTimeoutMs, then kill and wait once
    // more.
    if (!m_process->waitForFinished(stopTimeoutMs)) {
        m_process->kill();
        m_process->waitForFinished(stopTimeoutMs);
    }
}

} // namespace tavro
