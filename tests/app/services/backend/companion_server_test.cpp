#include "services/backend/companion_server.h"
#include "services/backend/groq_service.h"

#include <QCoro/QCoroTask>
#include <QFileInfo>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace tavro;
using namespace Qt::StringLiterals;

class CompanionServerTest : public QObject {
    Q_OBJECT
private slots:
    void onlyTheBuiltInLocalAddressIsServed_data();
    void onlyTheBuiltInLocalAddressIsServed();
    void startsTheServerWhenNothingAnswersAndStopsIt();
    void settlesOnceTheBackendAnswersOrWillNot_data();
    void settlesOnceTheBackendAnswersOrWillNot();
    void aKilledServerIsStartedAgainAndAnswersTheNextLookup();
    void aServerThatNeverAnsweredIsNotStartedAgain();
};

namespace {

/// A loopback address on a port the system just handed out, so no backend of the machine answers there.
QUrl ownUrl()
{
    QTcpServer reserve;
    if (!reserve.listen(QHostAddress::LocalHost, 0))
        return {};
    QUrl url(QStringLiteral(TAVRO_DEFAULT_BACKEND_URL));
    url.setHost(u"127.0.0.1"_s);
    url.setPort(reserve.serverPort());
    return url;
}

/// Counts the objects made as children of the one it watches: the companion's probe and knocks are
/// sockets of its own.
class SocketsMade : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::ChildAdded)
            ++count;
        return false;
    }
};

// A stand-in for tavro-server: a shell script with the given body.
void writeStandIn(const QTemporaryDir &bin, const QByteArray &body)
{
    QFile script(bin.filePath(u"tavro-server"_s));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\n" + body + "\n");
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
}

} // namespace

void CompanionServerTest::onlyTheBuiltInLocalAddressIsServed_data()
{
    const QUrl builtIn(QStringLiteral(TAVRO_DEFAULT_BACKEND_URL));
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<bool>("served");
    QTest::addRow("built-in") << builtIn << true;
    QTest::addRow("built-in with trailing slash") << QUrl(builtIn.toString() + u"/"_s) << true;
    QUrl otherPort = builtIn;
    otherPort.setPort(builtIn.port() + 1);
    QTest::addRow("other port") << otherPort << false;
    QUrl remote = builtIn;
    remote.setHost(u"backend.example.org"_s);
    QTest::addRow("remote host") << remote << false;
}

void CompanionServerTest::onlyTheBuiltInLocalAddressIsServed()
{
    QFETCH(QUrl, url);
    QFETCH(bool, served);
    QCOMPARE(CompanionServer::isBuiltInLocalAddress(url), served);
}

void CompanionServerTest::startsTheServerWhenNothingAnswersAndStopsIt()
{
    const QUrl url = ownUrl();
    QVERIFY(url.isValid());

    // A stand-in server that records its arguments and then waits to be stopped.
    QTemporaryDir bin, data;
    const QString argsFile = bin.filePath(u"args"_s);
    writeStandIn(bin, "echo \"$@\" > '" + argsFile.toUtf8() + "'\nexec sleep 30");

    CompanionServer server(url, data.path(), bin.path());
    server.serveInsteadOfBuiltIn(url);
    server.startIfNeeded();
    const auto recorded = [&] {
        QFile args(argsFile);
        return args.open(QIODevice::ReadOnly) ? QString::fromUtf8(args.readAll()).trimmed() : QString();
    };
    QTRY_COMPARE(recorded(), u"--host %1 --port %2 --data %3"_s.arg(url.host()).arg(url.port())
                                 .arg(QDir(data.path()).filePath(u"server"_s)));
    QVERIFY(server.isRunning());

    server.stop();
    QVERIFY(!server.isRunning());
}

// The vocabulary pull at start waits for this: it must come once the backend can answer, and also
// when none ever will, or the pull would be lost or wait for ever.
void CompanionServerTest::settlesOnceTheBackendAnswersOrWillNot_data()
{
    QTest::addColumn<bool>("listeningBefore");
    QTest::addColumn<QByteArray>("standIn"); // empty: no server program at all
    QTest::addColumn<bool>("listenAfterStart");
    QTest::addColumn<bool>("launches");

    QTest::addRow("a backend already answers") << true << QByteArray("exec sleep 30") << false << false;
    QTest::addRow("the started server answers after a while") << false << QByteArray("exec sleep 30") << true << true;
    QTest::addRow("the started server ends at once") << false << QByteArray("exit 3") << false << true;
    QTest::addRow("no server program") << false << QByteArray() << false << false;
}

