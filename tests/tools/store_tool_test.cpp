/*
 * Runs the store tool as a separate process against a store seeded afresh in a temporary directory
 * before each test, then checks exit codes, printed text and the file left behind. tool runs the
 * binary named by TAVRO_STORE_TOOL through QProcess and collects both output streams. measuredTool
 * spawns it under the peak-memory helper named by TAVRO_PEAK_MEMORY instead, to learn how much
 * memory it held at most. openStore opens the same file in this process and holds it until the
 * returned object is destroyed, which lockedStoreIsRefused relies on. The remaining tests damage
 * the file by appending or writing raw bytes, or replace it with sparse files, FIFOs and links.
 */
#include "store/little_endian.h"
#include "store/store_codec.h"
#include "store/store_file.h"
#include "store/store_format.h"
#include "tests/app/store/store_test_util.h"
#include "tests/support/value_printers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

// The environment of this process, copied into the child's environment by measuredTool.
extern char **environ;

using namespace tavro;
using namespace Qt::StringLiterals;

class StoreToolTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void dumpPrintsRecordsInKeyOrder();
    void getPrintsOneValueOrFails_data();
    void getPrintsOneValueOrFails();
    void putKeepsJsonKinds_data();
    void putKeepsJsonKinds();
    void deleteRemovesTheRecord();
    void compactKeepsOnlyTheLiveRecords();
    void checkReportsDamageWithoutChangingTheFile_data();
    void checkReportsDamageWithoutChangingTheFile();
    void lockedStoreIsRefused_data();
    void lockedStoreIsRefused();
    void badUsageExitsWithTwo_data();
    void badUsageExitsWithTwo();
    void notARegularFileIsRefused_data();
    void notARegularFileIsRefused();
    void sparseFileIsReadOnlyAsFarAsItsFrames_data();
    void sparseFileIsReadOnlyAsFarAsItsFrames();
    void failedCompactionIsAWarning();
    void recoverCopiesEveryIntactFrame_data();
    void recoverCopiesEveryIntactFrame();
    void printingCostsAFewTimesTheEncodedSize_data();
    void printingCostsAFewTimesTheEncodedSize();

private:
    struct Run {
        int exitCode;
        QByteArray out;
        QByteArray err;
    };
    Run tool(const QStringList &args)
    {
        QProcess p;
        p.start(qEnvironmentVariable("TAVRO_STORE_TOOL"), args);
        // A run that takes longer than 30 seconds, or one that crashes, reports exit code -1.
        if (!p.waitForFinished(30000))
            return {-1, {}, "did not finish"};
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
                p.readAllStandardError()};
    }
    struct Measured {
        int exitCode;
        qint64 outputBytes;
        qint64 peakBytes; // the most memory the run held at once
    };
    Measured measuredTool(const QStringList &args);
    std::unique_ptr<StoreFile> openStore()
    {
        auto file = StoreFile::open(m_dir->path(), u"library"_s);
        // A failed open gives nullptr, so a QVERIFY on the result fails the test instead of going
        // on with no store.
        return file ? std::move(file.value()) : nullptr;
    }
    QString m_file;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void StoreToolTest::init()
{
    // Replacing the pointer deletes the previous test's directory, so each test starts from a
    // store seeded exactly as below.
    m_dir = std::make_unique<QTemporaryDir>();
    m_file = m_dir->filePath(u"library"_s + QLatin1String(format::kStoreExtension));
    auto store = openStore();
    QVERIFY(store);
    // The book covers quotes inside text, an integer, a real with a zero fraction, a string list,
    // a null and raw bytes.
    const ValueMap book{{u"title"_s, u"Die \"Räuber\""_s}, {u"pages"_s, 12}, {u"pct"_s, 18.0},
                        {u"pageTexts"_s, QStringList{u"eins"_s, u"zwei"_s}}, {u"author"_s, nullptr},
                        {u"cover"_s, QByteArray("\x00\x01", 2)}};
    // Five frames in all: b1, _seeded, integer key 5, "gone", and the deletion of "gone". That
    // leaves three live records and one superseded one, the counts
    // checkReportsDamageWithoutChangingTheFile expects.
    QVERIFY(store->write({{u"b1"_s, book}, {u"_seeded"_s, ValueList{u"b1"_s, 2, true}}, {5u, Value(qint64(4278225807))},
                          {u"gone"_s, 1}, {u"gone"_s, std::nullopt}})
                .ok());
}

