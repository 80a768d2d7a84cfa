/*
 * Builds EPUB books and their parts in memory for tests. An EpubRecipe becomes a list of ZIP
 * entries: mimetype, container, package document, an NCX for version 2 or a nav document
 * otherwise, chapters and an optional cover. makeZip then packs those entries into archive bytes.
 * All XML is assembled by string concatenation, so titles, paths and bodies go in unescaped. Cover
 * images share one frame pattern, encoded as PNG through cairo or JPEG through libjpeg; pngSize
 * reads a PNG's size back, and epubcheckComplaints runs the external checker when it is installed.
 */
#include "tests/server/epub_fixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <cairo.h>
#include <jpeglib.h>
#include <zip.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace tavro::server::test {

namespace {

// Used for both the package's dc:identifier and the NCX's dtb:uid, so the two name the same book.
constexpr const char *identifier = "urn:uuid:1b4e28ba-2fa1-11d2-883f-0016d3cca427";

// The trailing slash is kept so a name can be appended: "OEBPS/content.opf" gives "OEBPS/", and a
// path without a slash gives "", which places files at the archive root.
std::string directoryOf(const std::string &path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

/// Where a link `href` from a file in `directory` lands: ".." taken back, "%20" decoded.
std::string entryName(const std::string &directory, const std::string &href)
{
    // For example, directory "OEBPS/" and href "../img/a%20b.png" give the segments OEBPS, then
    // ".." removes it, then img and "a b.png", so the result is "img/a b.png".
    std::vector<std::string> segments;
    std::string path = directory + href, segment;
    // The loop runs one past the end so the final segment is flushed by the same code as the
    // others.
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/') {
            // The two characters after '%' are read as one hex byte, so "%20" becomes a space; a
            // '%' too close to the end is kept literally.
            if (path[i] == '%' && i + 2 < path.size()) {
                segment += static_cast<char>(std::stoi(path.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                segment += path[i];
            }
            continue;
        }
        // ".." removes the previous segment. Empty segments, from a leading slash or "//", are
        // skipped.
        if (segment == "..")
            segments.pop_back();
        else if (!segment.empty())
            segments.push_back(segment);
        segment.clear();
    }
    std::string name;
    for (const std::string &each : segments)
        name += (name.empty() ? "" : "/") + each;
    return name;
}

std::string containerXml(const std::string &packagePath)
{
    // full-path tells readers where the package document is, so it must equal the entry name that
    // epubEntries stores that document under.
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">
  <rootfiles><rootfile full-path=")" + packagePath + R"(" media-type="application/oebps-package+xml"/></rootfiles>
</container>
)";
}

std::string coverMediaType(const EpubRecipe &recipe)
{
    // Only images that begin with the bytes FF D8 are declared as JPEG; anything else is declared
    // as PNG.
    return recipe.coverImage.starts_with("\xFF\xD8") ? "image/jpeg" : "image/png";
}

std::string metadataXml(const EpubRecipe &recipe)
{
    std::string xml = "  <metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:opf=\"http://www.idpf.org/2007/opf\">\n";
    xml += "    <dc:identifier id=\"uid\">" + std::string(identifier) + "</dc:identifier>\n";
    xml += "    <dc:title>" + recipe.title + "</dc:title>\n";
    for (std::size_t i = 0; i < recipe.authors.size(); ++i) {
        const std::string id = "creator" + std::to_string(i);
        // Version 2 marks each author with an opf:role attribute. Other versions give each creator
        // an id (creator0, creator1, …) and attach the role through a refining meta.
        if (recipe.version == 2) {
            xml += "    <dc:creator opf:role=\"aut\">" + recipe.authors[i] + "</dc:creator>\n";
        } else {
            xml += "    <dc:creator id=\"" + id + "\">" + recipe.authors[i] + "</dc:creator>\n";
            xml += "    <meta refines=\"#" + id + "\" property=\"role\" scheme=\"marc:relators\">aut</meta>\n";
        }
    }
    // An illustrator is a creator too, but not an author.
    if (recipe.version == 2)
        xml += "    <dc:creator opf:role=\"ill\">Ein Zeichner</dc:creator>\n";
    xml += "    <dc:language>" + recipe.language + "</dc:language>\n";
    if (recipe.version == 3)
        xml += "    <meta property=\"dcterms:modified\">2024-01-01T00:00:00Z</meta>\n";
    // This is the name/content form that points at the manifest id "cover-image", the id
    // packageXml gives the cover item.
    if (recipe.cover == EpubRecipe::Cover::metaName)
        xml += "    <meta name=\"cover\" content=\"cover-image\"/>\n";
    return xml + "  </metadata>\n";
}

std::string packageXml(const EpubRecipe &recipe)
{
    // Version 2 declares "2.0" and any other version "3.0".
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package xmlns=\"http://www.idpf.org/2007/opf\" version=\""
                    + std::string(recipe.version == 2 ? "2.0" : "3.0") + "\" unique-identifier=\"uid\">\n";
    xml += metadataXml(recipe);
    xml += "  <manifest>\n";
    // Navigation and chapter hrefs are relative to the package's directory, which is where
    // epubEntries stores those files.
    if (recipe.version == 2)
        xml += "    <item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>\n";
    else
        xml += "    <item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" properties=\"nav\"/>\n";
    // The ids chapter0, chapter1, … are reused by the spine, so reading order follows
    // recipe.chapters.
    for (std::size_t i = 0; i < recipe.chapters.size(); ++i)
        xml += "    <item id=\"chapter" + std::to_string(i) + "\" href=\"" + recipe.chapters[i].path + "\" media-type=\"application/xhtml+xml\"/>\n";
    // The cover is listed in the manifest only, never in the spine. manifestProperty additionally
    // marks it with properties="cover-image".
    if (recipe.cover != EpubRecipe::Cover::none)
        xml += "    <item id=\"cover-image\" href=\"" + recipe.coverPath + "\" media-type=\"" + coverMediaType(recipe) + "\""
             + (recipe.cover == EpubRecipe::Cover::manifestProperty ? " properties=\"cover-image\"" : "") + "/>\n";
    xml += "  </manifest>\n  <spine" + std::string(recipe.version == 2 ? " toc=\"ncx\"" : "")
         + (recipe.rightToLeft ? " page-progression-direction=\"rtl\"" : "") + ">\n";
    for (std::size_t i = 0; i < recipe.chapters.size(); ++i)
        xml += "    <itemref idref=\"chapter" + std::to_string(i) + "\"/>\n";
    return xml + "  </spine>\n</package>\n";
}

std::string navXhtml(const EpubRecipe &recipe)
{
    std::string list;
    for (const EpubChapter &chapter : recipe.chapters) {
        // The list is flat: each section follows its chapter as a sibling, linked by a fragment on
        // the chapter's path.
        list += "<li><a href=\"" + chapter.path + "\">" + chapter.title + "</a></li>\n";
        for (const auto &[title, id] : chapter.sections)
            list += "<li><a href=\"" + chapter.path + "#" + id + "\">" + title + "</a></li>\n";
    }
    // Version 3 is always used here, because epub:type needs the epub namespace that only the
    // version-3 head declares.
    return xhtmlDocument(3, "Inhalt", "<nav epub:type=\"toc\" id=\"toc\"><h1>Inhalt</h1><ol>\n" + list + "</ol></nav>");
}

std::string ncxXml(const EpubRecipe &recipe)
{
    std::string points;
    int order = 0;
    // navPoints are numbered in document order from 1. Chapter A with one section, then chapter B,
    // gives p1 A, p2 A#id, p3 B, with matching playOrder values.
    const auto point = [&](const std::string &title, const std::string &source) {
        ++order;
        points += "<navPoint id=\"p" + std::to_string(order) + "\" playOrder=\"" + std::to_string(order) + "\"><navLabel><text>"
                + title + "</text></navLabel><content src=\"" + source + "\"/></navPoint>\n";
    };
    for (const EpubChapter &chapter : recipe.chapters) {
        point(chapter.title, chapter.path);
        for (const auto &[title, id] : chapter.sections)
            point(title, chapter.path + "#" + id);
    }
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<ncx xmlns="http://www.daisy.org/z3986/2005/ncx/" version="2005-1">
<head><meta name="dtb:uid" content=")" + std::string(identifier) + R"("/><meta name="dtb:depth" content="1"/>
<meta name="dtb:totalPageCount" content="0"/><meta name="dtb:maxPageNumber" content="0"/></head>
<docTitle><text>)" + recipe.title + "</text></docTitle>\n<navMap>\n" + points + "</navMap>\n</ncx>\n";
}

