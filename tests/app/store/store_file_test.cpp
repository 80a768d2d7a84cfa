/*
 * Tests the file behind a store: each change is appended as a frame, and the frames are replayed
 * at open. A torn append is cut off, other damage is kept aside, and the file is rewritten by
 * compaction once enough frames are superseded. Some tests use StoreFile directly through
 * openFile; others go through the Stores registry and its coroutines, which init points at a fresh
 * temporary directory and cleanup closes before that directory is removed. Locking across
 * processes is checked by running this same binary with --hold-lock, which main routes to holdLock
 * before any test object exists. Helpers from store_test_util build frames byte by byte, so the
 * file on disk can be compared exactly.
 */
#include "store/store.h"
#include "store/store_file.h"
#include "store/store_format.h"
#include "tests/app/store/store_test_util.h"

#include <QCoroTask>
#include <QDir>
#include <QLoggingCategory>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace tavro;
using namespace storetest;
using namespace Qt::StringLiterals;

namespace {

using Records = QList<std::pair<StoreKey, Value>>;

// Each record is decoded through file.value, so comparisons see values in the order records()
// gives and not positions in the file.
Records recordsOf(const StoreFile &file)
{
    Records out;
    for (const auto &[key, record] : file.records())
        out.append({key, file.value(record)});
    return out;
}

// Replays frames the way opening a store does, to know what each prefix of a file holds.
void apply(std::map<StoreKey, Value> &state, const StoreKey &key, const std::optional<Value> &value)
{
    // A std::nullopt stands for a deletion frame, so the key is dropped.
    if (value)
        state.insert_or_assign(key, *value);
    else
        state.erase(key);
}

Records toRecords(const std::map<StoreKey, Value> &state)
{
    Records out;
    for (const auto &[key, value] : state)
        out.append({key, value});
    return out;
}

// Child mode of this binary: hold a store open (and so its lock) until stdin closes.
int holdLock(const QString &dir, const QString &name)
{
    // The lock is held for as long as file lives, which is until this function returns.
    auto file = StoreFile::open(dir, name);
    if (!file) {
        // Exit code 3, with the refusal printed on stdout, lets the parent tell a refused open
        // from a crash.
        std::cout << "refused: " << file.error().message.toStdString() << std::endl;
        return 3;
    }
    std::cout << "locked" << std::endl;
    std::string line;
    // Blocks until the parent writes a line or closes its write channel; either one ends the hold.
    std::getline(std::cin, line);
    return 0;
}

} // namespace

class StoreFileTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void missingFileIsCreatedEmpty();
    void valuesComeBackAfterReopen();
    void keysAreOrderedByUtf16CodeUnits();
    void namesAreCaseInsensitiveAndOpensShared();
    void changesAreVisibleBeforeTheWriteIsAwaited();
    void supersededFramesAreCounted();
    void overlongKeyIsRefusedBeforeAnythingChanges();
    void damagedTailIsCut_data();
    void damagedTailIsCut();
    void undecodableFrameFailsTheOpenAndLeavesTheFile_data();
    void undecodableFrameFailsTheOpenAndLeavesTheFile();
    void compactionThreshold_data();
    void compactionThreshold();
    void compactionStopsAtAnUnexpectedEndOfFile();
    void recordsNotYetReadSurviveACompaction();
    void compactionLeftoverIsSettled_data();
    void compactionLeftoverIsSettled();
    void lockHeldByAnotherProcessFailsTheOpen();
    void openerThatOutlivesTheLockFileDoesNotShareTheStore();
    void failedAppendRollsBackMemoryAndFileEnd();
    void failedCompactionLeavesTheWriteStored();
    void notARegularFileIsRefused_data();
    void notARegularFileIsRefused();
    void fileBehindASymbolicLinkIsNeverCut();
    void anyDamageKeepsExactlyTheFramesBeforeIt();
    void largeFramesAreCheckedPieceByPiece_data();
    void largeFramesAreCheckedPieceByPiece();

private:
    // Every file of the store shares the base name "s", and the extension picks the store file,
    // its lock or its compaction file.
    QString path(const char *extension) const { return m_dir->filePath(u"s"_s + QLatin1String(extension)); }
    QString storePath() const { return path(format::kStoreExtension); }
    std::unique_ptr<StoreFile> openFile()
    {
        // On failure the message is logged and nullptr returned, so a caller can check with
        // QVERIFY(store) and still see why it failed.
        auto file = StoreFile::open(m_dir->path(), u"s"_s);
        if (!file)
            qWarning() << file.error().message;
        return file ? std::move(file.value()) : nullptr;
    }

    // Starts this binary holding the store "s"; its first line says "locked" or why not.
    void startHolder(QProcess &child, const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
    {
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {u"--hold-lock"_s, m_dir->path(), u"s"_s});
    }
    static QByteArray firstLine(QProcess &child)
    {
        // Waits up to 20 seconds for a line. On timeout it returns an empty array, so the
        // comparison that follows fails instead of hanging.
        if (!child.canReadLine() && !child.waitForReadyRead(20000))
            return {};
        return child.readLine().trimmed();
    }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void StoreFileTest::init()
{
    // Each test gets its own empty directory, and Stores::initialise points the registry at it.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    Stores::initialise(m_dir->path() + u"/"_s);
}

