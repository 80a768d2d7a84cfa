// Start-up benchmark: the time from starting the program to its first frame on screen, with a
// library of 100 and of 1,000 books, against a minimal Qt Quick + Material window measured in
// the same run (minimal_window, with Qt's default renderer). Each iteration starts the yardstick
// and Tavro one after the other, so that both see the same machine load; the ratios of the medians are printed at the end,
// of wall time and of the processor time the programs used up to their first frame (user and
// system time of the child, all its threads; fairer than wall time on a shared machine).
// Where Tavro chooses Qt Quick's software renderer (no graphics device), the minimal window is
// also measured with that renderer, and that ratio printed beside the first.
//
// It also scrolls the shelf of 1,000 books from top to bottom at a steady speed and counts the
// frames that came late: those more than 1.5 refresh intervals after the one before.
//
// Needs a display: xvfb-run -a -s "-screen 0 1280x1024x24" build-bench/bin/startup_bench
//
// The libraries are made of the six sample books over and over (text, page texts and, for two of
// them, the cover image), about 210 KB a book as the sample books themselves are.

#include "models/library_entry.h"
#include "models/timestamp.h"
#include "screens/library_screen/cover_image_provider.h"
#include "services/library/data_directory.h"
#include "services/library/library_service.h"
#include "shell/renderer_choice.h"
#include "shell/tavro_application.h"
#include "speech/speech_startup.h"
#include "store/store.h"

#include <QCoro/QCoroTask>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(TavroThemePlugin)
Q_IMPORT_QML_PLUGIN(TavroSheetsPlugin)
Q_IMPORT_QML_PLUGIN(TavroScreensPlugin)

using namespace tavro;
using namespace Qt::StringLiterals;

namespace {

constexpr auto kChildFlag = "--first-frame-of";
constexpr auto kScrollFlag = "--scroll-shelf-of";
constexpr auto kMakeLibraryFlag = "--make-library";

// --- the measured program: Tavro as main() starts it --------------------------------------------

// Starts Tavro as main() does and runs then(window) once its window exists.
template<class Then>
int runTavro(int argc, char *argv[], const QString &dataDirectory, Then then)
{
    beginReadingStores(dataDirectory);
    QGuiApplication app(argc, argv);
    TavroApplication::prepareInterface();
    TavroApplication tavro;
    [](TavroApplication &tavro, QString directory, Then then) -> QCoro::Task<> {
        if (!co_await tavro.start(directory) || !tavro.window())
            ::_exit(1);
        then(tavro.window());
    }(tavro, dataDirectory, then);
    return app.exec();
}

// Prints "frame" and the renderer on the first frame and ends at once.
void reportFirstFrame(QQuickWindow *window)
{
    QObject::connect(window, &QQuickWindow::frameSwapped, qApp, [] {
        std::fputs(renderer_choice::usesSoftware() ? "frame software\n" : "frame default\n", stdout);
        std::fflush(stdout);
        ::_exit(0);
    }, Qt::QueuedConnection);
}

// Scrolls the shelf from top to bottom at a steady speed, then prints the frame intervals: their
// count, those longer than 1.5 refresh intervals, the median, the longest and the refresh interval.
void scrollShelf(QQuickWindow *window)
{
    constexpr double pixelsPerSecond = 1500; // some five rows of cards a second
    auto *grid = window->findChild<QQuickItem *>(u"bookGrid"_s);
    if (!grid) {
        std::fputs("no shelf\n", stdout);
        ::_exit(1);
    }
    const double distance = grid->property("contentHeight").toDouble() - grid->height();
    // Driven by the scene graph's animation clock, as a flick is; it quits the program when done.
    QQmlComponent animation(qmlEngine(grid));
    animation.setData("import QtQuick\nNumberAnimation { property: \"contentY\"; onFinished: Qt.quit() }", QUrl());
    QObject *scroll = animation.createWithInitialProperties(
        {{u"target"_s, QVariant::fromValue<QObject *>(grid)}, {u"from"_s, 0.0}, {u"to"_s, distance},
         {u"duration"_s, int(distance / pixelsPerSecond * 1000)}});
    if (!scroll) {
        std::fputs("no animation\n", stdout);
        ::_exit(1);
    }
    scroll->setParent(grid);

    // Swaps are reported on the render thread; the times are read once the animation has ended.
    auto *swaps = new std::vector<qint64>;
    swaps->reserve(100000);
    auto *clock = new QElapsedTimer;
    clock->start();
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [swaps, clock] { swaps->push_back(clock->nsecsElapsed()); },
                     Qt::DirectConnection);
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, window, [window, swaps] {
        QObject::disconnect(window, &QQuickWindow::frameSwapped, window, nullptr);
        const double refresh = 1000.0 / window->screen()->refreshRate();
        std::vector<double> intervals;
        for (size_t i = 1; i < swaps->size(); ++i)
            intervals.push_back(double((*swaps)[i] - (*swaps)[i - 1]) / 1e6);
        const auto late = std::count_if(intervals.begin(), intervals.end(), [&](double ms) { return ms > 1.5 * refresh; });
        std::sort(intervals.begin(), intervals.end());
        std::printf("scroll %zu %ld %.2f %.2f %.2f\n", intervals.size(), long(late),
                    intervals.empty() ? 0.0 : intervals[intervals.size() / 2],
                    intervals.empty() ? 0.0 : intervals.back(), refresh);
        std::fflush(stdout);
        ::_exit(0);
    });
    QMetaObject::invokeMethod(scroll, "start");
}

