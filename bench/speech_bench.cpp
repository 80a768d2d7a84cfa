// Time from speak() to the first audio sample handed to the audio output, built-in engine.
// Needs a PulseAudio server; without a sound card, run it inside the tests' private session:
//   tests/support/audio-session.sh start /tmp/tavro-bench-audio
//   PULSE_SERVER=unix:/tmp/tavro-bench-audio/pulse.sock build-bench/bin/speech_bench
//   tests/support/audio-session.sh stop /tmp/tavro-bench-audio
#include "speech/espeak_speech_engine.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

// A sentence of typical length, as the reader hands it over.
const QString sentence = u"Als Gregor Samsa eines Morgens aus unruhigen Träumen erwachte, fand er sich in seinem "
                         u"Bett zu einem ungeheueren Ungeziefer verwandelt."_s;

QCoro::Task<void> prepare(tavro::EspeakSpeechEngine &engine)
{
    (void)co_await engine.setLanguage(u"de-DE"_s);
    (void)co_await engine.setVolume(1.0);
    (void)co_await engine.setPitch(1.0);
    (void)co_await engine.setSpeechRate(0.3825);
}

// speak() without completion awaiting hands the first chunk to the sink before it returns;
// audioStarted() marks that moment.
void measure(benchmark::State &state, tavro::EspeakSpeechEngine &engine)
{
    QElapsedTimer clock;
    qint64 firstSampleNs = -1;
    QObject::connect(&engine, &tavro::EspeakSpeechEngine::audioStarted, &engine,
                     [&] { firstSampleNs = clock.nsecsElapsed(); });
    for (auto _ : state) {
        firstSampleNs = -1;
        clock.start();
        const tavro::Result<void> spoken = QCoro::waitFor(engine.speak(sentence));
        if (!spoken.ok() || firstSampleNs < 0) {
            state.SkipWithError("no audio output (start a PulseAudio server, see the file's head)");
            break;
        }
        state.SetIterationTime(double(firstSampleNs) / 1e9);
        state.PauseTiming();
        (void)QCoro::waitFor(engine.stop());
        state.ResumeTiming();
    }
}

// The first utterance of a run: espeak-ng's start-up and the audio stream's creation included.
void BM_FirstUtteranceToFirstSample(benchmark::State &state)
{
    tavro::EspeakSpeechEngine engine;
    QCoro::waitFor(prepare(engine));
    measure(state, engine);
}
BENCHMARK(BM_FirstUtteranceToFirstSample)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// A reader opened later in the run, in a language not spoken yet: its voice is loaded and its own
// audio stream opened on the first sentence. espeak-ng and the audio device are already up, as
// after the program's start-up, which warms them up once the built-in engine is chosen.
void BM_NewReaderNewLanguageToFirstSample(benchmark::State &state)
{
    tavro::EspeakSpeechEngine::warmUp();
    tavro::EspeakSpeechEngine engine;
    QCoro::waitFor(prepare(engine));
    (void)QCoro::waitFor(engine.setLanguage(u"fr-FR"_s));
    measure(state, engine);
}
BENCHMARK(BM_NewReaderNewLanguageToFirstSample)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Every later utterance of a handle, as when the reader moves on to the next sentence.
void BM_NextUtteranceToFirstSample(benchmark::State &state)
{
    tavro::EspeakSpeechEngine engine;
    QCoro::waitFor(prepare(engine));
    (void)QCoro::waitFor(engine.speak(u"Los."_s));
    (void)QCoro::waitFor(engine.stop());
    measure(state, engine);
}
BENCHMARK(BM_NextUtteranceToFirstSample)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
