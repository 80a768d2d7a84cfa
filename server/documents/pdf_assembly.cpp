/*
 * Builds a PDF by concatenation, recording each object's byte offset as it is appended, then
 * writes a cross-reference table from those offsets and a trailer naming object 1 as root and
 * giving the table's own offset.
 */
#include "documents/pdf_assembly.h"

#include <cstdio>

namespace tavro::server {

std::string assemblePdf(const std::vector<std::string> &objects, const std::string &trailerExtra)
{
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    // Entry 0 is the free-list head, so the count is one more than the objects: three objects give
    // "0 4".
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
        // Each entry is exactly 20 bytes: ten digits, space, five digits, space, "n", space, newline.
        char line[24];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R" + trailerExtra + " >>\n";
    pdf += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

} // namespace tavro::server