void StoreFileTest::cleanup()
{
    // Stores are closed first, releasing their locks and files, and only then is the directory
    // deleted.
    Stores::closeAll();
    m_dir.reset();
}

void StoreFileTest::missingFileIsCreatedEmpty()
{
    {
        // The inner scope closes the file before the checks after it.
        auto file = openFile();
        QVERIFY(file);
        QVERIFY(file->records().empty());
        QVERIFY(QFile::exists(storePath()));
        QVERIFY(QFile::exists(path(format::kLockExtension)));
    }
    // Closing leaves the empty store file behind but deletes the lock file.
    QCOMPARE(QFileInfo(storePath()).size(), 0);
    QVERIFY(!QFile::exists(path(format::kLockExtension)));
}

void StoreFileTest::valuesComeBackAfterReopen()
{
    const ValueMap book{{u"title"_s, u"Faust"_s}, {u"pages"_s, 12}, {u"color"_s, qint64(4278225807)},
                        {u"pct"_s, 18.0}, {u"pageTexts"_s, QStringList{u"one"_s, u"two"_s}},
                        {u"reply"_s, ValueList{u"x"_s, ValueMap{{u"n"_s, nullptr}}}}};
    // QCoro::waitFor runs each coroutine to completion, so each step below is finished before the
    // next one starts.
    Store *store = *QCoro::waitFor(Stores::open(u"library"_s));
    QVERIFY(QCoro::waitFor(store->put(u"b1"_s, book)).ok());
    QVERIFY(QCoro::waitFor(store->put(7u, u"seven"_s)).ok());
    QVERIFY(QCoro::waitFor(store->put(u"gone"_s, 1)).ok());
    // The put and remove of "gone" leave two frames, and after the reopen the key must still be
    // absent.
    QVERIFY(QCoro::waitFor(store->remove(u"gone"_s)).ok());
    Stores::closeAll();

    store = *QCoro::waitFor(Stores::open(u"library"_s));
    // The numeric key 7 sorts before the text key "b1".
    QCOMPARE(store->keys(), (QList<StoreKey>{7u, u"b1"_s}));
    QCOMPARE(store->get(u"b1"_s), Value(book));
    QCOMPARE(store->get(u"b1"_s).asMap()->entries(), book.entries());
    QVERIFY(!store->containsKey(u"gone"_s));
    QVERIFY(store->get(u"gone"_s).isNull());
}

void StoreFileTest::keysAreOrderedByUtf16CodeUnits()
{
    Store *store = *QCoro::waitFor(Stores::open(u"s"_s));
    // U+1F600 is a surrogate pair (0xD83D...) and so sorts before U+FFFD, unlike in code point order.
    const QList<StoreKey> keys{u"\uFFFD"_s, u"😀"_s, u"a"_s, u"Z"_s, 42u, u"ä"_s, 3u};
    for (const StoreKey &key : keys)
        QVERIFY(QCoro::waitFor(store->put(key, key.toDisplayString())).ok());
    // Numeric keys come first in numeric order, then text keys by UTF-16 code unit: "Z" (0x5A),
    // then "a" (0x61), then "ä" (0xE4).
    const QList<StoreKey> expected{3u, 42u, u"Z"_s, u"a"_s, u"ä"_s, u"😀"_s, u"\uFFFD"_s};
    QCOMPARE(store->keys(), expected);
    // values() follows the order of keys(), so the first value is the one stored under 3, which is
    // its display string.
    QCOMPARE(store->values().first(), Value(u"3"_s));
}

void StoreFileTest::namesAreCaseInsensitiveAndOpensShared()
{
    // A reading begun before any open (as the program does before it has an event loop) is the
    // one the opens wait for: a second reading of the file would find it locked.
    Stores::beginOpening(u"LIBRARY"_s);
    auto first = Stores::open(u"Library"_s);
    auto second = Stores::open(u"library"_s);
    Store *a = *QCoro::waitFor(std::move(first));
    Store *b = *QCoro::waitFor(std::move(second));
    // All three spellings name one store, so both opens give the same object.
    QCOMPARE(a, b);
    QCOMPARE(&Stores::lookup(u"LIBRARY"_s), a);
    // The store's name and its file name are in lower case, even though the first spelling used
    // was "LIBRARY".
    QCOMPARE(a->name(), u"library"_s);
    QVERIFY(QFile::exists(m_dir->filePath(u"library"_s + QLatin1String(format::kStoreExtension))));
}

void StoreFileTest::changesAreVisibleBeforeTheWriteIsAwaited()
{
    Store *store = *QCoro::waitFor(Stores::open(u"settings"_s));
    // Neither task has been awaited yet, but memory already shows each change at the call.
    auto put = store->put(u"fontSize"_s, 18.0);
    QCOMPARE(store->get(u"fontSize"_s), Value(18.0));
    auto del = store->remove(u"fontSize"_s);
    QVERIFY(!store->containsKey(u"fontSize"_s));
    // Awaiting the tasks only waits for the file; their results must both be ok.
    QVERIFY(QCoro::waitFor(std::move(put)).ok());
    QVERIFY(QCoro::waitFor(std::move(del)).ok());
    // Both frames reached the file in the order of the calls.
    QCOMPARE(readFile(m_dir->filePath(u"settings"_s + QLatin1String(format::kStoreExtension))),
             frame(u"fontSize"_s, 18.0) + deletion(u"fontSize"_s));
}