void StoreToolTest::dumpPrintsRecordsInKeyOrder()
{
    const Run run = tool({u"dump"_s, m_file});
    QCOMPARE(run.exitCode, 0);
    // The expected order is the integer key first, then text keys ascending ("_seeded" before
    // "b1"); map entries keep the order they were written in, and 18.0 keeps its fraction.
    const QByteArray expected = R"({"key": 5, "value": 4278225807}
{"key": "_seeded", "value": ["b1", 2, true]}
{"key": "b1", "value": {"title": "Die \"Räuber\"", "pages": 12, "pct": 18.0, "pageTexts": ["eins", "zwei"], "author": null, "cover": {"$bytes": "AAE="}}}
)";
    QCOMPARE(QString::fromUtf8(run.out), QString::fromUtf8(expected));
}

void StoreToolTest::getPrintsOneValueOrFails_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");
    QTest::addRow("text key") << QStringList{u"_seeded"_s} << 0 << QByteArray("[\"b1\", 2, true]\n");
    // --int makes the key an integer key, so "5" finds the record written under 5u.
    QTest::addRow("integer key") << QStringList{u"--int"_s, u"5"_s} << 0 << QByteArray("4278225807\n");
    QTest::addRow("absent key") << QStringList{u"nope"_s} << 1 << QByteArray();
    // A deleted key is treated like one that was never written: exit code 1 and nothing printed.
    QTest::addRow("deleted key") << QStringList{u"gone"_s} << 1 << QByteArray();
}

void StoreToolTest::getPrintsOneValueOrFails()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);
    const QStringList all = QStringList{u"get"_s, m_file} + args;
    const Run run = tool(all);
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(run.out, out);
}

void StoreToolTest::putKeepsJsonKinds_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<Value>("expected");
    QTest::addRow("integer") << u"18"_s << Value(18);
    // "18.0" must become a real and "18" an integer; the JSON text alone decides the kind.
    QTest::addRow("real with fraction") << u"18.0"_s << Value(18.0);
    QTest::addRow("real with exponent") << u"1e2"_s << Value(100.0);
    QTest::addRow("array of strings") << u"[\"a\", \"b\"]"_s << Value(QStringList{u"a"_s, u"b"_s});
    QTest::addRow("mixed array") << u"[\"a\", 1, null]"_s << Value(ValueList{u"a"_s, 1, nullptr});
    QTest::addRow("object keeps entry order") << u"{\"z\": 1, \"a\": {\"y\": false}}"_s
                                              << Value(ValueMap{{u"z"_s, 1}, {u"a"_s, ValueMap{{u"y"_s, false}}}});
    QTest::addRow("bytes") << u"{\"$bytes\": \"AAE=\"}"_s << Value(QByteArray("\x00\x01", 2));
}

void StoreToolTest::putKeepsJsonKinds()
{
    QFETCH(QString, json);
    QFETCH(Value, expected);
    const Run run = tool({u"put"_s, m_file, u"new"_s, json});
    QCOMPARE(run.exitCode, 0);
    auto store = openStore();
    QVERIFY(store);
    const Value stored = store->value(store->records().at(u"new"_s));
    QCOMPARE(stored, expected);
    // The extra comparison of entries checks that the map keeps the order its entries had in the
    // JSON.
    if (stored.asMap())
        QCOMPARE(stored.asMap()->entries(), expected.asMap()->entries());
}

void StoreToolTest::deleteRemovesTheRecord()
{
    QCOMPARE(tool({u"delete"_s, m_file, u"b1"_s}).exitCode, 0);
    // The second delete finds no live b1 and exits with 1.
    QCOMPARE(tool({u"delete"_s, m_file, u"b1"_s}).exitCode, 1);
    QCOMPARE(tool({u"get"_s, m_file, u"b1"_s}).exitCode, 1);
    // The superseded count rises from 1 to 2 once b1's record has been deleted.
    QVERIFY(tool({u"check"_s, m_file}).out.contains("superseded: 2\n"));
}

