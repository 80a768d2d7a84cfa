// Store benchmark: puts, opens and compaction, side by side with SQLite holding the same records
// (one table key -> blob of the same encoded map, WAL, synchronous=OFF so neither side flushes).
// Prints the ratios the store is held to at the end of the run. Two scale cases stand beside them:
// the first read of one record holding a large map (20,000 to 80,000 entries: the time must grow
// in proportion), and opening an 8 MB list of record references against a mixed list of the same
// size (time and the memory the open needs).

#include "store/little_endian.h"
#include "store/store.h"
#include "store/store_codec.h"
#include "store/store_file.h"
#include "store/store_format.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <vector>

using namespace tavro;

namespace {

// Number of small vocabulary records held by the small store and the small SQLite database; the
// compaction source uses the first half of them as keys, two frames each, so it also holds 100000
// frames.
constexpr int kSmallRecords = 100000;
constexpr int kBooks = 100;
// With kBooks = 100, 500 pages of about 2 KB make roughly 100 MB of page text, which is what the
// open_books_100MB cases read.
constexpr int kPagesPerBook = 500; // of ~2 KB each: 1 MB of page texts per book

using Records = std::vector<std::pair<QString, Value>>;

// Builds repeatable pseudo-prose of at least `length` characters from `seed`: the same seed always
// yields the same text, and different seeds yield different word sequences.
QString words(int seed, int length)
{
    static const char *const vocabulary[] = {"der", "Abend", "kam", "langsam", "über", "die", "Stadt", "und",
                                             "niemand", "wusste", "warum", "Straßen", "still", "waren", "als",
                                             "ob", "sie", "auf", "etwas", "warteten"};
    // The loop stops only once `length` is reached, so the text can run past it by one word and
    // separator; the extra 16 reserved characters cover the longest word plus ". ".
    QString out;
    out.reserve(length + 16);
    // Scrambles the seed so that neighbouring seeds such as 1 and 2 start the sequence from
    // unrelated states.
    unsigned x = unsigned(seed) * 2654435761u + 1;
    while (out.size() < length) {
        // Each step advances x; bits 16 and up choose one of the 20 words, and bits 8 and up put
        // ". " after about one word in 13.
        x = x * 1103515245u + 12345u;
        out += QLatin1String(vocabulary[(x >> 16) % 20]);
        out += (x >> 8) % 13 == 0 ? QStringLiteral(". ") : QStringLiteral(" ");
    }
    return out;
}

// Eight text fields shaped like a vocabulary item; only id, word and context depend on i, with
// context drawn from words(i, 40), so records differ slightly in size.
Value smallRecord(int i)
{
    const QString n = QString::number(i);
    return ValueMap{{QStringLiteral("id"), QStringLiteral("word-") + n},
                    {QStringLiteral("word"), QStringLiteral("Abendstille") + n},
                    {QStringLiteral("context"), words(i, 40)},
                    {QStringLiteral("meaning"), QStringLiteral("the calm of the evening")},
                    {QStringLiteral("bookLanguage"), QStringLiteral("de-DE")},
                    {QStringLiteral("nativeLanguage"), QStringLiteral("English")},
                    {QStringLiteral("sourceTitle"), QStringLiteral("Der Abend")},
                    {QStringLiteral("createdAt"), QStringLiteral("2026-12-15T13:00:00.123")}};
}

// Every book shares the same 500 page texts and differs only in id and title; "pages" holds the
// page count as an integer beside the list of texts.
Value book(int i)
{
    // Built once on the first call, so the 500 calls to words() are paid once for all 100 books.
    static const QStringList pages = [] {
        QStringList p;
        for (int j = 0; j < kPagesPerBook; ++j)
            p.append(words(j, 2040));
        return p;
    }();
    return ValueMap{{QStringLiteral("id"), QStringLiteral("book-%1").arg(i)},
                    {QStringLiteral("title"), QStringLiteral("Book %1").arg(i)},
                    {QStringLiteral("pages"), kPagesPerBook},
                    {QStringLiteral("importedAt"), QStringLiteral("2026-12-15T13:00:00.123")},
                    {QStringLiteral("pageTexts"), pages}};
}

// The fixture shared by every benchmark: the temporary directory holding all generated files, the
// small records kept in memory for the put cases, and the paths of each file.
struct Data {
    QTemporaryDir dir;
    Records small;
    QString smallStore, smallDb, bookStore, bookDb, compactSource;
};

// Path of the store file `name` in dir, made of the name and the store extension.
QString storePath(const QString &dir, const QString &name)
{
    return QDir(dir).filePath(name + QLatin1String(format::kStoreExtension));
}

// Ends the whole process with exit code 1 on any failed step, so a broken setup never produces a
// timing.
void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "store_bench: %s failed\n", what);
        std::exit(1);
    }
}