void StoreFileTest::supersededFramesAreCounted()
{
    Store *store = *QCoro::waitFor(Stores::open(u"s"_s));
    QVERIFY(QCoro::waitFor(store->put(u"a"_s, 1)).ok());
    QCOMPARE(store->supersededFrames(), 0u);
    QVERIFY(QCoro::waitFor(store->put(u"a"_s, 1)).ok()); // an equal value still writes
    QCOMPARE(store->supersededFrames(), 1u);
    const qint64 size = store->fileSize();
    // Removing a key that is not there writes no frame and supersedes nothing.
    QVERIFY(QCoro::waitFor(store->remove(u"absent"_s)).ok());
    QCOMPARE(store->fileSize(), size);
    // The repeated key gives a single deletion frame, which supersedes the second put: two
    // superseded frames in all.
    QVERIFY(QCoro::waitFor(store->removeAll({u"a"_s, u"a"_s})).ok());
    QCOMPARE(store->supersededFrames(), 2u);
    QCOMPARE(store->fileSize(), size + deletion(u"a"_s).size());
    Stores::closeAll();
    // After the reopen the count is rebuilt from the frames and comes out the same.
    QCOMPARE(QCoro::waitFor(Stores::open(u"s"_s)).value()->supersededFrames(), 2u);
}

void StoreFileTest::overlongKeyIsRefusedBeforeAnythingChanges()
{
    Store *store = *QCoro::waitFor(Stores::open(u"vocab"_s));
    // "é" takes two bytes in UTF-8, so this key is 127 × 2 + 1 = 255 bytes. The refused key below
    // is 128 × 2 = 256 bytes, although both keys are 128 UTF-16 code units long.
    const QString ok = u"é"_s.repeated(127) + u"a"_s;
    QVERIFY(QCoro::waitFor(store->put(ok, 1)).ok());
    const qint64 size = store->fileSize();
    // The batch is refused as a whole: "fine", valid on its own, reaches neither memory nor the
    // file, and the file size stays the same.
    const auto refused = QCoro::waitFor(store->putAll({{u"fine"_s, 2}, {u"é"_s.repeated(128), 3}}));
    QVERIFY(!refused.ok());
    QVERIFY(refused.error().message.contains(u"256"_s));
    QCOMPARE(store->keys(), QList<StoreKey>{ok});
    QCOMPARE(store->fileSize(), size);
    Stores::closeAll();
    // The reopen shows that nothing from the refused batch reached the file.
    QCOMPARE(QCoro::waitFor(Stores::open(u"vocab"_s)).value()->keys(), QList<StoreKey>{ok});
}

void StoreFileTest::damagedTailIsCut_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("framesKept");
    QTest::addColumn<bool>("keptAside"); // else cut quietly as a torn append
    const QByteArray f1 = frame(u"a"_s, 1), f2 = frame(u"b"_s, u"two"_s), f3 = frame(u"a"_s, 3.5);
    const QByteArray whole = f1 + f2 + f3;
    QByteArray badChecksum = whole;
    // One bit is flipped at byte 8 of the second frame, so its checksum no longer matches while
    // its length still does.
    badChecksum[f1.size() + 8] = char(badChecksum[f1.size() + 8] ^ 0x01);
    QByteArray pastEnd = whole;
    // The third frame's length becomes 1000, more than the bytes left, so the file ends the way an
    // append cut short would.
    pastEnd.replace(f1.size() + f2.size(), 4, le32(1000));
    QByteArray firstLength = whole;
    // Bit 0x40 is set in the fourth byte of the first frame's length, so the length runs past the
    // end although intact frames follow; this is damage, not a torn append.
    firstLength[3] = char(firstLength[3] ^ 0x40);
    // Byte 4 is no key kind, so these bytes do not begin like a frame cut short.
    QByteArray garbage(120, '\0');
    for (int i = 0; i < garbage.size(); ++i)
        garbage[i] = char(0x9D + 37 * i);
    // Fewer than four stray bytes cannot hold a length, so they are cut like a torn append.
    QTest::addRow("one stray byte") << whole + QByteArray(1, '\x1B') << 3 << false;
    QTest::addRow("three stray bytes") << whole + QByteArray(3, '\0') << 3 << false;
    QTest::addRow("last frame cut short") << whole.chopped(1) << 2 << false;
    QTest::addRow("length of the last frame past the end") << pastEnd << 2 << false;
    // A length of 7 is damage even though it comes last, because no frame is shorter than eight
    // bytes.
    QTest::addRow("length below eight") << whole + le32(7) + QByteArray(8, '\0') << 3 << true;
    QTest::addRow("bad checksum mid-file") << badChecksum << 1 << true;
    QTest::addRow("length of the first frame past the end, intact frames after it") << firstLength << 0 << true;
    QTest::addRow("garbage in place of the first frames") << garbage + f3 << 0 << true;
    QTest::addRow("a file of garbage") << garbage << 0 << true;
    QTest::addRow("garbage after the frames") << whole + garbage << 3 << true;
}

