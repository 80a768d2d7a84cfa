/*
 * Builds PDF byte strings for the upload tests in two ways. makeTextPdf and makeImageOnlyPdf draw
 * on a cairo PDF surface whose write callback appends every chunk to a std::string, while
 * makeEncryptedPdf and makeHostilePdf pass hand-written object bodies to assemblePdf. The deflate
 * helpers exist for the hostile cases. deflateRun streams a long repetitive payload through zlib
 * in 1 MiB pieces, so the uncompressed bytes never sit in memory, and deflateOnce compresses a
 * whole buffer in one call, which lets a stream be deflated twice. streamObject wraps data in a
 * dictionary whose /Length is the data's byte count.
 */
#include "tests/server/pdf_fixtures.h"

#include "documents/pdf_assembly.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <zlib.h>

#include <cstdio>
#include <stdexcept>

namespace tavro::server::test {

namespace {

// Write callback for cairo_pdf_surface_create_for_stream: `closure` is the std::string passed when
// the surface was created, each chunk cairo emits is appended to it, and returning success lets
// cairo keep writing.
cairo_status_t appendToString(void *closure, const unsigned char *data, unsigned int length)
{
    static_cast<std::string *>(closure)->append(reinterpret_cast<const char *>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// Page size in points for both cairo-drawn fixtures; the default hostile media box uses the same
// 420 by 595.
constexpr double pageWidth = 420;
constexpr double pageHeight = 595;


/// Deflates `size` bytes that are `prefix` followed by `fill` repeated, without holding them.
std::string deflateRun(const std::string &prefix, char fill, std::size_t size)
{
    z_stream z{};
    // Window bits 15 selects the zlib wrapper that /FlateDecode expects; the Z_RLE strategy
    // matches only runs of one byte, which is all the payload after the prefix is, so it shrinks
    // to very little.
    if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 15, 9, Z_RLE) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    // One 1 MiB block of the fill byte is fed again and again, so memory stays at this block plus
    // the compressed output however large `size` is.
    const std::string block(1 << 20, fill);
    std::string out;
    char buffer[1 << 16];
    // Feeds `length` bytes of `data` with the given flush mode and drains output 64 KiB at a time;
    // the loop repeats while deflate filled the whole buffer, because a full buffer means more
    // output may still be waiting.
    const auto feed = [&](const std::string &data, std::size_t length, int flush) {
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
        z.avail_in = static_cast<uInt>(length);
        do {
            z.next_out = reinterpret_cast<Bytef *>(buffer);
            z.avail_out = sizeof buffer;
            deflate(&z, flush);
            out.append(buffer, sizeof buffer - z.avail_out);
        } while (z.avail_out == 0);
    };
    feed(prefix, prefix.size(), Z_NO_FLUSH);
    // The run after the prefix is fed in block-sized pieces, and the piece that brings `left` to
    // zero goes with Z_FINISH to end the stream; for example size 3 MiB with a 60-byte prefix
    // gives pieces of 1 MiB, 1 MiB and 1 MiB minus 60 bytes.
    for (std::size_t left = size - prefix.size(); left > 0;) {
        const std::size_t now = std::min(left, block.size());
        left -= now;
        feed(block, now, left == 0 ? Z_FINISH : Z_NO_FLUSH);
    }
    deflateEnd(&z);
    return out;
}

std::string deflateOnce(const std::string &data)
{
    // compressBound is the largest size compress2 can produce, so a single call fits; compress2
    // writes the real length back into `size`, and the string is cut to it.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(data.data()),
              static_cast<uLong>(data.size()), Z_BEST_COMPRESSION);
    out.resize(size);
    return out;
}

std::string streamObject(const std::string &dictionary, const std::string &data)
{
    // Example: an empty dictionary and 3 bytes of data give "<<  /Length 3 >>" then the stream;
    // the newline before endstream is not counted in /Length.
    return "<< " + dictionary + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

} // namespace

// Metadata is set before drawing, and empty fields are left unset. On each page the header is
// drawn at 9 pt at (40, 36), then body lines at 11 pt from baseline 80 in 15-point steps, so the
// fourth line sits at 125. An empty line draws nothing but still moves y, which leaves the
// paragraph gap. Page numbers count from 1 at (210, 565).
std::string makeTextPdf(const PdfSpec &pdf)
{
    std::string out;
    // `out` receives the file through appendToString and must outlive the surface.
    cairo_surface_t *surface = cairo_pdf_surface_create_for_stream(appendToString, &out, pageWidth, pageHeight);
    if (!pdf.title.empty())
        cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, pdf.title.c_str());
    if (!pdf.author.empty())
        cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_AUTHOR, pdf.author.c_str());
    if (!pdf.creator.empty())
        cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, pdf.creator.c_str());
    cairo_t *cr = cairo_create(surface);
    cairo_select_font_face(cr, "DejaVu Serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    int number = 1;
    for (const PageText &page : pdf.pages) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        if (!pdf.runningHeader.empty()) {
            cairo_set_font_size(cr, 9);
            cairo_move_to(cr, 40, 36);
            cairo_show_text(cr, pdf.runningHeader.c_str());
        }
        cairo_set_font_size(cr, 11);
        double y = 80;
        for (const std::string &line : page) {
            if (!line.empty()) {
                cairo_move_to(cr, 40, y);
                cairo_show_text(cr, line.c_str());
            }
            y += 15;
        }
        if (pdf.pageNumbers) {
            cairo_set_font_size(cr, 9);
            const std::string label = std::to_string(number);
            cairo_move_to(cr, pageWidth / 2, pageHeight - 30);
            cairo_show_text(cr, label.c_str());
        }
        // Emits the current page and starts a blank one, so each PageText becomes one PDF page.
        cairo_show_page(cr);
        ++number;
    }
    cairo_destroy(cr);
    // Finishing flushes the rest of the PDF through the callback; `out` is complete only after
    // this.
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    return out;
}