// Opens or creates the database with WAL and synchronous=OFF and makes sure table kv exists; the
// caller closes the handle.
sqlite3 *openDb(const QString &path)
{
    sqlite3 *db = nullptr;
    check(sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK, "sqlite3_open");
    check(sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF;"
                           "CREATE TABLE IF NOT EXISTS kv(key TEXT PRIMARY KEY, value BLOB NOT NULL);",
                       nullptr, nullptr, nullptr) == SQLITE_OK,
          "sqlite3 setup");
    return db;
}

// One autocommit INSERT per record, as the store does one append per put.
void sqlitePutAll(sqlite3 *db, const Records &records)
{
    sqlite3_stmt *insert = nullptr;
    // Prepared once and reused for every record, so the loop pays for binding and stepping, not
    // for parsing the statement.
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO kv(key, value) VALUES(?1, ?2)", -1, &insert, nullptr);
    for (const auto &[key, value] : records) {
        const QByteArray k = key.toUtf8();
        // Values go through the same encoder the store uses, so both sides hold the same bytes for
        // each record.
        const QByteArray blob = codec::encodeValue(value);
        // SQLITE_STATIC is enough because k and blob stay alive until after sqlite3_step has run.
        sqlite3_bind_text(insert, 1, k.constData(), int(k.size()), SQLITE_STATIC);
        sqlite3_bind_blob(insert, 2, blob.constData(), int(blob.size()), SQLITE_STATIC);
        check(sqlite3_step(insert) == SQLITE_DONE, "sqlite3 insert");
        // Resetting lets the same statement be stepped again with the next record's bindings.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
}

// Setup only: all records go to the store in a single write call, not through one put each.
void writeStore(const QString &dir, const QString &name, const Records &records)
{
    auto file = StoreFile::open(dir, name);
    check(file.ok(), "open store");
    QList<StoreFile::Change> changes;
    for (const auto &[key, value] : records)
        changes.append({key, value});
    check((*file)->write(changes).ok(), "write store");
}

// Builds every fixture on the first call and keeps the Data object for the rest of the process, so
// its directory and files stay in place for every benchmark; main calls this before any timing
// starts.
Data &data()
{
    static Data *d = [] {
        auto *d = new Data;
        const QString dir = d->dir.path();
        for (int i = 0; i < kSmallRecords; ++i)
            d->small.emplace_back(QStringLiteral("word-%1").arg(i, 6, 10, QLatin1Char('0')), smallRecord(i));
        Records books;
        for (int i = 0; i < kBooks; ++i)
            books.emplace_back(QStringLiteral("book-%1").arg(i, 3, 10, QLatin1Char('0')), book(i));

        writeStore(dir, QStringLiteral("small"), d->small);
        writeStore(dir, QStringLiteral("books"), books);
        d->smallStore = storePath(dir, QStringLiteral("small"));
        d->bookStore = storePath(dir, QStringLiteral("books"));
        d->smallDb = QDir(dir).filePath(QStringLiteral("small.sqlite"));
        d->bookDb = QDir(dir).filePath(QStringLiteral("books.sqlite"));
        // Both databases are filled the same way from the same records as the two stores.
        for (const auto &[path, records] : {std::pair{d->smallDb, &d->small}, std::pair{d->bookDb, &books}}) {
            sqlite3 *db = openDb(path);
            // One transaction for the whole fill keeps setup short; the timed putSqlite case runs
            // without it.
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
            sqlitePutAll(db, *records);
            // The TRUNCATE checkpoint moves the WAL into the main database file and empties the
            // WAL, so the open cases read the database alone.
            sqlite3_exec(db, "COMMIT; PRAGMA wal_checkpoint(TRUNCATE);", nullptr, nullptr, nullptr);
            sqlite3_close(db);
        }

        // Half the frames superseded, live and dead frames alternating: every key is written
        // once and then again right after the next key's first frame.
        QByteArray bytes;
        const int keys = kSmallRecords / 2;
        // With keys = 50000: i = 0 writes key 0; i = 1 writes key 1, then key 0 again with record
        // 1's value; the last pass, i = 50000, writes only key 49999's second frame. That makes
        // 100000 frames, 50000 of them superseded.
        for (int i = 0; i <= keys; ++i) {
            if (i < keys)
                codec::appendFrame(bytes, d->small[i].first, &d->small[i].second);
            if (i > 0)
                codec::appendFrame(bytes, d->small[i - 1].first, &d->small[i].second);
        }
        // The raw frame bytes go to a separate file that compactStore copies afresh before each
        // iteration.
        d->compactSource = QDir(dir).filePath(QStringLiteral("compact-source.bin"));
        QFile out(d->compactSource);
        check(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size(), "write compaction source");
        // Written to stderr, away from the benchmark report.
        std::fprintf(stderr, "store files: small %lld bytes, books %lld bytes, compaction source %lld bytes\n",
                     QFileInfo(d->smallStore).size(), QFileInfo(d->bookStore).size(), qint64(bytes.size()));
        return d;
    }();
    return *d;
}

// Awaits each put before starting the next, so puts never overlap; failures are counted instead of
// stopping the run, and the caller requires zero.
QCoro::Task<int> putEach(Store *store, const Records &records)
{
    int failures = 0;
    for (const auto &[key, value] : records) {
        const auto done = co_await store->put(key, value);
        failures += done.ok() ? 0 : 1;
    }
    co_return failures;
}

// Each iteration starts from an empty store in a new directory; with setup and close paused, only
// the 100000 puts are timed.
void putStore(benchmark::State &state)
{
    const Records &records = data().small;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        Stores::initialise(dir.path());
        Store *store = *QCoro::waitFor(Stores::open(QStringLiteral("vocab")));
        state.ResumeTiming();
        check(QCoro::waitFor(putEach(store, records)) == 0, "put");
        state.PauseTiming();
        // Closed while the temporary directory still exists, since the directory is removed when
        // it goes out of scope at the end of the loop body.
        Stores::closeAll();
        state.ResumeTiming();
    }
    // Lets the report show puts per second.
    state.SetItemsProcessed(state.iterations() * qint64(records.size()));
}