// A torn append is cut quietly; any other damage keeps the frames before it, keeps the damaged
// file whole beside the store and is reported.
void StoreFileTest::damagedTailIsCut()
{
    QFETCH(QByteArray, file);
    QFETCH(int, framesKept);
    QFETCH(bool, keptAside);
    const QList<QByteArray> frames{frame(u"a"_s, 1), frame(u"b"_s, u"two"_s), frame(u"a"_s, 3.5)};
    QByteArray kept;
    std::map<StoreKey, Value> expected;
    const QList<std::pair<StoreKey, Value>> changes{{u"a"_s, 1}, {u"b"_s, u"two"_s}, {u"a"_s, 3.5}};
    // Only the frames expected to survive are replayed, giving the records the store must hold.
    for (int i = 0; i < framesKept; ++i) {
        kept += frames[i];
        apply(expected, changes[i].first, changes[i].second);
    }
    writeFile(storePath(), file);
    // QTest::ignoreMessage both silences the warning and requires it: if the warning never comes,
    // the test fails.
    if (keptAside)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"store \"s\" is damaged at offset"_s));
    {
        auto store = openFile();
        QVERIFY(store);
        QCOMPARE(recordsOf(*store), toRecords(expected));
        QCOMPARE(store->damage().has_value(), keptAside);
        if (keptAside) {
            QCOMPARE(store->damage()->store, u"s"_s);
            QCOMPARE(store->damage()->recordsKept, int(expected.size()));
            QVERIFY(QFileInfo(store->damage()->copyPath).fileName().startsWith(u"s.tavrolog.damaged-"_s));
            // The copy kept aside is byte for byte the file as it was before the cut.
            QCOMPARE(readFile(store->damage()->copyPath), file);
        } else {
            QCOMPARE(readFile(storePath()), kept);
            // A quiet cut leaves no copy behind, only the store file and its lock.
            QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files).size(), 2); // the store and its lock
        }
        // Writing continues after what was kept.
        QVERIFY(store->write({{u"c"_s, true}}).ok());
    }
    // The store closed at the end of the inner scope. The kept frames plus "c" must now replay
    // with no damage reported, because the damaged bytes are gone from the store file.
    auto reopened = openFile();
    QVERIFY(reopened);
    QVERIFY(!reopened->damage());
    apply(expected, u"c"_s, true);
    QCOMPARE(recordsOf(*reopened), toRecords(expected));
}

void StoreFileTest::undecodableFrameFailsTheOpenAndLeavesTheFile_data()
{
    QTest::addColumn<QByteArray>("bad");
    QTest::addRow("key kind 2") << rawFrame(QByteArray("\x02\x00", 2));
    QTest::addRow("no key at all") << rawFrame({});
    QTest::addRow("key longer than the frame") << rawFrame(QByteArray("\x01\x09" "ab"));
    QTest::addRow("unassigned value tag") << rawFrame(textKey("k") + "\x0E");
    QTest::addRow("malformed UTF-8 in the key") << rawFrame(textKey("\xFF"));
    QTest::addRow("value past the frame's end") << rawFrame(textKey("k") + "\x04" + le32(50) + "x");
    // Record references are checked at open like every other kind, without being built.
    const QByteArray references = "\x0C" + le32(2) + "\x05" "books" + textKey("b1");
    QTest::addRow("reference to a key of kind 2") << rawFrame(textKey("k") + references + QByteArray("\x02\x00", 2));
    QTest::addRow("reference key in malformed UTF-8") << rawFrame(textKey("k") + references + textKey("\xC3\x28"));
    // The count says nine references, but only one follows.
    QTest::addRow("more references than bytes") << rawFrame(textKey("k") + "\x0C" + le32(9) + "\x01" "s" + textKey("x"));
}

void StoreFileTest::undecodableFrameFailsTheOpenAndLeavesTheFile()
{
    QFETCH(QByteArray, bad);
    // The bad frame sits between two good ones, and the open must fail instead of settling for the
    // frames before it, as it does with damage.
    const QByteArray file = frame(u"a"_s, 1) + bad + frame(u"b"_s, 2);
    writeFile(storePath(), file);
    const auto opened = StoreFile::open(m_dir->path(), u"s"_s);
    QVERIFY(!opened.ok());
    QVERIFY2(opened.error().message.contains(u"undecodable"_s), qPrintable(opened.error().message));
    // A failed open changes nothing on disk and removes the lock file it made.
    QCOMPARE(readFile(storePath()), file);
    QVERIFY(!QFile::exists(path(format::kLockExtension)));
}

void StoreFileTest::compactionThreshold_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<bool>("compacted");
    // The two rows sit one record either side of the point where 61 superseded frames are enough
    // to compact.
    QTest::addRow("61 superseded of 406 records") << 406 << true;
    QTest::addRow("61 superseded of 407 records") << 407 << false;
}