// Two pages each filled with one rectangle and no text drawn, so there is nothing to extract as
// text.
std::string makeImageOnlyPdf()
{
    std::string out;
    cairo_surface_t *surface = cairo_pdf_surface_create_for_stream(appendToString, &out, pageWidth, pageHeight);
    cairo_t *cr = cairo_create(surface);
    for (int page = 0; page < 2; ++page) {
        cairo_set_source_rgb(cr, 0.2, 0.4, 0.6);
        cairo_rectangle(cr, 40, 40, 300, 400);
        cairo_fill(cr);
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    return out;
}

std::string makeEncryptedPdf()
{
    // Standard security handler, RC4 40-bit. /O and /U do not come from the empty password, so a
    // reader cannot authenticate and must refuse the file.
    const std::string hex32(64, 'A');
    // The bodies refer to each other as objects 1 to 5 in list order, and the second argument adds
    // /Encrypt 5 0 R and the /ID pair to the trailer.
    return assemblePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
        "<< /Length 9 >>\nstream\n012345678\nendstream",
        "<< /Filter /Standard /V 1 /R 2 /O <" + hex32 + "> /U <" + hex32 + "> /P -44 >>",
    }, " /Encrypt 5 0 R /ID [<0123456789ABCDEF0123456789ABCDEF> <0123456789ABCDEF0123456789ABCDEF>]");
}

// Every kind starts from one page with a text line in Helvetica as /F1. The sixth object stays an
// empty dictionary unless the page draws an image, and each case replaces only the part that makes
// reading costly.
std::string makeHostilePdf(HostilePdf kind)
{
    const std::string text = "BT /F1 12 Tf 72 500 Td (A page that costs the reader much.) Tj ET\n";
    std::string mediaBox = "[0 0 420 595]";
    std::string content = streamObject("", text);
    std::string image = "<< >>";
    switch (kind) {
    case HostilePdf::hugeMediaBox:
        // Only the width changes; the content stream is the same as the default.
        mediaBox = "[0 0 1000000 720]";
        break;
    case HostilePdf::compressedBomb:
        // The text padded with spaces to 512 MiB is run-deflated and then deflated again, so the
        // filter array lists /FlateDecode twice and a reader inflating both layers ends with the
        // full 512 MiB.
        content = streamObject("/Filter [/FlateDecode /FlateDecode]",
                               deflateOnce(deflateRun(text, ' ', std::size_t(512) << 20)));
        break;
    case HostilePdf::hugeImage:
        // The cm operator scales the unit square to 400 by 400 points before /Im1 is drawn, so
        // rendering the page requires decoding the image.
        content = streamObject("", "q 400 0 0 400 10 10 cm /Im1 Do Q\n" + text);
        // 20000 x 20000 pixels x 3 bytes per RGB pixel is 1,200,000,000 bytes, which deflateRun
        // produces without holding them.
        image = streamObject("/Type /XObject /Subtype /Image /Width 20000 /Height 20000 /ColorSpace /DeviceRGB "
                             "/BitsPerComponent 8 /Filter /FlateDecode",
                             deflateRun({}, '\x80', std::size_t(20000) * 20000 * 3));
        break;
    }
    // The /XObject resource is added only for hugeImage; for the other kinds object 6 is an empty
    // dictionary that nothing refers to.
    return assemblePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox " + mediaBox + " /Contents 4 0 R /Resources << /Font << /F1 5 0 R >>"
            + (kind == HostilePdf::hugeImage ? " /XObject << /Im1 6 0 R >>" : "") + " >> >>",
        content,
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        image,
    });
}

} // namespace tavro::server::test