void StoreToolTest::compactKeepsOnlyTheLiveRecords()
{
    const Run before = tool({u"dump"_s, m_file});
    QCOMPARE(before.exitCode, 0);
    const qint64 sizeBefore = QFileInfo(m_file).size();
    QVERIFY(!tool({u"check"_s, m_file}).out.contains("superseded: 0\n")); // "gone" written, then deleted

    const Run compacted = tool({u"compact"_s, m_file});
    QVERIFY2(compacted.exitCode == 0, compacted.err.constData());
    QCOMPARE(tool({u"dump"_s, m_file}).out, before.out);
    QVERIFY(tool({u"check"_s, m_file}).out.contains("superseded: 0\n"));
    // The file must shrink, because the frames of superseded and deleted records are not copied.
    QVERIFY(QFileInfo(m_file).size() < sizeBefore);
}

void StoreToolTest::checkReportsDamageWithoutChangingTheFile_data()
{
    QTest::addColumn<QByteArray>("tail");
    QTest::addColumn<QByteArray>("report");
    // Two bytes are too few to make a frame, so the damage is reported at the old end of the file.
    QTest::addRow("two stray bytes") << QByteArray("\x01\x02") << QByteArray("damage: damaged frame at offset");
    // Well checksummed but with an unknown key kind.
    QTest::addRow("undecodable frame") << QByteArray::fromHex("0A00000007000214185F")
                                       << QByteArray("damage: undecodable frame at offset");
}

void StoreToolTest::checkReportsDamageWithoutChangingTheFile()
{
    QFETCH(QByteArray, tail);
    QFETCH(QByteArray, report);
    const Run clean = tool({u"check"_s, m_file});
    QCOMPARE(clean.exitCode, 0);
    QVERIFY(clean.out.startsWith("frames: 5\nlive records: 3\nsuperseded: 1\ndamage: none\n"));

    QFile f(m_file);
    QVERIFY(f.open(QIODevice::Append));
    // The old size is where the appended bytes begin, and the offset the report must name.
    const qint64 offset = f.size();
    f.write(tail);
    f.close();
    QVERIFY(f.open(QIODevice::ReadOnly));
    // A snapshot of the damaged file, to show that check changes none of its bytes.
    const QByteArray before = f.readAll();
    f.close();

    const Run run = tool({u"check"_s, m_file});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.out.contains(report + ' ' + QByteArray::number(offset)), run.out.constData());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
}

void StoreToolTest::lockedStoreIsRefused_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addRow("dump") << QStringList{u"dump"_s};
    QTest::addRow("put") << QStringList{u"put"_s, u"k"_s, u"1"_s};
    QTest::addRow("compact") << QStringList{u"compact"_s};
}

void StoreToolTest::lockedStoreIsRefused()
{
    QFETCH(QStringList, args);
    // held keeps the store open in this process for the whole of the tool's run.
    auto held = openStore();
    QVERIFY(held);
    // The file path goes right after the command word, as the tool's usage requires.
    args.insert(1, m_file);
    const Run run = tool(args);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains("in use by another process"), run.err.constData());
}

void StoreToolTest::badUsageExitsWithTwo_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addRow("no command") << QStringList{};
    QTest::addRow("unknown command") << QStringList{u"frobnicate"_s, u"x.tavrolog"_s};
    QTest::addRow("missing key") << QStringList{u"get"_s, u"FILE"_s};
    QTest::addRow("invalid JSON") << QStringList{u"put"_s, u"FILE"_s, u"k"_s, u"{nope"_s};
    // One more than the largest 32-bit unsigned value, so the integer key cannot be represented.
    QTest::addRow("integer key out of range") << QStringList{u"--int"_s, u"get"_s, u"FILE"_s, u"4294967296"_s};
    // 256 one-byte characters, one over the limit the row names.
    QTest::addRow("key over 255 bytes") << QStringList{u"get"_s, u"FILE"_s, u"k"_s.repeated(256)};
    QTest::addRow("not a store file") << QStringList{u"dump"_s, u"/etc/hostname"_s};
}