// Scrolls once start-up has settled: the speech engine is chosen after the first frame, and that
// starts the system's speech service, which keeps both cores busy for a while.
void reportScrolling(QQuickWindow *window)
{
    QObject::connect(&SpeechStartup::instance(), &SpeechStartup::ready, window, [window] {
        QTimer::singleShot(1000, window, [window] { scrollShelf(window); });
    });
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

// Processor time (user and system) in milliseconds, of this process or of its children waited for.
double cpuMs(int who)
{
    rusage usage{};
    ::getrusage(who, &usage);
    const auto ms = [](const timeval &t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}
double childrenCpuMs()
{
    return cpuMs(RUSAGE_CHILDREN);
}
double processCpuMs()
{
    return cpuMs(RUSAGE_SELF);
}

struct Run {
    double wallMs = -1; // from starting the program to its first line of output
    double cpuMs = -1;  // all the program's threads, until it ended (right after that line)
    QByteArray line;
};

// Starts the program and waits for its first line; it ends itself right after printing it.
Run runChild(const QString &program, const QStringList &arguments, int timeoutMs = 60000,
             const QList<std::pair<QString, QString>> &environment = {})
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"TAVRO_BACKEND_URL"_s, u"http://127.0.0.1:9"_s); // no companion backend
    for (const auto &[name, value] : environment)
        env.insert(name, value);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const double cpuBefore = childrenCpuMs();
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(timeoutMs)) {
            process.kill();
            process.waitForFinished();
            return {};
        }
    }
    Run run;
    run.wallMs = double(timer.nsecsElapsed()) / 1e6;
    run.line = process.readLine().trimmed();
    process.waitForFinished();
    run.cpuMs = childrenCpuMs() - cpuBefore;
    return run;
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
struct Medians {
    double minimalWall, tavroWall, minimalCpu, tavroCpu;
    double softwareMinimalWall = -1, softwareMinimalCpu = -1; // when Tavro drew with the software renderer
};
std::map<int, Medians> g_medians; // by books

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
    runChild(g_minimal, {});
    runChild(g_self, tavroArguments);

    std::vector<double> minimalWall, tavroWall, minimalCpu, tavroCpu, softwareWall, softwareCpu;
    for (auto _ : state) {
        const Run yardstick = runChild(g_minimal, {});
        const Run ours = runChild(g_self, tavroArguments);
        if (yardstick.wallMs < 0 || ours.wallMs < 0) {
            state.SkipWithError("a program showed no frame within 60 s");
            return;
        }
        minimalWall.push_back(yardstick.wallMs);
        tavroWall.push_back(ours.wallMs);
        minimalCpu.push_back(yardstick.cpuMs);
        tavroCpu.push_back(ours.cpuMs);
        state.SetIterationTime(ours.wallMs / 1000);
        if (ours.line.endsWith("software")) {
            const Run same = runChild(g_minimal, {}, 60000, {{u"QT_QUICK_BACKEND"_s, u"software"_s}});
            softwareWall.push_back(same.wallMs);
            softwareCpu.push_back(same.cpuMs);
        }
    }
    Medians m{median(minimalWall), median(tavroWall), median(minimalCpu), median(tavroCpu)};
    if (!softwareWall.empty()) {
        m.softwareMinimalWall = median(softwareWall);
        m.softwareMinimalCpu = median(softwareCpu);
        state.counters["software_minimal_ms"] = m.softwareMinimalWall;
        state.counters["software_ratio"] = m.tavroWall / m.softwareMinimalWall;
    }
    g_medians[books] = m;
    state.counters["minimal_ms"] = m.minimalWall;
    state.counters["tavro_ms"] = m.tavroWall;
    state.counters["ratio"] = m.tavroWall / m.minimalWall;
    state.counters["minimal_cpu_ms"] = m.minimalCpu;
    state.counters["tavro_cpu_ms"] = m.tavroCpu;
    state.counters["cpu_ratio"] = m.tavroCpu / m.minimalCpu;
}

BENCHMARK(firstFrame)->Arg(100)->Arg(1000)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);

