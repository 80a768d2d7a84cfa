// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavro developers
//
// A second `tavro FILE` and the Tavro already running on the same data directory: the files
// arrive, also when the running one is still starting or left a socket behind after a crash, and
// never reach a Tavro of another data directory.

#include "shell/running_instance.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <future>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using tavro::RunningInstance;

namespace {

/// Hands over from another thread, as from another process, while this one's event loop serves.
bool handOver(const QString &directory, const QStringList &files, std::chrono::milliseconds patience)
{
    auto handing = std::async(std::launch::async, [=] { return tavro::handOverToRunningInstance(directory, files, patience); });
    while (handing.wait_for(10ms) != std::future_status::ready)
        QCoreApplication::processEvents();
    return handing.get();
}

/// What a Tavro killed while running leaves: the socket file, bound and never removed.
void leaveStaleSocket(const QString &path)
{
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = path.toLocal8Bit();
    std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
    QVERIFY(::bind(descriptor, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0);
    ::close(descriptor);
}

} // namespace

class RunningInstanceTest : public QObject {
    Q_OBJECT

private slots:
    void filesReachTheRunningTavro();
    void filesWaitForATavroStillStarting();
    void socketLeftByACrashIsReplaced();
    void noTavroOrAnotherDataDirectoryTakesNothing();
};

void RunningInstanceTest::filesReachTheRunningTavro()
{
    QTemporaryDir data;
    RunningInstance running(data.path());
    QVERIFY(running.listen());
    QSignalSpy received(&running, &RunningInstance::filesReceived);
    const QStringList files{u"/tmp/Der Hund.pdf"_s, u"/tmp/Käfer \"2\".txt"_s};
    QVERIFY(handOver(data.path(), files, 2s));
    QTRY_COMPARE(received.size(), 1);
    QCOMPARE(received[0][0].toStringList(), files);
    // Without files: only asked to come to the front.
    QVERIFY(handOver(data.path(), {}, 2s));
    QTRY_COMPARE(received.size(), 2);
    QCOMPARE(received[1][0].toStringList(), QStringList{});
}

void RunningInstanceTest::filesWaitForATavroStillStarting()
{
    QTemporaryDir data;
    RunningInstance running(data.path());
    QSignalSpy received(&running, &RunningInstance::filesReceived);
    QTimer::singleShot(700ms, &running, [&running] { QVERIFY(running.listen()); });
    QVERIFY(handOver(data.path(), {u"/tmp/a.pdf"_s}, 5s));
    QTRY_COMPARE(received.size(), 1);
}

void RunningInstanceTest::socketLeftByACrashIsReplaced()
{
    QTemporaryDir data;
    leaveStaleSocket(RunningInstance::socketPath(data.path()));
    QVERIFY(!handOver(data.path(), {u"/tmp/a.pdf"_s}, 0ms));
    RunningInstance running(data.path());
    QVERIFY(running.listen());
    QSignalSpy received(&running, &RunningInstance::filesReceived);
    QVERIFY(handOver(data.path(), {u"/tmp/a.pdf"_s}, 2s));
    QTRY_COMPARE(received.size(), 1);
}

void RunningInstanceTest::noTavroOrAnotherDataDirectoryTakesNothing()
{
    QTemporaryDir data, other;
    QVERIFY(RunningInstance::socketPath(data.path()) != RunningInstance::socketPath(other.path()));
    RunningInstance running(other.path());
    QVERIFY(running.listen());
    QSignalSpy received(&running, &RunningInstance::filesReceived);
    QVERIFY(!handOver(data.path(), {u"/tmp/a.pdf"_s}, 500ms));
    QTest::qWait(100);
    QCOMPARE(received.size(), 0);
}

QTEST_GUILESS_MAIN(RunningInstanceTest)
#include "running_instance_test.moc"