void StoreToolTest::badUsageExitsWithTwo()
{
    QFETCH(QStringList, args);
    // Rows that need the seeded store name it "FILE"; here it becomes the real path.
    args.replaceInStrings(u"FILE"_s, m_file);
    // The file's bytes before the run, to show that a usage error writes nothing.
    const QByteArray before = [&] { QFile f(m_file); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    QCOMPARE(tool(args).exitCode, 2);
    QFile f(m_file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
}

void StoreToolTest::notARegularFileIsRefused_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("fifo"); // else a symbolic link to /dev/zero
    QTest::addRow("check of a FIFO") << QStringList{u"check"_s} << true;
    QTest::addRow("dump of a FIFO") << QStringList{u"dump"_s} << true;
    QTest::addRow("put through a link to a device") << QStringList{u"put"_s, u"k"_s, u"1"_s} << false;
}

void StoreToolTest::notARegularFileIsRefused()
{
    QFETCH(QStringList, args);
    QFETCH(bool, fifo);
    // The seeded store is removed so that something other than a regular file can take its name.
    QVERIFY(QFile::remove(m_file));
    if (fifo)
        QCOMPARE(::mkfifo(QFile::encodeName(m_file).constData(), 0644), 0);
    else
        QVERIFY(QFile::link(u"/dev/zero"_s, m_file));
    args.insert(1, m_file);
    const Run run = tool(args);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains("is not a regular file"), run.err.constData());
}

void StoreToolTest::sparseFileIsReadOnlyAsFarAsItsFrames_data()
{
    QTest::addColumn<bool>("framesFirst"); // the store's frames, then the hole; else only a hole
    QTest::addRow("8 GiB of nothing behind a symbolic link") << false;
    QTest::addRow("frames followed by a 4 GiB hole") << true;
}

// Sparse files take no room on the disk, but read whole they would take gigabytes of memory.
void StoreToolTest::sparseFileIsReadOnlyAsFarAsItsFrames()
{
    QFETCH(bool, framesFirst);
    const QString target = m_dir->filePath(u"elsewhere"_s);
    QVERIFY(QFile::copy(m_file, target));
    const qint64 frames = QFileInfo(target).size();
    QFile sparse(target);
    // With frames first, the file grows by 4 GiB past its frames; otherwise it is 8 GiB with no
    // frames at all.
    const qint64 size = framesFirst ? frames + (qint64(4) << 30) : qint64(8) << 30;
    // Cutting the file to its frames (or to nothing) and then growing it leaves a hole that reads
    // as zeros.
    QVERIFY(sparse.open(QIODevice::ReadWrite) && sparse.resize(framesFirst ? frames : 0) && sparse.resize(size));
    sparse.close();
    QVERIFY(QFile::remove(m_file));
    // The store's name becomes a symbolic link to the sparse file elsewhere in the directory.
    QVERIFY(QFile::link(target, m_file));

    const Run check = tool({u"check"_s, m_file});
    QCOMPARE(check.exitCode, 1);
    const QByteArray counts = framesFirst ? "frames: 5\n" : "frames: 0\n";
    QVERIFY2(check.out.startsWith(counts), check.out.constData());
    // Damage starts right where the frames end: at the old size, or at 0 when there are none.
    QVERIFY2(check.out.contains("damage: damaged frame at offset " + QByteArray::number(framesFirst ? frames : 0)),
             check.out.constData());

    // The damaged file is kept aside and a new store starts beside it; the file linked to is
    // not the tool's to cut.
    const Run put = tool({u"put"_s, m_file, u"k"_s, u"1"_s});
    QCOMPARE(put.exitCode, 0);
    QVERIFY2(put.err.contains("warning: the store was damaged"), put.err.constData());
    // The linked file keeps its full size, so the tool neither truncated nor rewrote it.
    QCOMPARE(QFileInfo(target).size(), size);
    // The value written by the put is read back from the new store.
    QCOMPARE(tool({u"get"_s, m_file, u"k"_s}).out, QByteArray("1\n"));
}