void StoreFileTest::compactionThreshold()
{
    QFETCH(int, records);
    QFETCH(bool, compacted);
    auto store = openFile();
    QList<StoreFile::Change> all;
    for (int i = 0; i < records; ++i)
        all.append({u"k%1"_s.arg(i), i});
    // All records go in as one batch, so each key has exactly one frame before the loop.
    QVERIFY(store->write(all).ok());
    for (int i = 0; i < 61; ++i) {
        // Each write supersedes the single frame of one of k0..k60. For i = 0 it writes 0 again,
        // which still counts.
        QVERIFY(store->write({{u"k%1"_s.arg(i), -i}}).ok());
        // The count rises by one per write, unless the 61st write compacts and resets it to 0.
        QCOMPARE(store->supersededFrames(), std::uint32_t(i == 60 && compacted ? 0 : i + 1));
    }
    // After a compaction the file holds one frame per live record, in their old order.
    QByteArray expected;
    for (int i = 61; i < records; ++i)
        expected += frame(u"k%1"_s.arg(i), i);
    for (int i = 0; i < 61; ++i)
        expected += frame(u"k%1"_s.arg(i), -i);
    const QByteArray onDisk = readFile(storePath());
    // The file matches the compacted layout only in the compacting row. In the other row it still
    // holds the 407 + 61 = 468 frames written.
    QCOMPARE(onDisk == expected, compacted);
    QCOMPARE(store->fileSize(), onDisk.size());
    // No compaction file is left in either case.
    QVERIFY(!QFile::exists(path(format::kCompactionExtension)));
    // Positions were recomputed: later writes and a reopen agree with memory.
    const Records before = recordsOf(*store);
    QVERIFY(store->write({{u"k0"_s, u"again"_s}}).ok());
    QVERIFY(store->compact().ok());
    store.reset();
    store = openFile();
    auto after = before;
    after[0].second = u"again"_s;
    QCOMPARE(recordsOf(*store), after);
    QCOMPARE(store->supersededFrames(), 0u);
}

void StoreFileTest::recordsNotYetReadSurviveACompaction()
{
    // Records read at open point into the file as it was then; a compaction replaces that file.
    QList<StoreFile::Change> all;
    std::map<StoreKey, Value> written;
    for (int i = 0; i < 200; ++i) {
        // Keys are padded to three digits, so their sorted order is the order of i and mid(61)
        // below lines up.
        all.append({u"k%1"_s.arg(i, 3, 10, QChar(u'0')), u"text %1 "_s.arg(i).repeated(50)});
        apply(written, all.back().first, all.back().second);
    }
    // The temporary StoreFile closes at the end of this statement, which releases the lock before
    // the next open.
    QVERIFY(openFile()->write(all).ok());
    auto store = openFile();
    for (int i = 0; i < 61; ++i)
        QVERIFY(store->write({{u"k%1"_s.arg(i, 3, 10, QChar(u'0')), i}}).ok());
    // Sixty-one supersessions among 200 records is past the threshold, so the count is back to 0.
    QCOMPARE(store->supersededFrames(), 0u); // compacted
    const Records now = recordsOf(*store);
    // The untouched records k061..k199 were read at open from the old file, and they must read the
    // same after the compaction.
    QCOMPARE(now.mid(61), toRecords(written).mid(61));
    store.reset();
    QCOMPARE(recordsOf(*openFile()), now);
}

void StoreFileTest::compactionStopsAtAnUnexpectedEndOfFile()
{
    auto store = openFile();
    QVERIFY(store->write({{u"a"_s, 1}, {u"b"_s, u"two"_s}}).ok());
    // The file loses its last bytes behind the store's back.
    const QByteArray cut = readFile(storePath()).chopped(3);
    writeFile(storePath(), cut);
    // The compaction fails with an error naming the unexpected end of the file.
    const auto compacted = store->compact();
    QVERIFY(!compacted.ok());
    QVERIFY2(compacted.error().message.contains(u"unexpected end of file"_s), qPrintable(compacted.error().message));
    // The store file is left exactly as it was.
    QCOMPARE(readFile(storePath()), cut);
    QVERIFY(!QFile::exists(path(format::kCompactionExtension)));
}

void StoreFileTest::compactionLeftoverIsSettled_data()
{
    QTest::addColumn<bool>("storeFileExists");
    QTest::addRow("beside a whole store file it is deleted") << true;
    QTest::addRow("instead of the store file it becomes it") << false;
}

void StoreFileTest::compactionLeftoverIsSettled()
{
    QFETCH(bool, storeFileExists);
    const QByteArray storeBytes = frame(u"old"_s, 1);
    const QByteArray compactBytes = frame(u"new"_s, 2);
    if (storeFileExists)
        writeFile(storePath(), storeBytes);
    // A compaction file is already in the directory before the open.
    writeFile(path(format::kCompactionExtension), compactBytes);
    if (!storeFileExists)
        QTest::ignoreMessage(QtInfoMsg, "restored the compacted file of store \"s\"");
    auto store = openFile();
    QVERIFY(store);
    QVERIFY(!QFile::exists(path(format::kCompactionExtension)));
    // If a store file is there, the leftover is deleted; if not, the leftover becomes the store
    // file and its records are read.
    QCOMPARE(readFile(storePath()), storeFileExists ? storeBytes : compactBytes);
    QCOMPARE(store->records().begin()->first, StoreKey(storeFileExists ? u"old"_s : u"new"_s));
}