void CompanionServerTest::settlesOnceTheBackendAnswersOrWillNot()
{
    QFETCH(bool, listeningBefore);
    QFETCH(QByteArray, standIn);
    QFETCH(bool, listenAfterStart);
    QFETCH(bool, launches);
    const QUrl url = ownUrl();
    QVERIFY(url.isValid());

    QTemporaryDir bin, data;
    if (!standIn.isEmpty())
        writeStandIn(bin, standIn);
    QTcpServer backend;
    const auto listen = [&] {
        QVERIFY(backend.listen(QHostAddress(url.host()), quint16(url.port())));
    };
    if (listeningBefore)
        listen();

    CompanionServer server(url, data.path(), bin.path());
    server.serveInsteadOfBuiltIn(url);
    QSignalSpy settled(&server, &CompanionServer::settled);
    QSignalSpy started(&server, &CompanionServer::started);
    SocketsMade sockets;
    server.installEventFilter(&sockets);
    server.startIfNeeded();
    if (listenAfterStart) {
        QTRY_COMPARE(started.count(), 1);
        // A knock is made only after the one before it was refused: three more sockets after the
        // start mean that the server went on waiting through two unanswered knocks.
        const int atStart = sockets.count;
        QTRY_VERIFY(sockets.count >= atStart + 3);
        QCOMPARE(settled.count(), 0);
        listen();
    }
    QTRY_COMPARE(settled.count(), 1);
    QVERIFY(server.isSettled());

    // Whatever could still report comes now: the started program ends, and the probe and the
    // knocks' sockets are deleted with the timers they hold. And settled came only once.
    server.stop();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(settled.count(), 1);
    QCOMPARE(started.count(), launches ? 1 : 0);
}

// The real tavro-server, killed as a crash would end it: the lookups meanwhile say so in the
// learner's words, and one soon after is answered by the server started again.
void CompanionServerTest::aKilledServerIsStartedAgainAndAnswersTheNextLookup()
{
    const QUrl url = ownUrl();
    QVERIFY(url.isValid());
    QTemporaryDir data;
    CompanionServer server(url, data.path(), QFileInfo(u"" TAVRO_SERVER ""_s).absolutePath());
    server.serveInsteadOfBuiltIn(url);
    QSignalSpy started(&server, &CompanionServer::started);
    QSignalSpy settled(&server, &CompanionServer::settled);
    server.startIfNeeded();
    QTRY_COMPARE_WITH_TIMEOUT(settled.count(), 1, 20000);

    // The first lookup opens the German dictionary, which takes seconds on a loaded machine.
    BackendTimeLimits limits;
    limits.translate = std::chrono::seconds(60);
    const GroqService groq{BackendClient(url, {}, limits)};
    const auto lookUp = [&] {
        return QCoro::waitFor(groq.getWordMeaning(u"Haus"_s, u"Das Haus ist alt."_s, u"de-DE"_s, u"English"_s));
    };
    QVERIFY(lookUp().ok());

    const qint64 first = server.processId();
    QVERIFY(first > 0);
    QCOMPARE(::kill(pid_t(first), SIGKILL), 0);
    QTRY_COMPARE_WITH_TIMEOUT(started.count(), 2, 5000);
    QVERIFY(server.processId() != first);

    Result<QString> answer = lookUp();
    for (int attempt = 0; !answer.ok() && attempt < 200; ++attempt) {
        QCOMPARE(answer.error().message,
                 u"Tavro's dictionary service is not running. It is being restarted \u2014 try again in a moment."_s);
        QTest::qWait(100);
        answer = lookUp();
    }
    QVERIFY2(answer.ok(), qPrintable(answer.ok() ? QString() : answer.error().message));
    QVERIFY2(answer.value().contains(u"house"_s), qPrintable(answer.value()));
    server.stop();
    QVERIFY(!server.isRunning());
}

void CompanionServerTest::aServerThatNeverAnsweredIsNotStartedAgain()
{
    const QUrl url = ownUrl();
    QVERIFY(url.isValid());
    QTemporaryDir bin, data;
    writeStandIn(bin, "exit 3");
    CompanionServer server(url, data.path(), bin.path());
    server.serveInsteadOfBuiltIn(url);
    QSignalSpy started(&server, &CompanionServer::started);
    server.startIfNeeded();
    QTRY_VERIFY(server.isSettled());
    QTest::qWait(500);
    QCOMPARE(started.count(), 1);
}

QTEST_GUILESS_MAIN(CompanionServerTest)
#include "companion_server_test.moc"
