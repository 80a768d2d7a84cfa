// tavro-server: PDF import speed against pdftotext on the same file, and dictionary lookups.
// The PDF is a 120-page book written with cairo (running header, page numbers, hyphenated lines).

#include "dictionary_catalog.h"
#include "offline_provider.h"
#include "pdf_import.h"

#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <cairo.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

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
    for (auto _ : state) {
        ImportedDocument document = extractPdf(pdf);
        benchmark::DoNotOptimize(document);
    }
    state.counters["pages/s"] = benchmark::Counter(static_cast<double>(bookPages) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ServerPdfImport)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Pdftotext(benchmark::State &state)
{
    const std::string command = "pdftotext -q '" + bookFile().string() + "' /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("pdftotext failed");
    }
    state.counters["pages/s"] = benchmark::Counter(static_cast<double>(bookPages) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Pdftotext)->Unit(benchmark::kMillisecond)->UseRealTime();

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
        auto hit = OfflineProvider::lookUp(*dictionary, words[i++ % words.size()], "deu");
        benchmark::DoNotOptimize(hit);
    }
}
BENCHMARK(BM_DictionaryLookup)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