void StoreFileTest::lockHeldByAnotherProcessFailsTheOpen()
{
    QProcess child;
    // The child holds "S" and this open asks for "s": because names are case-insensitive, they
    // compete for the same lock.
    child.start(QCoreApplication::applicationFilePath(), {u"--hold-lock"_s, m_dir->path(), u"S"_s});
    QVERIFY(child.waitForReadyRead(20000));
    QCOMPARE(child.readLine().trimmed(), "locked");

    const auto refused = StoreFile::open(m_dir->path(), u"s"_s);
    QVERIFY(!refused.ok());
    QVERIFY2(refused.error().message.contains(u"in use by another process"_s), qPrintable(refused.error().message));
    QVERIFY(QFile::exists(path(format::kLockExtension))); // the other process's lock file stays
    // Two overlapping opens share the one failed opening: both report it.
    auto first = Stores::open(u"s"_s);
    auto second = Stores::open(u"S"_s);
    for (auto *opening : {&first, &second}) {
        const auto failed = QCoro::waitFor(std::move(*opening));
        QVERIFY(!failed.ok());
        QVERIFY2(failed.error().message.contains(u"in use by another process"_s), qPrintable(failed.error().message));
    }
    // After the failure no store is registered under the name.
    QVERIFY(!Stores::find(u"s"_s));

    // Closing the child's stdin ends holdLock. Exit code 0 means the child held the lock normally,
    // and the store can be opened once the child is gone.
    child.closeWriteChannel();
    QVERIFY(child.waitForFinished(20000));
    QCOMPARE(child.exitCode(), 0);
    QVERIFY(openFile());
}

void StoreFileTest::openerThatOutlivesTheLockFileDoesNotShareTheStore()
{
    // A holds the store. B opens the lock file and is held just before flock (by a preloaded shim)
    // while A closes, deleting the lock file, and C opens the store with a new one. When B's flock
    // goes ahead it gets the lock of the deleted file, and must not take that for the store's.
    const QString gateLibrary = qEnvironmentVariable("TAVRO_FLOCK_GATE_LIBRARY");
    QVERIFY2(QFile::exists(gateLibrary), "TAVRO_FLOCK_GATE_LIBRARY names the flock shim");
    const QString gate = m_dir->filePath(u"gate"_s);

    QProcess a, b, c;
    startHolder(a);
    QCOMPARE(firstLine(a), "locked");

    QProcessEnvironment gated = QProcessEnvironment::systemEnvironment();
    gated.insert(u"LD_PRELOAD"_s, gateLibrary);
    gated.insert(u"TAVRO_FLOCK_GATE"_s, gate);
    // The shim comes before the sanitizer runtime in the preload order, which is harmless here.
    gated.insert(u"ASAN_OPTIONS"_s, gated.value(u"ASAN_OPTIONS"_s) + u":verify_asan_link_order=0"_s);
    startHolder(b, gated);
    // The test waits for the gate's .waiting file, which it takes as the sign that B is held
    // before flock.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(gate + u".waiting"_s), 20000);

    a.closeWriteChannel();
    QVERIFY(a.waitForFinished(20000));
    // Closing A removed the lock file, so C has to create a new one.
    QVERIFY(!QFile::exists(path(format::kLockExtension)));
    startHolder(c);
    QCOMPARE(firstLine(c), "locked");

    // The .go file releases B.
    writeFile(gate + u".go"_s, {});
    const QByteArray answer = firstLine(b);
    b.closeWriteChannel();
    c.closeWriteChannel();
    QVERIFY(b.waitForFinished(20000));
    QVERIFY(c.waitForFinished(20000));
    // B must refuse the store and exit with 3, holdLock's refusal code.
    QVERIFY2(answer.contains("in use by another process"), answer.constData());
    QCOMPARE(b.exitCode(), 3);
}

void StoreFileTest::failedAppendRollsBackMemoryAndFileEnd()
{
    auto store = openFile();
    QVERIFY(store->write({{u"a"_s, u"first"_s}}).ok());
    // Reopened, so the record the failed write replaces is one read from the file and not yet decoded.
    store.reset();
    store = openFile();
    const qint64 end = store->fileSize();

    // Let the file grow by a few bytes only: the append is cut short and then refused.
    rlimit old;
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default SIGXFSZ ends the process when a write passes the file size limit. With the signal
    // ignored, the write fails with an error instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tight = old;
    // The limit leaves room for only 10 bytes past the current end, too few for the first frame of
    // the batch.
    tight.rlim_cur = rlim_t(end + 10);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &tight), 0);
    const auto failed = store->write({{u"b"_s, u"x"_s.repeated(100)}, {u"a"_s, u"second"_s}});
    // The old limit and handler are restored right after the write, before any check can return
    // early.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(!failed.ok());
    // Neither "b" nor the new value of "a" is in memory; "a" still reads "first".
    QCOMPARE(recordsOf(*store), (Records{{u"a"_s, u"first"_s}}));
    QCOMPARE(store->fileSize(), end);
    // The bytes the cut-short append did write are removed from the file as well, not only
    // forgotten in memory.
    QCOMPARE(QFileInfo(storePath()).size(), end);
    // The rolled-back frame for "a" supersedes nothing.
    QCOMPARE(store->supersededFrames(), 0u);

    // A later write followed by a reopen shows the file ends exactly where it should.
    QVERIFY(store->write({{u"c"_s, 3}}).ok());
    store.reset();
    store = openFile();
    QCOMPARE(recordsOf(*store), (Records{{u"a"_s, u"first"_s}, {u"c"_s, 3}}));
}

