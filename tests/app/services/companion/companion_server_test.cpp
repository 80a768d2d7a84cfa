/*
 * Tests CompanionServer in two ways. A data-driven check confirms that isBuiltInLocalAddress
 * accepts the default backend URL, with or without a trailing slash, and rejects a different port
 * or host. A process test puts an executable script named tavro-server in a temporary bin
 * directory, starts the server through startIfNeeded, compares the arguments the script received
 * and then stops it. The process test needs the default address to be free, so it probes the
 * address first and skips if anything answers.
 */
#include "companion_server.h"

#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace tavro;
using namespace Qt::StringLiterals;

class CompanionServerTest : public QObject {
    Q_OBJECT
private slots:
    void onlyTheBuiltInLocalAddressIsServed_data();
    void onlyTheBuiltInLocalAddressIsServed();
    void startsTheServerWhenNothingAnswersAndStopsIt();
};

void CompanionServerTest::onlyTheBuiltInLocalAddressIsServed_data()
{
    const QUrl builtIn(QStringLiteral(TAVRO_DEFAULT_BACKEND_URL));
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<bool>("served");
    QTest::addRow("built-in") << builtIn << true;
    QTest::addRow("built-in with trailing slash") << QUrl(builtIn.toString() + u"/"_s) << true;
    QUrl otherPort = builtIn;
    // Only the port changes, to one above the built-in port, so this row isolates the port
    // comparison.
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
    const QUrl url(QStringLiteral(TAVRO_DEFAULT_BACKEND_URL));
    QTcpSocket probe;
    // A connection within 300 ms means something else already holds the address, and the launch
    // checks below could not rely on the script being the one started.
    probe.connectToHost(url.host(), quint16(url.port()));
    if (probe.waitForConnected(300))
        QSKIP("a backend already listens on the built-in address on this machine");

    // A stand-in server that records its arguments and then waits to be stopped.
    QTemporaryDir bin, data;
    const QString argsFile = bin.filePath(u"args"_s);
    QFile script(bin.filePath(u"tavro-server"_s));
    QVERIFY(script.open(QIODevice::WriteOnly));
    // The script writes all its arguments on one line into the args file, then replaces itself
    // with sleep 30 so the process stays alive until stop() ends it.
    script.write("#!/bin/sh\necho \"$@\" > '" + argsFile.toUtf8() + "'\nexec sleep 30\n");
    script.close();
    // Without the owner execute bit the script could not be launched as a program.
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);

    CompanionServer server(url, data.path(), bin.path());
    server.startIfNeeded();
    const auto recorded = [&] {
        QFile args(argsFile);
        return args.open(QIODevice::ReadOnly) ? QString::fromUtf8(args.readAll()).trimmed() : QString();
    };
    // QTRY_COMPARE polls because the script runs as a separate process and writes the file some
    // time after startIfNeeded returns; the expected line shows that the data directory is passed
    // as its server subdirectory.
    QTRY_COMPARE(recorded(), u"--host %1 --port %2 --data %3"_s.arg(url.host()).arg(url.port())
                                 .arg(QDir(data.path()).filePath(u"server"_s)));
    QVERIFY(server.isRunning());

    server.stop();
    QVERIFY(!server.isRunning());
}

QTEST_GUILESS_MAIN(CompanionServerTest)
#include "companion_server_test.moc"
