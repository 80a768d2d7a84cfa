// An Anki deck of 500 saved words, each with its sentence spoken by the built-in engine into a WAV
// file: the whole export as the Vocabulary tab and `tavro --export-vocabulary` run it. Needs no
// sound card (the audio is rendered, not played).
//   build-bench/bin/anki_export_bench --benchmark_min_time=1x
#include "services/library/vocabulary_file.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

// Sentences of typical length from a novel, each word saved in a sentence of its own.
const QStringList sentences{
    u"Als Gregor Samsa eines Morgens aus unruhigen Träumen erwachte, fand er sich verwandelt."_s,
    u"Er lag auf seinem panzerartig harten Rücken und sah, wenn er den Kopf ein wenig hob."_s,
    u"Seine vielen, im Vergleich zu seinem sonstigen Umfang kläglich dünnen Beine flimmerten."_s,
    u"Was ist mit mir geschehen, dachte er, es war kein Traum, sein Zimmer lag ruhig da."_s,
};

QList<tavro::VocabEntry> savedWords(int count)
{
    QList<tavro::VocabEntry> entries;
    for (int i = 0; i < count; ++i) {
        const QString sentence = sentences.at(i % sentences.size());
        tavro::VocabEntry entry;
        entry.word = sentence.split(u' ').at(i % 8 + 1) + QString::number(i); // 500 distinct notes
        entry.id = entry.word + u"_de-DE"_s;
        entry.context = sentence;
        entry.meaning = u"meaning"_s;
        entry.bookLanguage = u"de-DE"_s;
        entry.sourceTitle = u"Die Verwandlung"_s;
        entries.append(entry);
    }
    return entries;
}

void exportFiveHundredWords(benchmark::State &state)
{
    const QList<tavro::VocabEntry> entries = savedWords(int(state.range(0)));
    const QTemporaryDir folder;
    for (auto _ : state) {
        const auto written = tavro::writeVocabularyFile(folder.filePath(u"deck.apkg"_s), entries, {});
        if (!written) {
            state.SkipWithError(written.error().message.toStdString().c_str());
            return;
        }
    }
    state.counters["words"] = double(entries.size());
}
BENCHMARK(exportFiveHundredWords)->Arg(500)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
