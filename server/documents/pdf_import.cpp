/*
 * Extracts text and a cover from a PDF with poppler. It refuses files that do not load, are locked
 * or have no pages, then reads the pages' word boxes on up to four threads, each with its own
 * poppler document over the same bytes, merging words into lines and drawing page 0 as a PNG.
 * Workers write disjoint slots of one shared vector, chosen by stride, and only the thread
 * starting at page 0 sets the cover. Lines then pass through shapePdfPages and expandLigatures,
 * and the info strings are converted from UTF-16.
 */
#include "documents/pdf_import.h"

#include "common/utf8_text.h"
#include "documents/png_writer.h"
#include "documents/text_shaping.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

namespace tavro::server {

namespace {

constexpr int coverHeight = 600;
constexpr int coverMaxWidth = 1200;
// Counts the calling thread, so at most three helper threads are started.
constexpr int maxWorkers = 4;

// A sink that drops every poppler diagnostic.
void silencePoppler(const std::string &, void *) {}

std::string utf8(const poppler::ustring &text)
{
    // ustring holds UTF-16; its own to_utf8() opens an iconv converter per call, which costs more
    // than the whole conversion when called for every word.
    std::string out;
    // Every non-zero code unit yields at least one byte, so this is a lower bound.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // A high and low surrogate make one code point: D83D DE00 gives 0x10000 + (0x3D << 10)
            // + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            // A surrogate without its partner becomes U+FFFD.
            cp = 0xFFFD;
        }
        // Zero code units are dropped from the output.
        if (cp != 0)
            appendUtf8(out, cp);
    }
    return out;
}

PageLines pageLines(const poppler::page &page)
{
    PageLines lines;
    bool spaceAfterPrevious = false;
    for (const poppler::text_box &box : page.text_list()) {
        const poppler::rectf r = box.bbox();
        std::string word = utf8(box.text());
        if (word.empty())
            continue;
        TextLine *line = lines.empty() ? nullptr : &lines.back();
        if (line) {
            // At least 1 so that a flat line still gives usable thresholds below.
            const double height = std::max(1.0, line->bottom - line->top);
            // Same row when the box's top or bottom lies within half the line's height: with
            // height 10, a top 4 points off still joins.
            const bool sameRow = std::fabs(r.top() - line->top) < 0.5 * height
                              || std::fabs(r.bottom() - line->bottom) < 0.5 * height;
            // A box starting more than one line height left of the line's right edge begins a new
            // line.
            const bool forward = r.left() > line->right - height;
            if (!sameRow || !forward)
                line = nullptr;
        }
        if (!line) {
            lines.push_back({std::move(word), r.left(), r.top(), r.right(), r.bottom()});
        } else {
            // A space goes in when poppler marked one after the previous box, or the gap exceeds
            // 15% of the height: height 10 and a gap of 2 gives a space.
            if (spaceAfterPrevious || r.left() - line->right > 0.15 * (line->bottom - line->top))
                line->text += ' ';
            line->text += word;
            line->right = std::max(line->right, r.right());
            line->top = std::min(line->top, r.top());
            line->bottom = std::max(line->bottom, r.bottom());
        }
        // Kept for the next box, which decides whether to add the space.
        spaceAfterPrevious = box.has_space_after();
    }
    return lines;
}

std::optional<std::string> renderCover(const poppler::page &page)
{
    const poppler::rectf box = page.page_rect();
    if (box.height() <= 0 || box.width() <= 0)
        return std::nullopt;
    // The cover fits 600 pixels high and 1,200 wide whatever the page size claims: a page a
    // million points wide would otherwise ask for gigabytes of pixels.
    const double dpi = std::min({coverHeight * 72.0 / box.height(), coverMaxWidth * 72.0 / box.width(), 600.0});
    // A page so thin that one side would be under a pixel gets no cover.
    if (box.height() * dpi / 72.0 < 1 || box.width() * dpi / 72.0 < 1)
        return std::nullopt;
    poppler::page_renderer renderer;
    renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
    renderer.set_image_format(poppler::image::format_argb32);
    poppler::image image = renderer.render_page(&page, dpi, dpi);
    if (!image.is_valid() || image.width() <= 0 || image.height() <= 0)
        return std::nullopt;
    // ARGB32 is stored as native-endian 32-bit words: B, G, R, A in memory on little-endian.
    const int width = image.width(), height = image.height();
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        // Rows are stepped by bytes_per_row, not width * 4, in case the image pads its rows.
        const auto *row = reinterpret_cast<const std::uint32_t *>(image.const_data() + static_cast<std::ptrdiff_t>(y) * image.bytes_per_row());
        std::uint8_t *out = rgb.data() + static_cast<std::size_t>(y) * width * 3;
        for (int x = 0; x < width; ++x) {
            const std::uint32_t px = row[x];
            // Shifts on the 32-bit word give red, green, blue whatever the byte order; alpha is
            // dropped.
            out[3 * x] = static_cast<std::uint8_t>(px >> 16);
            out[3 * x + 1] = static_cast<std::uint8_t>(px >> 8);
            out[3 * x + 2] = static_cast<std::uint8_t>(px);
        }
    }
    // The buffer is packed, so its stride is exactly three bytes a pixel.
    return encodePng(rgb.data(), width, height, width * 3);
}