void StoreFileTest::anyDamageKeepsExactlyTheFramesBeforeIt()
{
    // A small file from random operations, and what each prefix of its frames holds.
    QRandomGenerator random(20261215);
    const QList<StoreKey> keys{u"a"_s, u"bb"_s, 7u, u"ü"_s};
    QByteArray file;
    QList<qsizetype> frameEnds;
    QList<Records> afterFrames{Records{}};
    std::map<StoreKey, Value> state;
    for (int i = 0; i < 14; ++i) {
        const StoreKey key = keys[random.bounded(keys.size())];
        std::optional<Value> value;
        switch (random.bounded(5)) {
        case 0: value = Value(qint64(random.bounded(100000))); break;
        case 1: value = Value(u"t%1"_s.arg(i)); break;
        case 2: value = Value(ValueMap{{u"n"_s, i}, {u"l"_s, QStringList{u"x"_s}}}); break;
        case 3: value = Value(ValueList{i * 0.5, nullptr}); break;
        default: break; // a deletion (written even when absent: the file need not be minimal)
        }
        // frameEnds keeps each frame's end offset, and afterFrames[n] the records after the first
        // n frames.
        file += value ? frame(key, *value) : deletion(key);
        frameEnds.append(file.size());
        apply(state, key, value);
        afterFrames.append(toRecords(state));
    }
    // Counts the frames that end at or before offset. With ends {20, 45}, offset 30 gives 1.
    const auto framesBefore = [&](qsizetype offset) {
        return int(std::count_if(frameEnds.begin(), frameEnds.end(), [&](qsizetype e) { return e <= offset; }));
    };
    // Gives where frame index begins: 0 for the first frame, otherwise the end of the frame before
    // it.
    const auto frameStart = [&](int index) { return index == 0 ? qsizetype(0) : frameEnds[index - 1]; };

    // Every cut and flip is warned about; a failing row must not leave the other tests silenced.
    QLoggingCategory::setFilterRules(u"tavro.store.warning=false"_s);
    const auto restoreLogging = qScopeGuard([] { QLoggingCategory::setFilterRules({}); });
    // Every prefix is tried, from empty to whole. A cut inside frame n keeps exactly n frames and
    // cuts the file back to where frame n starts.
    for (qsizetype cut = 0; cut <= file.size(); ++cut) {
        writeFile(storePath(), file.left(cut));
        auto store = openFile();
        QVERIFY(store);
        const int kept = framesBefore(cut);
        QCOMPARE(recordsOf(*store), afterFrames[kept]);
        QCOMPARE(store->fileSize(), frameStart(kept));
    }
    for (qsizetype at = 0; at < file.size(); ++at) {
        for (const bool refreshChecksum : {false, true}) {
            QByteArray damaged = file;
            // Each byte is inverted in turn. When refreshChecksum holds and the byte lies outside
            // the 4-byte length, the frame's checksum is recomputed so the change gets past it.
            damaged[at] = char(damaged[at] ^ 0xFF);
            const int hit = framesBefore(at);
            const bool inLength = at - frameStart(hit) < 4;
            if (refreshChecksum && !inLength)
                fixChecksum(damaged, frameStart(hit));
            // Only a last frame whose length now runs past the end looks like an append cut short.
            const bool torn = hit == frameEnds.size() - 1 && inLength
                              && le::readU32(damaged.constData() + frameStart(hit)) > damaged.size() - frameStart(hit);
            writeFile(storePath(), damaged);
            const auto opened = StoreFile::open(m_dir->path(), u"s"_s);
            if (!refreshChecksum || inLength) {
                // A checksum catches every one-byte change.
                QVERIFY(opened.ok());
                QCOMPARE(recordsOf(*opened.value()), afterFrames[hit]);
                const auto &damage = opened.value()->damage();
                QCOMPARE(damage.has_value(), !torn);
                if (torn) {
                    QCOMPARE(opened.value()->fileSize(), frameStart(hit));
                } else {
                    QCOMPARE(damage->recordsKept, int(afterFrames[hit].size()));
                    QCOMPARE(readFile(damage->copyPath), damaged);
                    // Each copy is removed, so copies do not pile up over the hundreds of opens.
                    QVERIFY(QFile::remove(damage->copyPath));
                }
            } else if (!opened.ok()) {
                QCOMPARE(readFile(storePath()), damaged);
            } else {
                // Still decodable: the frames before the changed one are intact and the file whole.
                QCOMPARE(opened.value()->fileSize(), file.size());
            }
        }
    }
}

void StoreFileTest::largeFramesAreCheckedPieceByPiece_data()
{
    // Files of several megabytes: the file is checked through a buffer far smaller, so frames
    // straddle its edges or exceed it whole.
    QTest::addColumn<QList<int>>("textSizes");
    QTest::addColumn<int>("damagedFrame"); // -1 for none
    QTest::addColumn<bool>("cutShort");    // the damage: the file ends inside the frame, else a changed byte
    // Five frames of 700,000 characters each; in oversized, one frame of 3,500,000 characters sits
    // between two small ones.
    const QList<int> straddling{700000, 700000, 700000, 700000, 700000};
    const QList<int> oversized{1000, 3500000, 1000};
    QTest::addRow("frames across buffer edges") << straddling << -1 << false;
    QTest::addRow("a frame larger than the buffer") << oversized << -1 << false;
    QTest::addRow("bad checksum far into the file") << straddling << 3 << false;
    QTest::addRow("bad checksum in a frame larger than the buffer") << oversized << 1 << false;
    QTest::addRow("last frame cut short") << straddling << 4 << true;
    QTest::addRow("frame larger than the buffer cut short") << QList<int>{1000, 3500000} << 1 << true;
}

