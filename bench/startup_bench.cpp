// Start-up benchmark: the time from starting the program to its first frame on screen, with a
// library of 100 and of 1,000 books, against a minimal Qt Quick + Material window measured in
// the same run (minimal_window). Each iteration starts the yardstick and Tavro one after the
// other, so that both see the same machine load; the ratios of the medians are printed at the end.
//
// Needs a display: xvfb-run -a -s "-screen 0 1280x1024x24" build-bench/bin/startup_bench
//
// The libraries are made of the six sample books over and over (text, page texts and, for two of
// them, the cover image), about 210 KB a book as the sample books themselves are.

#include "library_entry.h"
#include "library_service.h"
#include "startup.h"
#include "store.h"
#include "tavro_application.h"
#include "timestamp.h"

#include <QCoro/QCoroTask>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(TavroThemePlugin)
Q_IMPORT_QML_PLUGIN(TavroSheetsPlugin)
Q_IMPORT_QML_PLUGIN(TavroScreensPlugin)

using namespace tavro;
using namespace Qt::StringLiterals;

namespace {

constexpr auto kChildFlag = "--first-frame-of";

// --- the measured program: Tavro as main() starts it --------------------------------------------

int runTavro(int argc, char *argv[], const QString &dataDirectory)
{
    QGuiApplication app(argc, argv);
    TavroApplication::prepareInterface();
    TavroApplication tavro;
    [](TavroApplication &tavro, QString directory) -> QCoro::Task<> {
        if (!co_await tavro.start(directory) || !tavro.window())
            ::_exit(1);
        QObject::connect(tavro.window(), &QQuickWindow::frameSwapped, qApp, [] {
            std::fputs("frame\n", stdout);
            std::fflush(stdout);
            ::_exit(0);
        }, Qt::QueuedConnection);
    }(tavro, dataDirectory);
    return app.exec();
}

// --- the libraries ---------------------------------------------------------------------------

QList<LibraryEntry> sampleBooks()
{
    QTemporaryDir scratch;
    Stores::initialise(scratch.path());
    QCoro::waitFor([]() -> QCoro::Task<> { co_await Stores::open(u"library"_s); }());
    QCoro::waitFor(LibraryService().seedSampleBooksIfNeeded());
    auto books = LibraryService().getAll();
    Stores::closeAll();
    return books;
}

QString prepareLibrary(const QString &directory, int books)
{
    static const QList<LibraryEntry> samples = sampleBooks();
    QDir().mkpath(directory);
    Stores::initialise(directory);
    QCoro::waitFor([]() -> QCoro::Task<> { co_await Stores::open(u"library"_s); }());
    Store &library = Stores::lookup(u"library"_s);
    QStringList sampleIds;
    for (const auto &sample : samples)
        sampleIds.append(sample.id);
    if (!QCoro::waitFor(library.put(LibraryService::seededIdsKey, sampleIds)).ok())
        qFatal("cannot write the benchmark's library");
    for (int i = 0; i < books; ++i) {
        LibraryEntry book = samples[i % samples.size()];
        book.id = u"book-%1"_s.arg(i, 4, 10, QChar(u'0'));
        book.title = u"%1 (%2)"_s.arg(book.title).arg(i);
        book.importedAt = isoTimestamp(QDateTime(QDate(2026, 1, 1), QTime(12, 0)).addSecs(-i));
        if (!QCoro::waitFor(library.put(book.id, Value(book.toMap()))).ok())
            qFatal("cannot write the benchmark's library");
    }
    Stores::closeAll();
    return directory;
}

// --- the measurement -------------------------------------------------------------------------

// Milliseconds from starting the program to its "frame" line.
double firstFrameMs(const QString &program, const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"TAVRO_BACKEND_URL"_s, u"http://127.0.0.1:9"_s); // no companion backend
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(60000)) {
            process.kill();
            process.waitForFinished();
            return -1;
        }
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    process.waitForFinished();
    return ms;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

QString g_self;
QString g_minimal;
QTemporaryDir *g_data = nullptr;
std::map<int, std::pair<double, double>> g_medians; // books -> (minimal, Tavro)

// The data directory with a library of that many books, made on first use.
QString libraryOf(int books)
{
    static std::map<int, QString> made;
    if (!made.contains(books))
        made[books] = prepareLibrary(QDir(g_data->path()).filePath(u"library-%1"_s.arg(books)), books);
    return made[books];
}

void firstFrame(benchmark::State &state)
{
    const int books = int(state.range(0));
    const QString directory = libraryOf(books);
    const QStringList tavroArguments{QString::fromLatin1(kChildFlag), directory};
    // One start each before measuring: the page cache then holds the files, as on a second start.
    firstFrameMs(g_minimal, {});
    firstFrameMs(g_self, tavroArguments);

    std::vector<double> minimal, tavro;
    for (auto _ : state) {
        const double yardstick = firstFrameMs(g_minimal, {});
        const double ours = firstFrameMs(g_self, tavroArguments);
        if (yardstick < 0 || ours < 0) {
            state.SkipWithError("a program showed no frame within 60 s");
            return;
        }
        minimal.push_back(yardstick);
        tavro.push_back(ours);
        state.SetIterationTime(ours / 1000);
    }
    g_medians[books] = {median(minimal), median(tavro)};
    state.counters["minimal_ms"] = median(minimal);
    state.counters["tavro_ms"] = median(tavro);
    state.counters["ratio"] = median(tavro) / median(minimal);
}

BENCHMARK(firstFrame)->Arg(100)->Arg(1000)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);

// Where the start-up time with a large library goes, in this process: opening the "library"
// store (it reads and checks the whole file), and what the shelf reads of a store just opened,
// against reading every entry whole as the shelf did before.
void openLibraryStore(benchmark::State &state)
{
    const QString directory = libraryOf(int(state.range(0)));
    for (auto _ : state) {
        Stores::initialise(directory);
        QCoro::waitFor([]() -> QCoro::Task<> { co_await Stores::open(u"library"_s); }());
        state.PauseTiming();
        Stores::closeAll();
        state.ResumeTiming();
    }
}
BENCHMARK(openLibraryStore)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

template<bool Whole>
void readShelf(benchmark::State &state)
{
    const QString directory = libraryOf(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        Stores::closeAll();
        Stores::initialise(directory);
        QCoro::waitFor([]() -> QCoro::Task<> { co_await Stores::open(u"library"_s); }());
        state.ResumeTiming();
        if constexpr (Whole)
            benchmark::DoNotOptimize(LibraryService().getAll());
        else
            benchmark::DoNotOptimize(LibraryService().getSummaries());
    }
    Stores::closeAll();
}
BENCHMARK_TEMPLATE(readShelf, false)->Name("shelfSummaries")->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(readShelf, true)->Name("wholeEntries")->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 3 && qstrcmp(argv[1], kChildFlag) == 0)
        return runTavro(argc, argv, QString::fromLocal8Bit(argv[2]));

    QCoreApplication app(argc, argv);
    g_self = QCoreApplication::applicationFilePath();
    g_minimal = QDir(QCoreApplication::applicationDirPath()).filePath(u"minimal_window"_s);
    QTemporaryDir data;
    g_data = &data;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\nFirst frame, medians (goal: at most 1.3x the minimal window at 1,000 books)\n");
    for (const auto &[books, times] : g_medians)
        std::printf("  %5d books: Tavro %.0f ms, minimal window %.0f ms, ratio %.2fx\n", books, times.second,
                    times.first, times.second / times.first);
    return 0;
}