// This is the cairo stream callback; closure is coverPng's std::string. It always reports success,
// so the PNG is written whole.
cairo_status_t appendToString(void *closure, const unsigned char *data, unsigned int length)
{
    static_cast<std::string *>(closure)->append(reinterpret_cast<const char *>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

/// Light ground, dark frame a tenth of the width from the edges.
std::vector<unsigned char> framePixels(int width, int height)
{
    // Holds three bytes per pixel, in row-major order, all starting light at 230.
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3, 230);
    // For 100×80, margin is 10, so the dark band covers x 10–19 and 80–89 and y 10–19 and 60–69.
    // The minimum of 1 gives images under 10 pixels wide a frame too.
    const int margin = std::max(1, width / 10);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if ((x >= margin && x < width - margin) && (y >= margin && y < height - margin)
                && (x < 2 * margin || x >= width - 2 * margin || y < 2 * margin || y >= height - 2 * margin))
                for (int c = 0; c < 3; ++c)
                    rgb[(static_cast<std::size_t>(y) * width + x) * 3 + c] = 40;
    return rgb;
}

} // namespace

std::string makeZip(const std::vector<ZipEntry> &entries)
{
    zip_error_t error;
    zip_error_init(&error);
    // An empty, growable memory source; ZIP_TRUNCATE makes the archive start with no entries.
    zip_source_t *buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_source_keep(buffer); // read back after zip_close
    zip_t *archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!archive)
        throw std::runtime_error("cannot make a ZIP archive");
    for (const ZipEntry &entry : entries) {
        // With freep 0 the content is used in place, so every entry must stay alive until
        // zip_close writes the archive; the caller's vector keeps them alive.
        zip_source_t *content = zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
        // With ZIP_FL_OVERWRITE, a repeated name replaces the earlier entry instead of failing.
        const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), content, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0)
            throw std::runtime_error("cannot add " + entry.name + " to a ZIP archive");
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), entry.compressed ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
    }
    if (zip_close(archive) != 0)
        throw std::runtime_error("cannot write a ZIP archive");
    std::string bytes;
    zip_stat_t stat;
    // After zip_close the buffer holds the finished archive. Its stat size is read back in a
    // single read.
    if (zip_source_stat(buffer, &stat) != 0 || zip_source_open(buffer) != 0)
        throw std::runtime_error("cannot read the ZIP archive back");
    bytes.resize(stat.size);
    zip_source_read(buffer, bytes.data(), stat.size);
    zip_source_close(buffer);
    zip_source_free(buffer);
    zip_error_fini(&error);
    return bytes;
}

