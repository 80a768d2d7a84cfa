// The reader in the real program (Release, on a window): opening a book from the shelf to the
// first frame showing its page, the heap memory an open 2,000,000-character book adds, Play to the
// first audio sample of the built-in engine, and following a sentence onto the next page.
// Needs a display and, for Play, a PulseAudio server; without them, use Xvfb and the tests' session:
//   Xvfb :77 -screen 0 1280x1024x24 &  tests/support/audio-session.sh start /tmp/tavro-bench-audio
//   DISPLAY=:77 PULSE_SERVER=unix:/tmp/tavro-bench-audio/pulse.sock build-bench/bin/reader_bench
#include "models/library_entry.h"
#include "screens/reader_screen/reader_view_model.h"
#include "services/library/library_service.h"
#include "shell/tavro_application.h"
#include "speech/espeak_speech_engine.h"
#include "speech/speech_startup.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <random>

Q_IMPORT_QML_PLUGIN(TavroThemePlugin)
Q_IMPORT_QML_PLUGIN(TavroSheetsPlugin)
Q_IMPORT_QML_PLUGIN(TavroScreensPlugin)

using namespace Qt::StringLiterals;
using namespace tavro;

namespace {

const QString longestSampleId = u"sample_hund_von_baskerville"_s; // "Die Verwandlung", 248 kB of JSON
const QString generatedId = u"generated_2m"_s;

std::unique_ptr<QTemporaryDir> s_data;
std::unique_ptr<TavroApplication> s_app;
EspeakSpeechEngine *s_lastEngine = nullptr;
bool s_audioStarted = false;

/// About `characters` characters of prose in pages of some 2,000 characters.
QStringList generatedPages(int characters)
{
    static const QStringList words = u"der Hund lief über die Straße und sah ein Haus mit einem alten Garten wo niemand "
                                     u"wohnte Abend Regen Fenster Brief Morgen Fluss Stille Stimme Weg Winter Licht"_s
                                         .split(u' ');
    std::mt19937 random(20261216);
    const auto pick = [&](int from, int to) { return std::uniform_int_distribution<int>(from, to)(random); };
    QStringList pages;
    int total = 0;
    while (total < characters) {
        QString page;
        while (page.size() < 2000) {
            const int length = pick(6, 18);
            for (int w = 0; w < length; ++w) {
                QString word = words.at(pick(0, int(words.size()) - 1));
                if (w == 0)
                    word[0] = word[0].toUpper();
                page += word + (w + 1 < length ? u" "_s : u". "_s);
            }
            if (pick(0, 4) == 0)
                page += u"\n\n"_s;
        }
        total += int(page.size());
        pages.append(page);
    }
    return pages;
}

void pump(int ms = 0)
{
    QTest::qWait(ms);
}

QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

QQuickItem *item(const QString &name)
{
    return findItem(s_app->window()->contentItem(), name);
}

ReaderViewModel *reader()
{
    return s_app->window()->findChild<ReaderViewModel *>(u"readerViewModel"_s);
}

/// Heap bytes in use: unlike the resident size, not hidden by memory that free() kept for reuse.
qint64 heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

bool ensureApp()
{
    if (s_app)
        return s_app->window() != nullptr;
    qputenv("TAVRO_BACKEND_URL", "http://127.0.0.1:9");
    qputenv("TAVRO_SPEECH", "builtin");
    s_data = std::make_unique<QTemporaryDir>();
    TavroApplication::prepareInterface();
    s_app = std::make_unique<TavroApplication>();
    if (!QCoro::waitFor(s_app->start(s_data->path())) || !s_app->window())
        return false;
    s_app->window()->resize(800, 760);
    if (!QTest::qWaitForWindowExposed(s_app->window()))
        return false;

    LibraryEntry book;
    book.id = generatedId;
    book.title = u"Generated"_s;
    book.pageTexts = generatedPages(2'000'000);
    book.pages = book.pageTexts.size();
    book.importedAt = u"2000-01-01T00:00:00.000"_s;
    if (!QCoro::waitFor(LibraryService().save(book)).ok())
        return false;

    // The program chose the built-in engine after its first frame; the same engine again, with a
    // hook on the moment the first audio reaches the output.
    while (!SpeechStartup::instance().isReady())
        pump(10);
    setSpeechEngineFactory([] {
        auto engine = std::make_unique<EspeakSpeechEngine>();
        s_lastEngine = engine.get();
        QObject::connect(engine.get(), &EspeakSpeechEngine::audioStarted, [] { s_audioStarted = true; });
        return engine;
    });
    pump(200);
    return true;
}

/// Tap (the shelf's open request) to the first frame that shows the page's first sentence.
qint64 openBook(const QString &id)
{
    QQuickItem *shell = item(u"libraryScreen"_s);
    QSignalSpy frames(s_app->window(), &QQuickWindow::frameSwapped);
    QElapsedTimer clock;
    clock.start();
    QMetaObject::invokeMethod(shell, "openBookRequested", Q_ARG(QString, id));
    while (!item(u"sentence_0"_s) && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    frames.clear();
    while (frames.isEmpty() && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    return clock.nsecsElapsed();
}

void closeBook()
{
    if (QQuickItem *screen = item(u"readerScreen"_s))
        QMetaObject::invokeMethod(screen, "leave");
    while (reader())
        pump(20);
    pump(300); // the stack's transition back
}

void openingBenchmark(benchmark::State &state, const QString &id)
{
    if (!ensureApp()) {
        state.SkipWithError("no window (set DISPLAY)");
        return;
    }
    for (auto _ : state) {
        const qint64 ns = openBook(id);
        state.SetIterationTime(double(ns) / 1e9);
        state.PauseTiming();
        closeBook();
        state.ResumeTiming();
    }
}

void BM_OpenLongestSampleBook(benchmark::State &state)
{
    openingBenchmark(state, longestSampleId);
}
BENCHMARK(BM_OpenLongestSampleBook)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_OpenGenerated2MBook(benchmark::State &state)
{
    openingBenchmark(state, generatedId);
}
BENCHMARK(BM_OpenGenerated2MBook)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_HeapAddedByOpen2MBook(benchmark::State &state)
{
    if (!ensureApp()) {
        state.SkipWithError("no window (set DISPLAY)");
        return;
    }
    // A sample book first, so that what every reader shares (QML types, fonts, the engine) is loaded.
    openBook(longestSampleId);
    closeBook();
    pump(500);
    qint64 added = 0;
    for (auto _ : state) {
        const qint64 before = heapInUse();
        openBook(generatedId);
        pump(500);
        added = heapInUse() - before;
        state.PauseTiming();
        closeBook();
        state.ResumeTiming();
    }
    state.counters["added_MB"] = double(added) / (1024.0 * 1024.0);
}
BENCHMARK(BM_HeapAddedByOpen2MBook)->Iterations(1)->Unit(benchmark::kMillisecond);

/// Play (through the view model and the reading service) to the first audio sample.
void BM_PlayToFirstAudioSample(benchmark::State &state)
{
    if (!ensureApp()) {
        state.SkipWithError("no window (set DISPLAY)");
        return;
    }
    openBook(longestSampleId);
    pump(500); // the voice listing 300 ms after opening
    ReaderViewModel *model = reader();
    int round = 0;
    for (auto _ : state) {
        s_audioStarted = false;
        QElapsedTimer clock;
        clock.start();
        model->playPause();
        while (!s_audioStarted && clock.elapsed() < 15000)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (!s_audioStarted) {
            state.SkipWithError("no audio output (start a PulseAudio server, see the file's head)");
            break;
        }
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        if (round++ == 0)
            state.counters["first_play_ms"] = seconds * 1000;
        state.PauseTiming();
        model->stop();
        while (model->readingState() != ReaderViewModel::Idle)
            pump(10);
        pump(100);
        state.ResumeTiming();
    }
    closeBook();
}
BENCHMARK(BM_PlayToFirstAudioSample)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

/// The reading service reports a sentence on the next page: to the start of the page view's
/// animation towards it.
void BM_FollowSentenceOntoNextPage(benchmark::State &state)
{
    if (!ensureApp()) {
        state.SkipWithError("no window (set DISPLAY)");
        return;
    }
    openBook(generatedId);
    ReaderViewModel *model = reader();
    QObject *turn = s_app->window()->findChild<QObject *>(u"pageTurnAnimation"_s);
    if (!model || !model->readingService() || !turn) {
        state.SkipWithError("reader not found");
        return;
    }
    int page = 0;
    for (auto _ : state) {
        ++page;
        const int sentence = model->pagination().pageStart.at(page);
        QElapsedTimer clock;
        clock.start();
        Q_EMIT model->readingService()->currentIndexChanged(sentence);
        while (!turn->property("running").toBool() && clock.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        state.PauseTiming();
        while (turn->property("running").toBool())
            pump(10);
        state.ResumeTiming();
    }
    closeBook();
}
BENCHMARK(BM_FollowSentenceOntoNextPage)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    s_app.reset();
    return 0;
}
