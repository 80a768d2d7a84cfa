// tavro-server: PDF import speed against pdftotext on the same file, in the server's process and
// through the parse child (what an upload costs), the child's start alone, plain-text import of
// one long paragraph at growing sizes (linear), and dictionary lookups.
// The PDF is a 120-page book written with cairo (running header, page numbers, hyphenated lines).

#include "documents/parse_child.h"
#include "documents/pdf_import.h"
#include "documents/txt_import.h"
#include "language/dictionary_catalog.h"
#include "language/dictionary_translator.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <cairo-pdf.h>
#include <cairo.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

using namespace tavro::server;

namespace {

constexpr int bookPages = 120;

cairo_status_t appendToString(void *closure, const unsigned char *data, unsigned int length)
{
    static_cast<std::string *>(closure)->append(reinterpret_cast<const char *>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

std::string makeBook()
{
    static const char *words[] = {"Als", "Gregor", "Samsa", "eines", "Morgens", "aus", "unruhigen",
                                  "Träumen", "erwachte,", "fand", "er", "sich", "in", "seinem", "Bett",
                                  "zu", "einem", "ungeheueren", "Ungeziefer", "verwandelt.", "Er", "lag",
                                  "auf", "panzerartig", "harten", "Rücken", "und", "sah,", "wenn", "den"};
    std::mt19937 random(7);
    std::string out;
    cairo_surface_t *surface = cairo_pdf_surface_create_for_stream(appendToString, &out, 420, 595);
    cairo_t *cr = cairo_create(surface);
    cairo_select_font_face(cr, "DejaVu Serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    for (int page = 1; page <= bookPages; ++page) {
        cairo_set_font_size(cr, 9);
        cairo_move_to(cr, 40, 36);
        cairo_show_text(cr, "Die Verwandlung");
        cairo_set_font_size(cr, 10);
        for (int line = 0; line < 36; ++line) {
            std::string text;
            while (text.size() < 60)
                text += std::string(words[random() % std::size(words)]) + " ";
            if (line % 9 == 8)
                text = "Ende des Absatzes.";
            else if (line % 5 == 2)
                text += "Verwand-";
            cairo_move_to(cr, 40, 70 + line * 13.5);
            cairo_show_text(cr, text.c_str());
        }
        cairo_set_font_size(cr, 9);
        cairo_move_to(cr, 205, 565);
        cairo_show_text(cr, std::to_string(page).c_str());
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    return out;
}

/// CPU seconds used so far by this process and its ended children (a parse child, pdftotext):
/// on a machine shared with other work, CPU time compares fairly where wall time does not.
double cpuSeconds()
{
    double total = 0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        getrusage(who, &usage);
        total += usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    return total;
}

/// Reports the CPU milliseconds per iteration, children included, as the counter "CPU ms".
class CpuCounter {
public:
    explicit CpuCounter(benchmark::State &state) : m_state(state), m_start(cpuSeconds()) {}
    ~CpuCounter()
    {
        m_state.counters["CPU ms"] = 1000 * (cpuSeconds() - m_start) / static_cast<double>(std::max<benchmark::IterationCount>(m_state.iterations(), 1));
    }

private:
    benchmark::State &m_state;
    double m_start;
};

const std::string &book()
{
    static const std::string pdf = makeBook();
    return pdf;
}

const std::filesystem::path &bookFile()
{
    static const std::filesystem::path file = [] {
        const auto path = std::filesystem::temp_directory_path() / "tavro-bench-book.pdf";
        std::ofstream(path, std::ios::binary) << book();
        return path;
    }();
    return file;
}

void BM_ServerPdfImport(benchmark::State &state)
{
    const std::string &pdf = book();
    const CpuCounter cpu(state);
    for (auto _ : state) {
        ImportedDocument document = extractPdf(pdf);
        benchmark::DoNotOptimize(document);
    }
    state.counters["pages/s"] = benchmark::Counter(static_cast<double>(bookPages) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ServerPdfImport)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ServerPdfImportInChild(benchmark::State &state)
{
    const std::string &pdf = book();
    const CpuCounter cpu(state);
    for (auto _ : state) {
        ImportedDocument document = parseInChild(DocumentKind::pdf, pdf, ChildLimits{});
        benchmark::DoNotOptimize(document);
    }
    state.counters["pages/s"] = benchmark::Counter(static_cast<double>(bookPages) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ServerPdfImportInChild)->Unit(benchmark::kMillisecond)->UseRealTime();

/// The same with uploads 300 ms apart, so that the child started ahead is ready: what one upload
/// costs when uploads come from people rather than back to back.
void BM_ServerPdfImportInChildSpaced(benchmark::State &state)
{
    const std::string &pdf = book();
    const CpuCounter cpu(state);
    for (auto _ : state) {
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        state.ResumeTiming();
        ImportedDocument document = parseInChild(DocumentKind::pdf, pdf, ChildLimits{});
        benchmark::DoNotOptimize(document);
    }
    state.counters["pages/s"] = benchmark::Counter(static_cast<double>(bookPages) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ServerPdfImportInChildSpaced)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

/// A child that reads a one-line text: its start, limits, exit and reply, nearly nothing else.
void BM_ParseChildStart(benchmark::State &state)
{
    const CpuCounter cpu(state);
    for (auto _ : state) {
        ImportedDocument document = parseInChild(DocumentKind::text, "Ein Satz.", ChildLimits{});
        benchmark::DoNotOptimize(document);
    }
}
BENCHMARK(BM_ParseChildStart)->Unit(benchmark::kMillisecond)->UseRealTime();

/// The same with uploads 300 ms apart, as they come from people: the child started ahead has
/// loaded by then, so the wall time is what an upload waits for its child.
void BM_ParseChildStartSpaced(benchmark::State &state)
{
    const CpuCounter cpu(state);
    for (auto _ : state) {
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        state.ResumeTiming();
        ImportedDocument document = parseInChild(DocumentKind::text, "Ein Satz.", ChildLimits{});
        benchmark::DoNotOptimize(document);
    }
}
BENCHMARK(BM_ParseChildStartSpaced)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_Pdftotext(benchmark::State &state)
{
    const std::string command = "pdftotext -q '" + bookFile().string() + "' /dev/null";
    const CpuCounter cpu(state);
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("pdftotext failed");
    }
    state.counters["pages/s"] = benchmark::Counter(static_cast<double>(bookPages) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Pdftotext)->Unit(benchmark::kMillisecond)->UseRealTime();

/// One paragraph of `megabytes` MB, hard-wrapped at about 70 characters with no blank line.
std::string longParagraph(std::size_t megabytes)
{
    std::string text;
    text.reserve(megabytes << 20);
    for (int i = 0; text.size() < (megabytes << 20); ++i)
        text += (i % 3 ? "und sah, wenn er den Kopf ein wenig hob, seinen gew\xC3\xB6lbten Bauch.\n"
                       : "Als Gregor Samsa eines Morgens aus unruhigen Tr\xC3\xA4umen erwachte. \n");
    return text;
}

void BM_TxtImportOneParagraph(benchmark::State &state)
{
    const std::string text = longParagraph(static_cast<std::size_t>(state.range(0)));
    const CpuCounter cpu(state);
    for (auto _ : state) {
        ImportedDocument document = importTxt(text);
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(text.size()) * state.iterations());
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_TxtImportOneParagraph)->Arg(8)->Arg(16)->Arg(32)->Arg(64)->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TxtImportOneParagraphInChild(benchmark::State &state)
{
    const std::string text = longParagraph(32);
    const CpuCounter cpu(state);
    for (auto _ : state) {
        ImportedDocument document = parseInChild(DocumentKind::text, text, ChildLimits{});
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(text.size()) * state.iterations());
}
BENCHMARK(BM_TxtImportOneParagraphInChild)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DictionaryLookup(benchmark::State &state)
{
    static DictionaryCatalog catalog("/usr/share/dictd");
    const auto dictionary = catalog.dictionary("deu", "eng");
    if (!dictionary) {
        state.SkipWithError("freedict-deu-eng is not installed");
        return;
    }
    const std::vector<std::string> words{"Haus", "unruhigen", "Träumen", "verwandelt", "aufgemacht", "Xyzzq"};
    std::size_t i = 0;
    for (auto _ : state) {
        auto hit = DictionaryTranslator::lookUp(*dictionary, words[i++ % words.size()], "deu");
        benchmark::DoNotOptimize(hit);
    }
}
BENCHMARK(BM_DictionaryLookup)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