// The shelf of 1,000 books scrolled from top to bottom (some 55,000 px at 1,500 px/s).
void scrolling(benchmark::State &state)
{
    const QString directory = libraryOf(int(state.range(0)));
    for (auto _ : state) {
        // With the built-in speech engine: starting the system's speech service after the first
        // frame has been seen to stall the program for seconds on this machine, which is no
        // measure of the shelf (see docs/performance.md).
        const Run run = runChild(g_self, {QString::fromLatin1(kScrollFlag), directory}, 180000, {{u"TAVRO_SPEECH"_s, u"builtin"_s}});
        const QList<QByteArray> fields = run.line.split(' ');
        if (fields.size() != 6 || fields[0] != "scroll") {
            state.SkipWithError("the shelf did not scroll");
            return;
        }
        state.SetIterationTime(run.wallMs / 1000);
        state.counters["frames"] = fields[1].toDouble();
        state.counters["late_frames"] = fields[2].toDouble();
        state.counters["median_interval_ms"] = fields[3].toDouble();
        state.counters["longest_interval_ms"] = fields[4].toDouble();
        state.counters["refresh_ms"] = fields[5].toDouble();
    }
}
BENCHMARK(scrolling)->Arg(1000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Where the start-up time with a large library goes, in this process: opening the "library"
// store (it reads and checks the whole file), and what the shelf reads of a store just opened,
// against reading every entry whole as the shelf did before.
void openLibraryStore(benchmark::State &state)
{
    const QString directory = libraryOf(int(state.range(0)));
    double cpuMs = 0; // the file is read on a pool thread: the process's time, not this thread's
    for (auto _ : state) {
        const double before = processCpuMs();
        Stores::initialise(directory);
        QCoro::waitFor([]() -> QCoro::Task<> { co_await Stores::open(u"library"_s); }());
        cpuMs += processCpuMs() - before;
        state.PauseTiming();
        Stores::closeAll();
        state.ResumeTiming();
    }
    state.counters["process_cpu_ms"] = cpuMs / double(state.iterations());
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

// What a card with a cover costs the interface thread when it first shows (also while
// scrolling): reading the cover's text from the store and turning it into the image file's bytes.
// Decoding and scaling the image happen on the image loader's thread.
void coverForCard(benchmark::State &state)
{
    const QString directory = libraryOf(1000);
    Stores::closeAll();
    Stores::initialise(directory);
    QCoro::waitFor([]() -> QCoro::Task<> { co_await Stores::open(u"library"_s); }());
    const LibraryService library;
    int book = 0;
    qint64 covers = 0;
    for (auto _ : state) {
        const QString id = u"book-%1"_s.arg(book++ % 1000, 4, 10, QChar(u'0'));
        const auto base64 = library.coverImageBase64(id);
        if (base64 && CoverImageProvider::decodeCover(*base64)) {
            benchmark::DoNotOptimize(CoverImageProvider::coverKey(id, *base64));
            ++covers;
        }
    }
    state.counters["covers"] = double(covers);
    Stores::closeAll();
}
BENCHMARK(coverForCard)->Iterations(1000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 3 && qstrcmp(argv[1], kChildFlag) == 0)
        return runTavro(argc, argv, QString::fromLocal8Bit(argv[2]), reportFirstFrame);
    if (argc == 3 && qstrcmp(argv[1], kScrollFlag) == 0)
        return runTavro(argc, argv, QString::fromLocal8Bit(argv[2]), reportScrolling);
    // A library kept on disk, for profiling one start by hand (tavro with TAVRO_DATA_DIR set).
    if (argc == 4 && qstrcmp(argv[1], kMakeLibraryFlag) == 0) {
        QCoreApplication app(argc, argv);
        prepareLibrary(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());
        return 0;
    }

    QCoreApplication app(argc, argv);
    g_self = QCoreApplication::applicationFilePath();
    g_minimal = QDir(QCoreApplication::applicationDirPath()).filePath(u"minimal_window"_s);
    QTemporaryDir data;
    g_data = &data;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\nFirst frame, medians (goal: at most 1.3x the minimal window at 1,000 books)\n");
    for (const auto &[books, m] : g_medians) {
        std::printf("  %5d books: wall Tavro %.0f ms, minimal window %.0f ms, ratio %.2fx;"
                    " CPU Tavro %.0f ms, minimal window %.0f ms, ratio %.2fx\n",
                    books, m.tavroWall, m.minimalWall, m.tavroWall / m.minimalWall, m.tavroCpu, m.minimalCpu,
                    m.tavroCpu / m.minimalCpu);
        if (m.softwareMinimalWall > 0)
            std::printf("               Tavro drew with Qt Quick's software renderer; the minimal window drawn the"
                        " same way: wall %.0f ms, ratio %.2fx; CPU %.0f ms, ratio %.2fx\n",
                        m.softwareMinimalWall, m.tavroWall / m.softwareMinimalWall, m.softwareMinimalCpu,
                        m.tavroCpu / m.softwareMinimalCpu);
    }
    return 0;
}