std::string xhtmlDocument(int version, const std::string &title, const std::string &body)
{
    // Version 2 gets the XHTML 1.1 doctype; any other version gets the HTML5 doctype plus the epub
    // namespace.
    const std::string head = version == 2
        ? "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\" \"http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd\">\n"
          "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n"
        : "<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\">\n";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + head + "<head><title>" + title
         + "</title><style type=\"text/css\">p { margin: 0 }</style></head>\n<body>\n" + body + "\n</body>\n</html>\n";
}

std::vector<ZipEntry> epubEntries(const EpubRecipe &recipe)
{
    const std::string root = directoryOf(recipe.packagePath);
    // mimetype comes first and is stored uncompressed, as the EPUB container format requires. Nav
    // or NCX files sit beside the package, and chapter and cover paths resolve from there through
    // entryName.
    std::vector<ZipEntry> entries{
        {"mimetype", "application/epub+zip", false},
        {"META-INF/container.xml", containerXml(recipe.packagePath)},
        {recipe.packagePath, packageXml(recipe)},
    };
    if (recipe.version == 2)
        entries.push_back({root + "toc.ncx", ncxXml(recipe)});
    else
        entries.push_back({root + "nav.xhtml", navXhtml(recipe)});
    for (const EpubChapter &chapter : recipe.chapters)
        entries.push_back({entryName(root, chapter.path), xhtmlDocument(recipe.version, chapter.title, chapter.body)});
    if (recipe.cover != EpubRecipe::Cover::none)
        entries.push_back({entryName(root, recipe.coverPath), recipe.coverImage, false});
    return entries;
}

