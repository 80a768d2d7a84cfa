// Splitting a whole book when the reader opens it: 1,000 pages of prose (about 2,000,000
// characters) and twice that, to show the cost grows linearly with the book.
#include "services/reading/pagination.h"

#include <benchmark/benchmark.h>

#include <QStringList>

#include <random>

namespace {

/// Pages of about 2,000 characters: sentences of 6–18 words, paragraphs of 2–6 sentences, some
/// German and French words with accented capitals, a few headings without a full stop.
QStringList proseBook(int pageCount)
{
    static const QStringList words = QString::fromUtf8(
        "the night was dark and the rain fell on old roofs of a quiet town where nobody walked "
        "Haus Straße über Mädchen früh Élise été déjà Ärger Öl Übung garden window letter "
        "morning river silence voice distance memory road winter summer light shadow door")
        .split(u' ');
    std::mt19937 random(20261215);
    const auto pick = [&](int from, int to) { return std::uniform_int_distribution<int>(from, to)(random); };
    static const QString endings[] = {u"."_qs, u"."_qs, u"."_qs, u"!"_qs, u"?"_qs, u"»"_qs};

    QStringList pages;
    pages.reserve(pageCount);
    for (int p = 0; p < pageCount; ++p) {
        QString page;
        page.reserve(2100);
        while (page.size() < 1840) {
            if (pick(0, 9) == 0)
                page += u"Chapter "_qs + QString::number(p) + u"\n\n"_qs;
            const int sentences = pick(2, 6);
            for (int s = 0; s < sentences; ++s) {
                const int length = pick(6, 18);
                for (int w = 0; w < length; ++w) {
                    QString word = words.at(pick(0, int(words.size()) - 1));
                    if (w == 0)
                        word[0] = word[0].toUpper();
                    page += word;
                    if (w + 1 < length)
                        page += u' ';
                }
                page += endings[pick(0, 5)];
                page += s + 1 < sentences ? u" "_qs : u"\n\n"_qs;
            }
        }
        pages.append(page);
    }
    return pages;
}

void BM_paginateBook(benchmark::State &state)
{
    const QStringList pages = proseBook(int(state.range(0)));
    qint64 characters = 0;
    for (const QString &page : pages)
        characters += page.size();
    int sentences = 0;
    for (auto _ : state) {
        const tavro::Pagination book = tavro::paginate(pages, QString());
        sentences = int(book.sentences.size());
        benchmark::DoNotOptimize(sentences);
    }
    state.counters["characters"] = double(characters);
    state.counters["sentences"] = sentences;
    state.SetItemsProcessed(state.iterations() * characters);
}

} // namespace

BENCHMARK(BM_paginateBook)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