void StoreFileTest::largeFramesAreCheckedPieceByPiece()
{
    QFETCH(QList<int>, textSizes);
    QFETCH(int, damagedFrame);
    QFETCH(bool, cutShort);
    QByteArray file;
    qsizetype damagedStart = -1;
    Records expected;
    for (int i = 0; i < textSizes.size(); ++i) {
        const StoreKey key(u"k%1"_s.arg(i));
        const Value text(QString(textSizes[i], QChar(u'a' + i)));
        const QByteArray f = frame(key, text);
        // damagedStart is where the damaged frame begins, and expected keeps only the frames
        // before it.
        if (i == damagedFrame) {
            damagedStart = file.size();
            if (cutShort) {
                // The frame loses its last byte and nothing follows it, so the file ends inside
                // it.
                file += f.chopped(1);
                break;
            }
            QByteArray bad = f;
            // One bit is flipped in the middle of the frame. The frames after it are still
            // appended but must not be read.
            bad[bad.size() / 2] = char(bad[bad.size() / 2] ^ 0x01);
            file += bad;
            continue;
        }
        file += f;
        if (damagedFrame < 0 || i < damagedFrame)
            expected.append({key, text});
    }
    writeFile(storePath(), file);
    // A frame cut short is a torn append, cut quietly; a changed byte sets the file aside.
    if (damagedStart >= 0 && !cutShort)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"store \"s\" is damaged at offset"_s));
    auto store = openFile();
    QVERIFY(store);
    // In both cases the store is cut back to the start of the damaged frame, on disk as well as in
    // memory.
    QCOMPARE(store->fileSize(), damagedStart >= 0 ? damagedStart : file.size());
    QCOMPARE(QFileInfo(storePath()).size(), store->fileSize());
    QCOMPARE(recordsOf(*store), expected);
    QCOMPARE(store->damage().has_value(), damagedStart >= 0 && !cutShort);
}

void StoreFileTest::failedCompactionLeavesTheWriteStored()
{
    auto store = openFile();
    QVERIFY(store);
    // A directory where the compaction file goes: the compaction cannot create it, as on a full disk.
    QVERIFY(QDir().mkdir(path(format::kCompactionExtension)));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"Cannot create the compaction file"_s));
    // The first write creates "k" and the rest supersede it, kCompactMinSuperseded + 1 times in
    // all, which is enough to attempt a compaction.
    for (int i = 0; i <= int(format::kCompactMinSuperseded) + 1; ++i)
        QVERIFY(store->write({{u"k"_s, i}}).ok());
    // The failure is recorded on the store, while each write still returns ok.
    QVERIFY(store->compactionFailure());
    QVERIFY(store->write({{u"other"_s, true}}).ok()); // still usable
    store.reset();
    auto reopened = openFile();
    QVERIFY(reopened);
    // Both the last value of "k" and "other" survive the reopen.
    QCOMPARE(recordsOf(*reopened), (Records{{u"k"_s, int(format::kCompactMinSuperseded) + 1}, {u"other"_s, true}}));
}

void StoreFileTest::notARegularFileIsRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addRow("a FIFO") << u"fifo"_s;
    QTest::addRow("a symbolic link to a device") << u"device"_s;
}

void StoreFileTest::notARegularFileIsRefused()
{
    QFETCH(QString, kind);
    const QByteArray store = QFile::encodeName(storePath());
    // This row makes a FIFO with mkfifo; the other row links the store path to /dev/zero.
    if (kind == u"fifo")
        QCOMPARE(::mkfifo(store.constData(), 0644), 0);
    else
        QVERIFY(QFile::link(u"/dev/zero"_s, storePath()));
    const auto opened = StoreFile::open(m_dir->path(), u"s"_s);
    QVERIFY(!opened.ok());
    // Both kinds are refused with the same message.
    QVERIFY2(opened.error().message.contains(u"is not a regular file"_s), qPrintable(opened.error().message));
}

void StoreFileTest::fileBehindASymbolicLinkIsNeverCut()
{
    // Not a store file at all: zeros, as a sparse file reads.
    const QString target = m_dir->filePath(u"elsewhere"_s);
    QFile sparse(target);
    // Resizing to 64 MiB gives a target file that reads as zeros.
    QVERIFY(sparse.open(QIODevice::WriteOnly) && sparse.resize(64 << 20));
    sparse.close();
    QVERIFY(QFile::link(target, storePath()));
    // The zeros are damage at offset 0, so no frame is kept.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"store \"s\" is damaged at offset 0"_s));
    auto store = openFile();
    QVERIFY(store);
    QVERIFY(store->records().empty());
    QVERIFY(store->write({{u"k"_s, 1}}).ok());
    // The target keeps its full 64 MiB after the open and a write: the file the link points to was
    // not cut.
    QCOMPARE(QFileInfo(target).size(), qint64(64 << 20));
    // The copy kept aside is a link to the same target, not a copy of its bytes.
    QCOMPARE(QFileInfo(store->damage()->copyPath).symLinkTarget(), target);
}

int main(int argc, char **argv)
{
    // Started with --hold-lock, a directory and a name, the binary runs only holdLock and never
    // builds the test object.
    if (argc == 4 && qstrcmp(argv[1], "--hold-lock") == 0)
        return holdLock(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    QCoreApplication app(argc, argv);
    StoreFileTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "store_file_test.moc"