// The SQLite counterpart of putStore: a fresh database per iteration, and only the inserts are
// timed.
void putSqlite(benchmark::State &state)
{
    const Records &records = data().small;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        sqlite3 *db = openDb(dir.filePath(QStringLiteral("vocab.sqlite")));
        state.ResumeTiming();
        // No BEGIN here, so every INSERT commits on its own.
        sqlitePutAll(db, records);
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * qint64(records.size()));
}

// Times opening an existing store file up to its in-memory records; passing the record count to
// DoNotOptimize keeps that result in use.
void openStore(benchmark::State &state, bool books)
{
    const QString name = books ? QStringLiteral("books") : QStringLiteral("small");
    for (auto _ : state) {
        auto file = StoreFile::open(data().dir.path(), name);
        check(file.ok(), "open");
        benchmark::DoNotOptimize((*file)->records().size());
    }
}

// The baseline for opening: reading the whole store file into memory with a single read.
void readBytes(benchmark::State &state, bool books)
{
    const QString path = books ? data().bookStore : data().smallStore;
    for (auto _ : state) {
        QFile file(path);
        check(file.open(QIODevice::ReadOnly), "open file");
        // Qt::Uninitialized skips zero-filling the buffer, so only the read is timed.
        QByteArray bytes(file.size(), Qt::Uninitialized);
        check(file.read(bytes.data(), bytes.size()) == bytes.size(), "read file");
        benchmark::DoNotOptimize(bytes.data());
    }
}

// The SQLite side of an open: read every row, decode every blob and build a map keyed like the
// store's records.
void openSqlite(benchmark::State &state, bool books)
{
    const QString path = books ? data().bookDb : data().smallDb;
    for (auto _ : state) {
        sqlite3 *db = openDb(path);
        sqlite3_stmt *select = nullptr;
        sqlite3_prepare_v2(db, "SELECT key, value FROM kv", -1, &select, nullptr);
        std::map<StoreKey, Value> records;
        while (sqlite3_step(select) == SQLITE_ROW) {
            const auto *key = reinterpret_cast<const char *>(sqlite3_column_text(select, 0));
            const auto *blob = static_cast<const char *>(sqlite3_column_blob(select, 1));
            auto value = codec::decodeValue(QByteArrayView(blob, sqlite3_column_bytes(select, 1)));
            // sqlite3_column_bytes, called after sqlite3_column_text, gives the key's length in
            // UTF-8 bytes.
            records.emplace(QString::fromUtf8(key, sqlite3_column_bytes(select, 0)), std::move(*value));
        }
        sqlite3_finalize(select);
        sqlite3_close(db);
        benchmark::DoNotOptimize(records.size());
    }
}