void StoreToolTest::failedCompactionIsAWarning()
{
    {
        auto store = openStore();
        QVERIFY(store);
        // Each write of "k" supersedes the one before, so the next put from the tool finds enough
        // superseded records to try a compaction.
        for (int i = 0; i < int(format::kCompactMinSuperseded); ++i)
            QVERIFY(store->write({{u"k"_s, i}}).ok());
    }
    // Where the compaction writes its file stands a directory: the compaction fails, as on a full disk.
    QVERIFY(QDir().mkdir(m_dir->filePath(u"library"_s + QLatin1String(format::kCompactionExtension))));
    // Done twice to show that a failed compaction leaves the store usable, and that the next put
    // tries again and warns again.
    for (int i = 0; i < 2; ++i) {
        const Run put = tool({u"put"_s, m_file, u"k"_s, u"\"stored\""_s});
        QCOMPARE(put.exitCode, 0);
        QVERIFY2(put.err.contains("warning: the change was stored, but compacting the file failed"), put.err.constData());
    }
    QCOMPARE(tool({u"get"_s, m_file, u"k"_s}).out, QByteArray("\"stored\"\n"));
}

void StoreToolTest::recoverCopiesEveryIntactFrame_data()
{
    QTest::addColumn<QByteArray>("damaged");
    QTest::addColumn<QByteArray>("recovered");
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("skipped");
    QByteArray a, b, c;
    const Value one(1), two(u"two"_s), three(ValueList{3, u"drei"_s});
    // Three valid frames, two with text keys and one with an integer key, built by the same codec
    // the store uses.
    codec::appendFrame(a, u"a"_s, &one);
    codec::appendFrame(b, u"b"_s, &two);
    codec::appendFrame(c, 7u, &three);
    QByteArray flipped = b;
    // One bit of b is flipped; the row expects all of b's bytes to be skipped and a and c kept.
    flipped[6] = char(flipped[6] ^ 0x10);
    QByteArray badLength = a;
    // One bit of a is flipped; the row expects a skipped whole and b and c still found.
    badLength[2] = char(badLength[2] ^ 0x01);
    QTest::addRow("a damaged frame between intact ones") << a + flipped + c << a + c << 2 << int(b.size());
    QTest::addRow("a damaged first length") << badLength + b + c << b + c << 2 << int(a.size());
    // Fifty filler bytes between two frames are skipped, and the frame after them is found.
    QTest::addRow("garbage between frames") << a + QByteArray(50, '\xEE') + b << a + b << 2 << 50;
    // The last frame loses its final 3 bytes, so c.size() - 3 bytes are counted as skipped.
    QTest::addRow("a frame cut short at the end") << a + b + c.chopped(3) << a + b << 2 << int(c.size()) - 3;
    QTest::addRow("nothing damaged") << a + b + c << a + b + c << 3 << 0;
}

void StoreToolTest::recoverCopiesEveryIntactFrame()
{
    QFETCH(QByteArray, damaged);
    QFETCH(QByteArray, recovered);
    QFETCH(int, frames);
    QFETCH(int, skipped);
    // The source has the name of a damaged file set aside next to the store.
    const QString from = m_file + u".damaged-20261216-101500"_s;
    const QString to = m_dir->filePath(u"recovered.tavrolog"_s);
    QFile f(from);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(damaged) == damaged.size());
    f.close();
    const Run run = tool({u"recover"_s, from, to});
    QCOMPARE(run.exitCode, 0);
    // The report gives the number of frames copied, the destination, and the total of damaged
    // bytes skipped.
    QCOMPARE(run.out, "recovered " + QByteArray::number(frames) + " frames into " + QFile::encodeName(to) + "; skipped "
                          + QByteArray::number(skipped) + " damaged bytes\n");
    QFile out(to);
    QVERIFY(out.open(QIODevice::ReadOnly));
    QCOMPARE(out.readAll(), recovered);
    // An existing file is never overwritten.
    QCOMPARE(tool({u"recover"_s, from, to}).exitCode, 1);
}

