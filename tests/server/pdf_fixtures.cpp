#include "pdf_fixtures.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <cstdio>

namespace tavro::server::test {

namespace {

cairo_status_t appendToString(void *closure, const unsigned char *data, unsigned int length)
{
    static_cast<std::string *>(closure)->append(reinterpret_cast<const char *>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

constexpr double pageWidth = 420;
constexpr double pageHeight = 595;

} // namespace

std::string makeTextPdf(const PdfSpec &pdf)
{
    std::string out;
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
        cairo_show_page(cr);
        ++number;
    }
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    return out;
}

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
    const std::vector<std::string> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
        "<< /Length 9 >>\nstream\n012345678\nendstream",
        "<< /Filter /Standard /V 1 /R 2 /O <" + hex32 + "> /U <" + hex32 + "> /P -44 >>",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
        char line[24];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1)
         + " /Root 1 0 R /Encrypt 5 0 R /ID [<0123456789ABCDEF0123456789ABCDEF> <0123456789ABCDEF0123456789ABCDEF>] >>\n";
    pdf += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

} // namespace tavro::server::test
