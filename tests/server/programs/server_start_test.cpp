// tavro-server refuses to start, with its storage exit code and a message that says what is wrong
// and where, when its database cannot be written — rather than listen and fail every write.

#include "storage/sqlite_storage.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

constexpr int storageExitCode = 4;
constexpr uid_t nobody = 65534;

/// The line that says why the server stopped: the last one it wrote (warnings about missing
/// language data may come before it).
QString lastLine(const QByteArray &output)
{
    return QString::fromUtf8(output).trimmed().split(u'\n').last();
}

struct Outcome {
    int exitCode = -1;
    QString message;
};

/// Runs `program` with `arguments`; as root, under the unprivileged user, for whom file modes count.
Outcome run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setChildProcessModifier([] {
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0))
            ::_exit(127);
    });
    process.start();
    if (!process.waitForFinished(20'000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return {process.exitCode(), lastLine(process.readAllStandardError())};
}

/// A database with the server's tables in `dir`, then closed.
void makeDatabase(const fs::path &dir)
{
    fs::create_directories(dir);
    tavro::server::SqliteStorage storage(dir / "tavro-server.sqlite3");
}

} // namespace

class ServerStartTest : public QObject {
    Q_OBJECT

private slots:
    void unwritableStorageStopsTheStart_data();
    void unwritableStorageStopsTheStart();
    void fullDiskStopsTheStart();
    void damagedDatabaseStopsTheStart();
};

void ServerStartTest::unwritableStorageStopsTheStart_data()
{
    QTest::addColumn<bool>("existingDatabase");
    QTest::addColumn<bool>("readOnlyFolder"); // otherwise the database file is read-only
    QTest::addColumn<QString>("expected"); // DIR stands for the data directory

    QTest::addRow("read-only database") << true << false << "tavro-server: the database DIR/tavro-server.sqlite3 is read-only";
    QTest::addRow("read-only folder, database there") << true << true << "tavro-server: the data directory DIR is read-only";
    QTest::addRow("read-only folder, no database yet") << false << true << "tavro-server: the data directory DIR is read-only";
}

void ServerStartTest::unwritableStorageStopsTheStart()
{
    QFETCH(bool, existingDatabase);
    QFETCH(bool, readOnlyFolder);
    QFETCH(QString, expected);
    QTemporaryDir temporary;
    const fs::path dir = temporary.path().toStdString() + "/data";
    fs::create_directories(dir);
    if (existingDatabase)
        makeDatabase(dir);
    const auto file = dir / "tavro-server.sqlite3";
    const auto readOnly = fs::perms::owner_read | fs::perms::others_read;
    const auto traversable = fs::perms::owner_exec | fs::perms::others_exec;
    fs::permissions(temporary.path().toStdString(), fs::perms::owner_all | readOnly | traversable);
    if (existingDatabase)
        fs::permissions(file, readOnlyFolder ? fs::perms::all : readOnly);
    fs::permissions(dir, readOnlyFolder ? readOnly | traversable : fs::perms::all);

    const Outcome outcome = run(TAVRO_SERVER, {"--port", "0", "--data", QString::fromStdString(dir.string())});
    QCOMPARE(outcome.exitCode, storageExitCode);
    QCOMPARE(outcome.message, expected.replace("DIR", QString::fromStdString(dir.string())));
}

void ServerStartTest::fullDiskStopsTheStart()
{
    // A small file system filled to the last block, mounted where only this process sees it.
    QTemporaryDir temporary;
    const fs::path made = temporary.path().toStdString() + "/made";
    makeDatabase(made);
    const fs::path disk = temporary.path().toStdString() + "/disk";
    fs::create_directories(disk);
    const QString script = R"(mount -t tmpfs -o size=256k tmpfs "$1" || exit 99
mkdir "$1/data" && cp "$2" "$1/data/" || exit 98
dd if=/dev/zero of="$1/fill" bs=4k 2>/dev/null
exec "$3" --port 0 --data "$1/data")";
    QProcess process;
    process.start("unshare", {"--mount", "sh", "-c", script, "sh", QString::fromStdString(disk.string()),
                              QString::fromStdString((made / "tavro-server.sqlite3").string()), TAVRO_SERVER});
    QVERIFY(process.waitForFinished(20'000));
    if (process.exitCode() == 99 || process.exitStatus() != QProcess::NormalExit || process.error() == QProcess::FailedToStart)
        QSKIP("cannot mount a small file system here (needs root and unshare)");
    QCOMPARE(process.exitCode(), storageExitCode);
    QCOMPARE(lastLine(process.readAllStandardError()),
             "tavro-server: there is no space left on the disk for the database " + QString::fromStdString(disk.string())
                 + "/data/tavro-server.sqlite3");
}

void ServerStartTest::damagedDatabaseStopsTheStart()
{
    // Whatever the words and positions were, the server must not start on a file it cannot read,
    // nor overwrite it with an empty database.
    QTemporaryDir temporary;
    const fs::path dir = temporary.path().toStdString() + "/data";
    fs::create_directories(dir);
    const fs::path file = dir / "tavro-server.sqlite3";
    const std::string garbage(8192, '\x5a');
    {
        std::ofstream(file, std::ios::binary) << garbage;
    }
    // Reachable and writable for the unprivileged user the server runs as.
    fs::permissions(temporary.path().toStdString(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(dir, fs::perms::all);
    fs::permissions(file, fs::perms::all);

    const Outcome outcome = run(TAVRO_SERVER, {"--port", "0", "--data", QString::fromStdString(dir.string())});
    QCOMPARE(outcome.exitCode, storageExitCode);
    QCOMPARE(outcome.message, "tavro-server: the database " + QString::fromStdString(file.string())
                                  + " is damaged (file is not a database)");
    std::ifstream kept(file, std::ios::binary);
    QCOMPARE(std::string(std::istreambuf_iterator<char>(kept), {}), garbage);
}

QTEST_APPLESS_MAIN(ServerStartTest)
#include "server_start_test.moc"