// The tool with its output in a file, so that the test holds none of it, and the peak of its
// resident memory as the kernel counted it.
StoreToolTest::Measured StoreToolTest::measuredTool(const QStringList &args)
{
    const QString peakFile = m_dir->filePath(u"peak"_s);
    // Builds the argument vector "helper PEAKFILE TOOL args...", the form the helper expects.
    QList<QByteArray> words{QFile::encodeName(qEnvironmentVariable("TAVRO_PEAK_MEMORY")), QFile::encodeName(peakFile),
                            QFile::encodeName(qEnvironmentVariable("TAVRO_STORE_TOOL"))};
    for (const QString &arg : args)
        words.append(QFile::encodeName(arg));
    std::vector<char *> argv;
    // The pointers stay valid while words lives, which covers the spawn.
    for (QByteArray &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    // A sanitizer's quarantine holds freed memory back; what is measured is what the tool keeps.
    QByteArray sanitizer = "ASAN_OPTIONS=quarantine_size_mb=0:" + qgetenv("ASAN_OPTIONS");
    // This entry comes first, and any inherited ASAN_OPTIONS entry is left out, so the child sees
    // one ASAN_OPTIONS holding a zero quarantine followed by the inherited options.
    std::vector<char *> env{sanitizer.data()};
    for (char **e = environ; *e; ++e) {
        if (!QByteArray(*e).startsWith("ASAN_OPTIONS="))
            env.push_back(*e);
    }
    env.push_back(nullptr);
    const QByteArray output = QFile::encodeName(m_dir->filePath(u"printed"_s));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout goes to a file, so the test holds none of the output and can measure its
    // size afterwards.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    // posix_spawn takes argv[0] as a path and does no PATH search, so TAVRO_PEAK_MEMORY must name
    // the helper's file.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // A failed spawn or wait gives exit code -1 and zero sizes, which the callers' checks reject.
    if (spawned != 0 || ::waitpid(pid, &status, 0) != pid)
        return {-1, 0, 0};
    QFile peak(peakFile);
    // The peak is -1 when the helper wrote no file, and 0 when the file holds no number.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, QFileInfo(QFile::decodeName(output)).size(),
            peak.open(QIODevice::ReadOnly) ? peak.readAll().trimmed().toLongLong() : -1};
}

void StoreToolTest::printingCostsAFewTimesTheEncodedSize_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("value");
    // Each reference is five bytes in the file; built as a map of its own, or printed with its
    // store's name, it is a hundred times that.
    QByteArray references = char(format::ReferenceList) + storetest::le32(400000) + char(120) + QByteArray(120, 'r');
    for (quint32 i = 0; i < 400000; ++i)
        references += char(format::kIntegerKey) + storetest::le32(i);
    // One byte per element in the file, a whole value each in memory.
    const QByteArray truths = char(format::BoolList) + storetest::le32(2000000) + QByteArray(2000000, '\1');
    QTest::addRow("get of 400,000 references") << u"get"_s << references;
    QTest::addRow("dump of 400,000 references") << u"dump"_s << references;
    QTest::addRow("get of 2 million truth values") << u"get"_s << truths;
}

void StoreToolTest::printingCostsAFewTimesTheEncodedSize()
{
    QFETCH(QString, command);
    QFETCH(QByteArray, value);
    // The whole file is one raw frame, with the text key "big" and the value under test.
    const QByteArray file = storetest::rawFrame(storetest::textKey("big") + value);
    storetest::writeFile(m_file, file);
    const QStringList args = command == u"get" ? QStringList{command, m_file, u"big"_s} : QStringList{command, m_file};

    // check reads the same file without printing: the baseline of a run.
    const Measured baseline = measuredTool({u"check"_s, m_file});
    QCOMPARE(baseline.exitCode, 0);
    const Measured printed = measuredTool(args);
    QCOMPARE(printed.exitCode, 0);
    QVERIFY(baseline.peakBytes > 0 && printed.peakBytes > 0);
    // For the references, the file is a little over 2 MB, so the bound is about 16 MB.
    const qint64 bound = 8 * file.size();
    // Subtracting check's peak leaves only what printing adds: building the values and formatting
    // them.
    QVERIFY2(printed.peakBytes - baseline.peakBytes <= bound,
             qPrintable(u"%1 bytes more than check"_s.arg(printed.peakBytes - baseline.peakBytes)));
    // The printed text must stay under the same bound.
    QVERIFY2(printed.outputBytes <= bound, qPrintable(u"%1 bytes printed"_s.arg(printed.outputBytes)));
}

QTEST_GUILESS_MAIN(StoreToolTest)
#include "store_tool_test.moc"