// The lines of each page, and the first page drawn as a cover.
struct PdfPages {
    std::vector<PageLines> lines;
    std::optional<std::string> cover;
};

// Reads every `step`-th page from `first` on into pages.
void readPages(const poppler::document &document, int first, int step, PdfPages &pages)
{
    // The count comes from the vector readAllPages sized beforehand, so the index never passes its
    // end.
    const int pageCount = static_cast<int>(pages.lines.size());
    for (int i = first; i < pageCount; i += step) {
        // A page poppler cannot create is skipped, and its slot stays an empty set of lines.
        std::unique_ptr<poppler::page> page(document.create_page(i));
        if (!page)
            continue;
        pages.lines[static_cast<std::size_t>(i)] = pageLines(*page);
        // Only the thread whose share begins at page 0 reaches this, so no two threads write the
        // cover.
        if (i == 0)
            pages.cover = renderCover(*page);
    }
}

// Runs work and hands back what it threw, so that a failure on a helper thread reaches the caller.
template<typename Work>
std::exception_ptr failureOf(const Work &work)
{
    try {
        work();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// poppler sets up a text device and its fonts for every page, so page texts are taken by a
// few workers, each with its own document over the same bytes (a document is not shared).
PdfPages readAllPages(const poppler::document &document, std::string_view bytes, int pageCount)
{
    PdfPages pages{std::vector<PageLines>(static_cast<std::size_t>(pageCount)), std::nullopt};
    // Hardware threads clamped to between 1 and min(4, pageCount): eight cores and three pages
    // give three workers; a reported 0 gives one.
    const int workers = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1,
                                   std::min(maxWorkers, pageCount));
    std::vector<std::thread> helpers;
    // One slot per worker, slot 0 being the calling thread's, so no two threads write the same
    // slot.
    std::vector<std::exception_ptr> failures(static_cast<std::size_t>(workers));
    for (int worker = 1; worker < workers; ++worker) {
        helpers.emplace_back([&, worker] {
            failures[static_cast<std::size_t>(worker)] = failureOf([&] {
                std::unique_ptr<poppler::document> own(
                    poppler::document::load_from_raw_data(bytes.data(), static_cast<int>(bytes.size())));
                // A helper whose own document fails to load or is locked reads nothing, and its
                // pages stay empty.
                if (own && !own->is_locked())
                    readPages(*own, worker, workers, pages);
            });
        });
    }
    // The calling thread takes pages 0, workers, 2*workers and so on with the caller's document.
    failures[0] = failureOf([&] { readPages(document, 0, workers, pages); });
    // All helpers are joined before any failure is rethrown, since they hold references to locals
    // of this frame.
    for (std::thread &helper : helpers)
        helper.join();
    // The failure of the lowest-numbered worker is the one that reaches the caller.
    for (const std::exception_ptr &failure : failures)
        if (failure)
            std::rethrow_exception(failure);
    return pages;
}

ImportedDocument importedDocument(const poppler::document &document, std::vector<PageLines> pages,
                                  std::optional<std::string> cover)
{
    ImportedDocument result;
    for (std::string &text : shapePdfPages(std::move(pages)))
        result.pageTexts.push_back(expandLigatures(text));
    result.title = utf8(document.get_title());
    result.author = utf8(document.get_author());
    result.creator = utf8(document.get_creator());
    result.producer = utf8(document.get_producer());
    // Language and rightToLeft are not set here and keep ImportedDocument's defaults.
    result.coverPng = std::move(cover);
    return result;
}

} // namespace

bool looksLikePdf(std::string_view bytes)
{
    // Only the first 1024 bytes are searched, and the marker may sit anywhere in them.
    return bytes.substr(0, 1024).find("%PDF-") != std::string_view::npos;
}

ImportedDocument extractPdf(std::string_view bytes)
{
    static std::once_flag quiet;
    // Installed once per process, even when several threads import at the same time.
    std::call_once(quiet, [] { poppler::set_debug_error_function(silencePoppler, nullptr); });

    // poppler takes the size as an int, so anything larger is refused before the cast.
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw ImportError(ImportError::Kind::tooLarge, "The PDF file is too large.");
    std::unique_ptr<poppler::document> document(
        poppler::document::load_from_raw_data(bytes.data(), static_cast<int>(bytes.size())));
    if (!document)
        throw ImportError(ImportError::Kind::unreadable, "The PDF file is damaged and cannot be read.");
    if (document->is_locked())
        throw ImportError(ImportError::Kind::unreadable, "The PDF file is encrypted with a password. Remove the protection and import it again.");
    const int pageCount = document->pages();
    if (pageCount <= 0)
        throw ImportError(ImportError::Kind::unreadable, "The PDF file is damaged and cannot be read: it has no pages.");

    auto [pages, cover] = readAllPages(*document, bytes, pageCount);
    // Pages that yielded no words count as images, so a document whose every page is empty is
    // refused.
    const bool anyText = std::any_of(pages.begin(), pages.end(), [](const PageLines &p) { return !p.empty(); });
    if (!anyText)
        throw ImportError(ImportError::Kind::unreadable, "The PDF file has no text layer: its pages are images only. Import a PDF with selectable text.");

    return importedDocument(*document, std::move(pages), std::move(cover));
}

} // namespace tavro::server