// Each iteration rebuilds the same uncompacted file, opens it and checks that it has 50000
// superseded frames; only compact() is timed.
void compactStore(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString target = storePath(dir.path(), QStringLiteral("cmp"));
    for (auto _ : state) {
        state.PauseTiming();
        // QFile::copy does not overwrite, so the previous iteration's file is removed first.
        QFile::remove(target);
        check(QFile::copy(data().compactSource, target), "copy source");
        auto file = StoreFile::open(dir.path(), QStringLiteral("cmp"));
        check(file.ok() && (*file)->supersededFrames() == kSmallRecords / 2, "open for compaction");
        state.ResumeTiming();
        check((*file)->compact().ok(), "compact");
        state.PauseTiming();
        // Replacing the result with an error value destroys the open file while timing is paused,
        // so closing it is not counted.
        file = Error{};
        state.ResumeTiming();
    }
}

// The same bytes through the same 64000-byte chunks, flushed to disk like the compaction file.
void copyFile(benchmark::State &state)
{
    QTemporaryDir dir;
    const QByteArray target = QFile::encodeName(dir.filePath(QStringLiteral("copy.bin")));
    const QByteArray source = QFile::encodeName(data().compactSource);
    // Holds one chunk of format::kCopyChunk bytes.
    std::vector<char> buffer(format::kCopyChunk);
    for (auto _ : state) {
        const int in = ::open(source.constData(), O_RDONLY);
        const int out = ::open(target.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ssize_t n;
        // Reads until read() returns 0 at end of file; fsync afterwards makes the copy pay for the
        // flush, as compaction does.
        while ((n = ::read(in, buffer.data(), buffer.size())) > 0)
            check(::write(out, buffer.data(), size_t(n)) == n, "copy");
        ::fsync(out);
        ::close(out);
        ::close(in);
    }
}

// One record holding a map of n entries ("entry-000001": 1, ...), about 10 bytes each.
QByteArray encodedMap(int n)
{
    // Zero-padded keys, e.g. i = 1 gives "entry-000001" with value 1; the map is encoded once,
    // outside the timed loop.
    ValueMap map;
    for (int i = 0; i < n; ++i)
        map.insert(QStringLiteral("entry-%1").arg(i, 6, 10, QLatin1Char('0')), i);
    return codec::encodeValue(Value(map));
}

// Decodes the same encoded map on every iteration; state.range(0) is 20000, 40000 or 80000, and an
// 80000/20000 time ratio near 4 shows linear growth.
void firstReadOfMap(benchmark::State &state)
{
    const QByteArray encoded = encodedMap(int(state.range(0)));
    for (auto _ : state) {
        auto value = codec::decodeValue(encoded);
        check(value.ok() && value->asMap()->size() == state.range(0), "decode map");
    }
    // Reports the encoded size, so the time can be set against the bytes read.
    state.counters["record_KB"] = double(encoded.size()) / 1024.0;
}

constexpr int kReferences = 800000; // 10 bytes each: an 8 MB frame

// A store file of one record: either a list of record references (tag 12) to text keys
// "k0000001", ... or a mixed list of the same texts, which is about the same size.
QString writeListStore(const QString &dir, bool references)
{
    const QString name = references ? QStringLiteral("references") : QStringLiteral("mixed");
    QByteArray value;
    // Written by hand: tag, a u32 count, the length-prefixed text "library", then each reference
    // as a key tag, one length byte and the key.
    if (references) {
        le::appendU8(value, format::ReferenceList);
        le::appendU32(value, kReferences);
        le::appendU8(value, 7);
        value += "library";
        for (int i = 0; i < kReferences; ++i) {
            // 'k' plus seven digits, e.g. i = 42 gives "k0000042": 8 bytes, so each reference
            // takes 1 + 1 + 8 = 10 bytes and 800000 of them take 8 MB.
            const QByteArray key = QByteArray("k") + QByteArray::number(i).rightJustified(7, '0');
            le::appendU8(value, format::kTextKey);
            le::appendU8(value, std::uint8_t(key.size()));
            value += key;
        }
    } else {
        // The same key texts, encoded by the codec as ordinary text values.
        ValueList list;
        for (int i = 0; i < kReferences; ++i)
            list.append(Value(QStringLiteral("k%1").arg(i, 7, 10, QLatin1Char('0'))));
        value = codec::encodeValue(Value(list));
    }
    QByteArray frame;
    // Zero stands in for the frame length until the final size is known.
    le::appendU32(frame, 0);
    le::appendU8(frame, format::kTextKey);
    le::appendU8(frame, 4);
    frame += "list";
    frame += value;
    // Patches the length to the size the frame will have once the checksum is appended; this must
    // happen before the checksum is computed, because the checksum covers the length field.
    le::putU32(frame.data(), std::uint32_t(frame.size() + format::kChecksumSize));
    le::appendU32(frame, codec::crc32(frame));
    // The frame is written straight to the file, without going through StoreFile.
    QFile out(storePath(dir, name));
    check(out.open(QIODevice::WriteOnly) && out.write(frame) == frame.size(), "write list store");
    return name;
}

// The peak memory that opening the store adds, measured in a child process so that what earlier
// cases allocated does not hide it.
double openPeakMegabytes(const QString &dir, const QString &name)
{
    int pipeFds[2];
    check(::pipe(pipeFds) == 0, "pipe");
    // The child measures and reports; the parent only reads the figure and waits for the child to
    // end.
    const pid_t child = ::fork();
    if (child == 0) {
        rusage before{}, after{};
        ::getrusage(RUSAGE_SELF, &before);
        {
            // The second getrusage runs inside this block, while the opened file is still alive.
            auto file = StoreFile::open(dir, name);
            ::getrusage(RUSAGE_SELF, &after);
        }
        // ru_maxrss is a peak, so this is how far the open raised the peak; the division below
        // treats it as kilobytes, the unit Linux reports.
        const long grown = after.ru_maxrss - before.ru_maxrss;
        // The figure goes back through the pipe, and the child leaves with _exit, which skips the
        // exit handlers and static destructors it shares with the parent.
        ssize_t ignored = ::write(pipeFds[1], &grown, sizeof grown);
        (void)ignored;
        ::_exit(0);
    }
    long grown = -1;
    // Blocks until the child has written its figure; a short read ends the run through check.
    check(::read(pipeFds[0], &grown, sizeof grown) == sizeof grown, "read child's figure");
    ::waitpid(child, nullptr, 0);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    return double(grown) / 1024.0;
}

// Times opening a store of one 8 MB record; the file size and the child-measured peak memory are
// added as counters after the timed loop.
void openList(benchmark::State &state, bool references)
{
    QTemporaryDir dir;
    const QString name = writeListStore(dir.path(), references);
    for (auto _ : state) {
        auto file = StoreFile::open(dir.path(), name);
        check(file.ok() && (*file)->records().size() == 1, "open list store");
    }
    state.counters["file_MB"] = double(QFileInfo(storePath(dir.path(), name)).size()) / 1e6;
    state.counters["open_peak_MB"] = openPeakMegabytes(dir.path(), name);
}

// Keeps each benchmark's time per iteration for the ratios printed at the end.
class Recorder : public benchmark::ConsoleReporter {
public:
    // Benchmark name, e.g. "first_read_map/80000", mapped to its fastest real time per iteration
    // in seconds.
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            // Only plain iteration runs count; aggregate rows, failed runs and runs with no
            // iterations are left out.
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0)
            {
                // The fastest of the repetitions: the least disturbed by other work on the machine.
                const double t = run.real_accumulated_time / double(run.iterations);
                // The function name plus "/" and the arguments rebuilds the names that main's
                // ratios look up.
                std::string name = run.run_name.function_name;
                if (!run.run_name.args.empty())
                    name += "/" + run.run_name.args;
                // The first repetition inserts its time; each later one keeps the smaller of the
                // two.
                auto [it, inserted] = seconds.try_emplace(name, t);
                if (!inserted)
                    it->second = std::min(it->second, t);
            }
        }
        // The normal console report is still printed.
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Lets the standard benchmark flags on the command line, such as filters, apply to the run.
    benchmark::Initialize(&argc, argv);
    // Builds every fixture before any timing, so no case pays for it.
    data();

    using benchmark::kMillisecond;
    // Collects the comparison cases so that all of them get repetitions below.
    std::vector<benchmark::internal::Benchmark *> registered;
    // One iteration is already 100000 puts into a fresh store.
    registered.push_back(benchmark::RegisterBenchmark("put_100k/store", putStore)->Iterations(1)->Unit(kMillisecond));
    registered.push_back(benchmark::RegisterBenchmark("put_100k/sqlite", putSqlite)->Iterations(1)->Unit(kMillisecond));
    // Each pass registers the store, read_bytes and sqlite cases for one data set, first books and
    // then the small records.
    for (const bool books : {true, false}) {
        const std::string what = books ? "open_books_100MB" : "open_small_100k";
        registered.push_back(benchmark::RegisterBenchmark((what + "/store").c_str(), [books](auto &s) { openStore(s, books); })
            ->Iterations(5)->Unit(kMillisecond));
        registered.push_back(benchmark::RegisterBenchmark((what + "/read_bytes").c_str(), [books](auto &s) { readBytes(s, books); })
            ->Iterations(5)->Unit(kMillisecond));
        registered.push_back(benchmark::RegisterBenchmark((what + "/sqlite").c_str(), [books](auto &s) { openSqlite(s, books); })
            ->Iterations(3)->Unit(kMillisecond));
    }
    registered.push_back(benchmark::RegisterBenchmark("compact_50pct/store", compactStore)->Iterations(5)->Unit(kMillisecond));
    registered.push_back(benchmark::RegisterBenchmark("compact_50pct/file_copy", copyFile)->Iterations(5)->Unit(kMillisecond));

    // Repetitions let the ratios use each side's fastest run on a machine shared with other work.
    for (auto *b : registered)
        b->Repetitions(3)->ReportAggregatesOnly(false);

    // The scale cases are not in `registered`, so they run without repetitions; each Arg becomes
    // state.range(0).
    benchmark::RegisterBenchmark("first_read_map", firstReadOfMap)
        ->Arg(20000)->Arg(40000)->Arg(80000)->Iterations(3)->Unit(kMillisecond);
    benchmark::RegisterBenchmark("open_8MB_list/references", [](auto &s) { openList(s, true); })
        ->Iterations(3)->Unit(kMillisecond);
    benchmark::RegisterBenchmark("open_8MB_list/mixed", [](auto &s) { openList(s, false); })
        ->Iterations(3)->Unit(kMillisecond);
    Recorder recorder;
    // The Recorder collects the fastest time of each case while the runs are printed.
    benchmark::RunSpecifiedBenchmarks(&recorder);
    benchmark::Shutdown();

    auto &t = recorder.seconds;
    // A ratio is printed only when both cases ran, so cases left out by a filter just drop their
    // line.
    const auto ratio = [&](const char *label, const std::string &a, const std::string &b, const char *target) {
        if (t.count(a) && t.count(b))
            std::printf("%-40s %6.2fx   (target %s)\n", label, t[a] / t[b], target);
    };
    std::printf("\nRatios\n");
    // Put rate is the inverse of time, so the SQLite time goes on top: 3 means the store puts
    // three times as fast.
    ratio("put rate, store vs SQLite", "put_100k/sqlite", "put_100k/store", ">= 3");
    // Store open time over the time to read the same bytes, so a ratio of 3 means the open takes
    // three times as long as the read.
    ratio("open 100 MB books vs reading the bytes", "open_books_100MB/store", "open_books_100MB/read_bytes", "<= 3");
    ratio("open 100k records vs reading the bytes", "open_small_100k/store", "open_small_100k/read_bytes", "<= 3");
    ratio("compaction vs a plain file copy", "compact_50pct/store", "compact_50pct/file_copy", "<= 1.5");
    // Map sizes of 80000 and 20000 entries give a factor of 4, so linear decoding shows a ratio
    // near 4.
    ratio("first read, map of 80k vs 20k entries", "first_read_map/80000", "first_read_map/20000", "about 4");
    ratio("open 8 MB references vs mixed list", "open_8MB_list/references", "open_8MB_list/mixed", "about 1");
    return 0;
}