std::string makeEpub(const EpubRecipe &recipe)
{
    return makeZip(epubEntries(recipe));
}

std::string coverPng(int width, int height)
{
    const std::vector<unsigned char> rgb = framePixels(width, height);
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    // cairo requires a flush before its pixel memory is written directly, and mark_dirty
    // afterwards.
    cairo_surface_flush(surface);
    unsigned char *data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned char *px = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            // RGB24 keeps each pixel in a 32-bit word with red in bits 16–23 and the top byte
            // unused. Rows are addressed by stride, which may exceed width × 4.
            reinterpret_cast<std::uint32_t *>(data + static_cast<std::ptrdiff_t>(y) * stride)[x] =
                (std::uint32_t(px[0]) << 16) | (std::uint32_t(px[1]) << 8) | px[2];
        }
    cairo_surface_mark_dirty(surface);
    std::string png;
    cairo_surface_write_to_png_stream(surface, appendToString, &png);
    cairo_surface_destroy(surface);
    return png;
}

std::string coverJpeg(int width, int height)
{
    std::vector<unsigned char> rgb = framePixels(width, height);
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char *out = nullptr;
    unsigned long size = 0;
    // jpeg_mem_dest allocates and grows the output buffer and sets out and size when compression
    // finishes; it is released with std::free after being copied.
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    // jpeg_write_scanlines advances next_scanline, so each pass feeds the next row of rgb.
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = rgb.data() + static_cast<std::size_t>(info.next_scanline) * width * 3;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string jpeg(reinterpret_cast<const char *>(out), size);
    std::free(out);
    return jpeg;
}

std::pair<int, int> pngSize(const std::string &png)
{
    // Returns {0, 0} when the data is shorter than the 24 bytes needed, or lacks "PNG" at offset 1
    // of the signature.
    if (png.size() < 24 || png.compare(1, 3, "PNG") != 0)
        return {0, 0};
    // Reads four big-endian bytes. Offsets 16 and 20 hold the IHDR width and height, so the bytes
    // 00 00 01 90 give 400.
    const auto number = [&](int at) {
        int value = 0;
        for (int i = 0; i < 4; ++i)
            value = (value << 8) | static_cast<unsigned char>(png[static_cast<std::size_t>(at + i)]);
        return value;
    };
    return {number(16), number(20)};
}

std::optional<std::string> epubcheckComplaints(const std::vector<std::string> &books)
{
    // Debian installs epubcheck as a bare jar, which runs as a program only where binfmt_misc
    // knows jars: start it through java.
    const QString jar = QStringLiteral("/usr/share/java/epubcheck.jar");
    const QString java = QStandardPaths::findExecutable(QStringLiteral("java"));
    // No java or no jar gives nullopt, so callers can skip the check. Otherwise the result is a
    // failure message, or the merged output of each failing run, which is empty when every book
    // passes.
    if (java.isEmpty() || !QFile::exists(jar))
        return std::nullopt;
    // The temporary files live until return, because the checker reads them by name while running;
    // the flush puts their bytes on disk before it starts.
    std::vector<std::unique_ptr<QTemporaryFile>> files;
    std::vector<std::unique_ptr<QProcess>> checks;
    for (const std::string &book : books) {
        files.push_back(std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/XXXXXX.epub")));
        if (!files.back()->open() || files.back()->write(book.data(), static_cast<qint64>(book.size())) != static_cast<qint64>(book.size()))
            return "cannot write a book for epubcheck";
        files.back()->flush();
        checks.push_back(std::make_unique<QProcess>());
        checks.back()->setProcessChannelMode(QProcess::MergedChannels);
        // Every check starts before any is awaited, so the books are checked in parallel.
        checks.back()->start(java, {QStringLiteral("-jar"), jar, files.back()->fileName()});
    }
    std::string complaints;
    for (const std::unique_ptr<QProcess> &check : checks) {
        // Each book gets up to ten minutes. A nonzero exit code or an abnormal exit adds that
        // run's output to the complaints.
        if (!check->waitForFinished(600'000))
            return "epubcheck did not finish";
        if (check->exitStatus() != QProcess::NormalExit || check->exitCode() != 0)
            complaints += check->readAll().toStdString();
    }
    return complaints;
}

} // namespace tavro::server::test
