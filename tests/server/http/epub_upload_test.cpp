// EPUB books over HTTP: text in reading order with its block structure, metadata and covers in
// both versions' forms, the fixtures checked by epubcheck, and hostile or broken books refused.

#include "tests/server/epub_fixtures.h"
#include "tests/server/server_fixture.h"

#include <QByteArray>
#include <QTest>

using namespace tavro::server;
using namespace tavro::server::test;

// Both types become table columns: books as bytes and as recipes.
Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(tavro::server::test::EpubRecipe)

namespace {

// The QByteArray is given the size explicitly so NUL bytes inside the ZIP are kept; the MIME type
// is always the EPUB one, even for rows that are no ZIP.
Json uploadRequest(const std::string &fileName, const std::string &bytes)
{
    const QByteArray data = QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())).toBase64();
    return Json{{"fileName", fileName}, {"mimeType", "application/epub+zip"}, {"base64Data", data.toStdString()}};
}

// A chapter with no further table-of-contents entries.
EpubChapter chapter(const std::string &path, const std::string &title, const std::string &body)
{
    return {path, title, body, {}};
}

/// Two chapters of one book, a file each: the book most rows start from.
EpubRecipe sandmann(int version = 3)
{
    // Title, author and language stay at the recipe's defaults; rows change only what they test.
    EpubRecipe recipe;
    recipe.version = version;
    recipe.chapters = {
        chapter("text/one.xhtml", "Nathanael an Lothar",
                "<h1>Nathanael an Lothar</h1>\n<p>Gewi\xC3\x9F seid Ihr alle voll Unruhe,\n  da\xC3\x9F ich so lange nicht geschrieben.</p>"),
        chapter("text/two.xhtml", "Clara an Nathanael",
                "<h1>Clara an Nathanael</h1>\n<p>Wahr ist es, da\xC3\x9F du recht lange mir nicht geschrieben hast.</p>"),
    };
    return recipe;
}

// What the default book must read as: headings and paragraphs each a block, blocks parted by an
// empty line, and the line break and two spaces inside the first paragraph collapsed to one space.
const std::string sandmannText =
    "Nathanael an Lothar\n\nGewi\xC3\x9F seid Ihr alle voll Unruhe, da\xC3\x9F ich so lange nicht geschrieben.\n\n"
    "Clara an Nathanael\n\nWahr ist es, da\xC3\x9F du recht lange mir nicht geschrieben hast.";

/// The book's files with the entry `name` replaced by `content` (or added, when it is not there).
std::string withEntry(std::vector<ZipEntry> entries, const std::string &name, const std::string &content)
{
    // Replaces only the first entry of that name and returns; otherwise the entry is appended
    // after the book's files, deflated by default.
    for (ZipEntry &entry : entries)
        if (entry.name == name) {
            entry.content = content;
            return makeZip(entries);
        }
    entries.push_back({name, content});
    return makeZip(entries);
}

std::string withoutEntry(std::vector<ZipEntry> entries, const std::string &name)
{
    // Removes every entry of that name.
    std::erase_if(entries, [&](const ZipEntry &entry) { return entry.name == name; });
    return makeZip(entries);
}

// Edits the default EPUB 3 book's package text, first occurrence only.
std::string packageWith(const std::string &from, const std::string &to)
{
    std::vector<ZipEntry> entries = epubEntries(sandmann());
    for (ZipEntry &entry : entries)
        if (entry.name == "OEBPS/content.opf") {
            const auto at = entry.content.find(from);
            // Aborts the whole run if the text is absent, so a changed fixture cannot pass an
            // unspoiled package off as a spoiled one.
            if (at == std::string::npos)
                qFatal("the package has no \"%s\"", from.c_str());
            entry.content.replace(at, from.size(), to);
        }
    return makeZip(entries);
}

// An encryption.xml naming one algorithm for one file.
std::string encryptionXml(const std::string &algorithm, const std::string &uri)
{
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<encryption xmlns="urn:oasis:names:tc:opendocument:xmlns:container" xmlns:enc="http://www.w3.org/2001/04/xmlenc#">
  <enc:EncryptedData><enc:EncryptionMethod Algorithm=")" + algorithm + R"("/>
    <enc:CipherData><enc:CipherReference URI=")" + uri + R"("/></enc:CipherData></enc:EncryptedData>
</encryption>
)";
}

// Eleven entities: l0 is "ha" and each next one ten references to the one before, so l10 would
// expand to 10^10 copies, 2 x 10^10 bytes.
std::string billionLaughs()
{
    std::string doctype = "<!DOCTYPE package [\n<!ENTITY l0 \"ha\">\n";
    for (int i = 1; i <= 10; ++i)
        doctype += "<!ENTITY l" + std::to_string(i) + " \"" + [&] {
            std::string refs;
            for (int j = 0; j < 10; ++j)
                refs += "&l" + std::to_string(i - 1) + ";";
            return refs;
        }() + "\">\n";
    return doctype + "]>\n";
}

} // namespace

class EpubUploadTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { m_fixture.reset(); }

    void textFollowsTheSpineInParagraphs_data();
    void textFollowsTheSpineInParagraphs();
    void metadataAndCoverComeFromThePackage_data();
    void metadataAndCoverComeFromThePackage();
    void fixturesPassEpubcheck();
    void brokenAndHostileBooksAreRefused_data();
    void brokenAndHostileBooksAreRefused();

private:
    std::unique_ptr<ServerFixture> m_fixture;
};

// Limits shared by every upload row.
void EpubUploadTest::initTestCase()
{
    ServerConfig config;
    // 4u << 20 is 4,194,304 bytes; the zip-bomb row unpacks a chapter of 48 MiB, twelve times
    // this.
    config.limits.maxBytes = 4u << 20;
    config.limits.timeLimit = std::chrono::seconds(20); // far above any row: a refusal here is the book's, not the clock's
    m_fixture = std::make_unique<ServerFixture>(config);
}

// Each row gives a recipe and the exact text the upload must return.
void EpubUploadTest::textFollowsTheSpineInParagraphs_data()
{
    QTest::addColumn<EpubRecipe>("recipe");
    QTest::addColumn<std::string>("expectedText");

    QTest::addRow("EPUB 3, a chapter per file") << sandmann(3) << sandmannText;
    QTest::addRow("EPUB 2, a chapter per file") << sandmann(2) << sandmannText;

    EpubRecipe nested = sandmann();
    nested.packagePath = "OPS/book/package.opf";
    // Relative to OPS/book, one level up lands in OPS/chapters, still inside the archive; the name
    // carries a percent-escape.
    nested.chapters[0].path = "../chapters/part%201/one.xhtml"; // climbs, but stays in the book
    nested.chapters[1].path = "deep/er/two.xhtml";
    QTest::addRow("nested directories, escaped names") << nested << sandmannText;

    EpubRecipe reordered = sandmann();
    // Chapters swap places in the spine while the file names stay, so the text must follow the
    // spine.
    std::swap(reordered.chapters[0], reordered.chapters[1]);
    QTest::addRow("spine order, not file order")
        << reordered << std::string("Clara an Nathanael\n\nWahr ist es, da\xC3\x9F du recht lange mir nicht geschrieben hast.\n\n"
                                    "Nathanael an Lothar\n\nGewi\xC3\x9F seid Ihr alle voll Unruhe, da\xC3\x9F ich so lange nicht geschrieben.");

    EpubRecipe entities = sandmann(2);
    entities.chapters = {chapter("text/one.xhtml", "Zeichen",
                                 "<p>Clara&nbsp;und&#160;Lothar &mdash; &#x201E;Geschwister&#x201C; &amp; Freunde&hellip;</p>")};
    // Named and numeric entities both resolve to characters and &amp; to a plain "&"; the no-break
    // spaces stay as they are rather than folding into plain spaces.
    QTest::addRow("named and numeric entities")
        << entities << std::string("Clara\xC2\xA0und\xC2\xA0Lothar \xE2\x80\x94 \xE2\x80\x9EGeschwister\xE2\x80\x9C & Freunde\xE2\x80\xA6");

    EpubRecipe blocks = sandmann();
    blocks.chapters = {chapter("text/one.xhtml", "Formen",
                               "<div class=\"verse\"><p>Zeile eins<br/>Zeile  zwei<br/></p></div>\n"
                               "<ul><li>Erster <em>Punkt</em></li><li>Zweiter</li></ul>\n"
                               "<blockquote><p>Ein Zitat.</p></blockquote>\n"
                               "<div><span>Ein</span><em>Wort</em> und <b>noch</b>\n   eins<p>Innen</p>danach</div>")};
    // A br gives a single line break and a trailing one nothing; each li is a paragraph; inline
    // elements join with no space ("EinWort"); a p inside a div splits the div's text into three
    // paragraphs.
    QTest::addRow("verse, lists, quotes and inline markup")
        << blocks << std::string("Zeile eins\nZeile zwei\n\nErster Punkt\n\nZweiter\n\nEin Zitat.\n\nEinWort und noch eins\n\nInnen\n\ndanach");

    EpubRecipe dropped = sandmann();
    dropped.chapters = {chapter("text/one.xhtml", "Ohne",
                                "<script type=\"text/javascript\">var x = \"nicht lesen\";</script>\n"
                                "<p>Vor<img src=\"../images/a.png\" alt=\"Bild\"/>her: <ruby>\xE6\xBC\xA2<rt>\xE3\x81\x8B\xE3\x82\x93</rt></ruby>\xE5\xAD\x97</p>"
                                "<svg xmlns=\"http://www.w3.org/2000/svg\"><text>Grafik</text></svg>")};
    // Script text, image alt text, SVG text and the rt reading are left out, but the ruby base
    // stays; "Vor" and "her" meet where the image was.
    QTest::addRow("scripts, images, drawings and ruby readings dropped") << dropped << std::string("Vorher: \xE6\xBC\xA2\xE5\xAD\x97");

    EpubRecipe several = sandmann();
    several.chapters = {chapter("text/all.xhtml", "Alle Briefe",
                                "<h2 id=\"eins\">Erster Brief</h2><p>Eins.</p><h2 id=\"zwei\">Zweiter Brief</h2><p>Zwei.</p>")};
    // Two table-of-contents entries point into one file, yet each text appears once, in document
    // order.
    several.chapters[0].sections = {{"Erster Brief", "eins"}, {"Zweiter Brief", "zwei"}};
    QTest::addRow("several chapters in one file") << several << std::string("Erster Brief\n\nEins.\n\nZweiter Brief\n\nZwei.");
}

void EpubUploadTest::textFollowsTheSpineInParagraphs()
{
    QFETCH(EpubRecipe, recipe);
    QFETCH(std::string, expectedText);

    // A 200 must carry the text and the file type; on failure the raw reply is printed.
    const Reply reply = m_fixture->post("/api/documents/upload", uploadRequest("buch.epub", makeEpub(recipe)));
    QVERIFY2(reply.status == 200, reply.raw.c_str());
    QCOMPARE(QString::fromStdString(reply.body["text"].get<std::string>()), QString::fromStdString(expectedText));
    QCOMPARE(reply.body["fileType"].get<std::string>(), std::string("epub"));
}

void EpubUploadTest::metadataAndCoverComeFromThePackage_data()
{
    // The cover comes back as a PNG whose width is checked; its height follows from the width.
    QTest::addColumn<EpubRecipe>("recipe");
    QTest::addColumn<int>("coverWidth"); // 0: no cover
    QTest::addColumn<bool>("rightToLeft");

    EpubRecipe property = sandmann(3);
    property.cover = EpubRecipe::Cover::manifestProperty;
    property.coverImage = coverPng(300, 450);
    // 300 x 450 scaled to width 400 gives 450 x 400 / 300 = 600 high.
    QTest::addRow("EPUB 3 cover-image PNG, enlarged") << property << 400 << false;

    EpubRecipe meta = sandmann(2);
    meta.cover = EpubRecipe::Cover::metaName;
    meta.coverImage = coverJpeg(1000, 1500);
    meta.coverPath = "images/cover.jpg";
    // A JPEG goes in and a PNG comes out: 1000 x 1500 reduced to 400 x 600.
    QTest::addRow("EPUB 2 meta cover JPEG, reduced") << meta << 400 << false;

    EpubRecipe wide = sandmann(3);
    wide.cover = EpubRecipe::Cover::manifestProperty;
    wide.coverImage = coverPng(3000, 600);
    // 3000 x 600 capped at width 1200 gives 600 x 1200 / 3000 = 240 high.
    QTest::addRow("wide cover kept to 1,200 pixels") << wide << 1200 << false;

    EpubRecipe damaged = property;
    // Only the first 60 bytes: the cover is left out of the reply but the book is still read
    // (200).
    damaged.coverImage = coverPng(300, 450).substr(0, 60);
    QTest::addRow("damaged cover left out, book read") << damaged << 0 << false;

    EpubRecipe rtl = sandmann(3);
    rtl.rightToLeft = true;
    QTest::addRow("right-to-left page progression") << rtl << 0 << true;

    EpubRecipe regional = sandmann(3);
    regional.language = "de-AT";
    // The package's tag comes back whole in the metadata, while the reply's top-level language is
    // "de" in every row.
    QTest::addRow("regional language tag") << regional << 0 << false;
}

void EpubUploadTest::metadataAndCoverComeFromThePackage()
{
    QFETCH(EpubRecipe, recipe);
    QFETCH(int, coverWidth);
    QFETCH(bool, rightToLeft);

    const Reply reply = m_fixture->post("/api/documents/upload", uploadRequest("buch.epub", makeEpub(recipe)));
    QVERIFY2(reply.status == 200, reply.raw.c_str());
    const Json &metadata = reply.body["metadata"];
    QCOMPARE(metadata["title"].get<std::string>(), std::string("Der Sandmann"));
    QCOMPARE(metadata["author"].get<std::string>(), std::string("E. T. A. Hoffmann")); // the illustrator is no author
    QCOMPARE(metadata["language"].get<std::string>(), recipe.language);
    QCOMPARE(reply.body["language"].get<std::string>(), std::string("de"));
    // pageProgression appears only for right-to-left books.
    QCOMPARE(metadata.contains("pageProgression"), rightToLeft);
    QCOMPARE(reply.body.contains("coverImageBase64"), coverWidth > 0);
    if (coverWidth > 0) {
        const QByteArray png = QByteArray::fromBase64(QByteArray::fromStdString(reply.body["coverImageBase64"].get<std::string>()));
        const auto [width, height] = pngSize(png.toStdString());
        QCOMPARE(width, coverWidth);
        // The 400-wide covers are 600 high, the 1,200-wide one 240.
        QCOMPARE(height, coverWidth == 1200 ? 240 : 600);
    }
}

void EpubUploadTest::fixturesPassEpubcheck()
{
    // One book of each version, holding between them the features the upload rows rely on, so
    // epubcheck vouches for the fixtures themselves.
    EpubRecipe three = sandmann(3);
    three.cover = EpubRecipe::Cover::manifestProperty;
    three.coverImage = coverPng(300, 450);
    three.rightToLeft = true;
    three.packagePath = "OPS/book/package.opf";
    // Relative to OPS/book, so the chapter sits in OPS/chapters.
    three.chapters[0].path = "../chapters/one.xhtml";
    three.chapters[0].sections = {{"Der Brief", "brief"}};
    // The heading with id "brief" gives the section entry added above a target to point at.
    three.chapters[0].body += "<h2 id=\"brief\">Der Brief</h2><p>Weiter.</p>";

    EpubRecipe two = sandmann(2);
    two.cover = EpubRecipe::Cover::metaName;
    two.coverImage = coverJpeg(200, 300);
    two.coverPath = "images/cover.jpg";
    two.chapters[1].body = "<p>Clara&nbsp;und Lothar &mdash; &#x201E;Geschwister&#x201C;</p>";

    // EPUB 3 with nav, cover-image, rtl and nested directories; EPUB 2 with NCX, meta cover, entities.
    const std::optional<std::string> complaints = epubcheckComplaints({makeEpub(three), makeEpub(two)});
    // No result means epubcheck is not installed, so the test is skipped rather than failed.
    if (!complaints)
        QSKIP("epubcheck is not installed");
    QVERIFY2(complaints->empty(), complaints->c_str());
}

void EpubUploadTest::brokenAndHostileBooksAreRefused_data()
{
    QTest::addColumn<std::string>("book");
    QTest::addColumn<int>("status");
    QTest::addColumn<std::string>("errorPart");

    const std::vector<ZipEntry> entries = epubEntries(sandmann());
    const std::string chapterOne = "OEBPS/text/one.xhtml";
    // The bare sentence; rows needing its full ending append the full stop.
    const std::string damaged = "The EPUB file is damaged and cannot be read";

    QTest::addRow("not a ZIP") << std::string("Dies ist kein Buch, nur ein Satz.") << 422 << damaged + ".";
    // The first 400 bytes only, which cuts off the ZIP's central directory at the end.
    QTest::addRow("a ZIP cut short") << makeEpub(sandmann()).substr(0, 400) << 422 << damaged + ".";
    QTest::addRow("no container") << withoutEntry(entries, "META-INF/container.xml") << 422 << std::string("container (META-INF/container.xml) is missing");
    QTest::addRow("container not XML") << withEntry(entries, "META-INF/container.xml", "<container><rootfiles>") << 422 << std::string("its container is not valid XML");
    QTest::addRow("container naming no package") << withEntry(entries, "META-INF/container.xml", "<container/>") << 422 << std::string("names no package document");
    QTest::addRow("package missing") << withoutEntry(entries, "OEBPS/content.opf") << 422 << std::string("package document (OEBPS/content.opf) is missing");
    QTest::addRow("package not XML") << withEntry(entries, "OEBPS/content.opf", "<package><metadata>") << 422 << std::string("package document is not valid XML");
    QTest::addRow("package of something else") << withEntry(entries, "OEBPS/content.opf", "<html/>") << 422 << std::string("not an EPUB package");
    // The package still lists the chapter whose file was removed.
    QTest::addRow("spine naming a missing file") << withoutEntry(entries, chapterOne) << 422 << std::string("a chapter it lists (OEBPS/text/one.xhtml) is missing");
    // The spine points at a manifest id that does not exist; the default package's ids are
    // chapter0 and chapter1.
    QTest::addRow("spine naming no manifest item") << packageWith("idref=\"chapter1\"", "idref=\"nowhere\"") << 422 << std::string("does not list");
    // Removing both itemrefs, with the whitespace between them as the fixture writes it, leaves
    // the spine empty.
    QTest::addRow("empty spine") << packageWith("<itemref idref=\"chapter0\"/>\n    <itemref idref=\"chapter1\"/>", "") << 422 << std::string("lists no chapters");
    QTest::addRow("manifest linking out of the book") << packageWith("href=\"text/one.xhtml\"", "href=\"../../../etc/passwd\"") << 422 << std::string("outside the book");
    // A bad entry name refuses the whole book even when nothing in it refers to that entry.
    QTest::addRow("entry named with ..") << withEntry(entries, "../../escaped.txt", "x") << 422 << std::string("names a file outside the book");
    QTest::addRow("entry with an absolute name") << withEntry(entries, "/tmp/escaped.txt", "x") << 422 << std::string("names a file outside the book");
    EpubRecipe empty = sandmann();
    // Only a space and an image with empty alt text: nothing is left to read, so the book is
    // refused with 422.
    empty.chapters = {chapter("text/one.xhtml", "Leer", "<p> </p><p><img src=\"x.png\" alt=\"\"/></p>")};
    QTest::addRow("no text in any chapter") << makeEpub(empty) << 422 << std::string("This book holds no text to read.");

    std::vector<ZipEntry> crowded = entries;
    // 20,000 empty stored entries: a small archive with far too many files.
    for (int i = 0; i < 20'000; ++i)
        crowded.push_back({"OEBPS/filler/" + std::to_string(i), "", false});
    QTest::addRow("20,000 entries") << makeZip(crowded) << 422 << std::string("far more files than a book");
    // 48 << 20 = 50,331,648 spaces, which deflate to a small entry but unpack past the 4 MiB
    // limit.
    QTest::addRow("chapter inflating 1,000 times (zip bomb)")
        << withEntry(entries, chapterOne, xhtmlDocument(3, "a", "<p>" + std::string(std::size_t(48) << 20, ' ') + "</p>"))
        << 422 << std::string("unpacks to more than the server accepts");

    // The DOCTYPE goes before the package element, which uses &l10; in an attribute; declaring
    // entities at all is refused.
    QTest::addRow("entity expansion (billion laughs)")
        << packageWith("<package ", billionLaughs() + "<package data=\"&l10;\" ") << 422 << std::string("declares entities");
    // An entity read from a SYSTEM file falls under the same refusal as any declared entity.
    QTest::addRow("external entity")
        << withEntry(entries, chapterOne, "<?xml version=\"1.0\"?>\n<!DOCTYPE html [<!ENTITY secret SYSTEM \"file:///etc/passwd\">]>\n"
                                          "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><p>&secret;</p></body></html>")
        << 422 << std::string("declares entities");
    std::string deep;
    for (int i = 0; i < 5000; ++i)
        deep += "<div>";
    // 5,000 div elements, never closed, around one word; the chapter is refused as invalid XML and
    // named by its path.
    QTest::addRow("nesting 5,000 deep") << withEntry(entries, chapterOne, xhtmlDocument(3, "a", deep + "tief")) << 422
                                        << std::string("one of its chapters (OEBPS/text/one.xhtml) is not valid XML");
    // Single high bytes with no continuation bytes are not UTF-8, so the chapter fails as XML.
    QTest::addRow("Latin-1 bytes declared as UTF-8")
        << withEntry(entries, chapterOne, xhtmlDocument(3, "a", "<p>Caf\xE9 cr\xE8me</p>")) << 422 << std::string("is not valid XML");
    QTest::addRow("unknown encoding declared")
        << withEntry(entries, chapterOne, "<?xml version=\"1.0\" encoding=\"X-NO-SUCH-CODE\"?><html><body><p>a</p></body></html>")
        << 422 << std::string("is not valid XML");

    const std::string aes = "http://www.w3.org/2001/04/xmlenc#aes128-cbc";
    const std::string obfuscation = "http://www.idpf.org/2008/embedding";
    // The chapter is named in encryption.xml, so the book counts as protected.
    QTest::addRow("encrypted chapters") << withEntry(entries, "META-INF/encryption.xml", encryptionXml(aes, chapterOne)) << 422
                                        << std::string("This book is protected and cannot be imported.");
    QTest::addRow("chapter under a font's obfuscation") << withEntry(entries, "META-INF/encryption.xml", encryptionXml(obfuscation, chapterOne))
                                                        << 422 << std::string("This book is protected and cannot be imported.");
    // Encryption that names only a font path leaves every chapter readable, so the book is read
    // with its usual text.
    QTest::addRow("encrypted fonts only: read") << withEntry(entries, "META-INF/encryption.xml", encryptionXml(aes, "OEBPS/fonts/a.otf"))
                                               << 200 << std::string();
    QTest::addRow("obfuscated fonts only: read") << withEntry(entries, "META-INF/encryption.xml", encryptionXml(obfuscation, "OEBPS/fonts/a.otf"))
                                                 << 200 << std::string();
}

void EpubUploadTest::brokenAndHostileBooksAreRefused()
{
    QFETCH(std::string, book);
    QFETCH(int, status);
    QFETCH(std::string, errorPart);

    const Reply reply = m_fixture->post("/api/documents/upload", uploadRequest("buch.epub", book));
    QVERIFY2(reply.status == status, reply.raw.c_str());
    // A row that must pass is checked for the default book's full text; a refusal only for its
    // error text.
    if (status == 200) {
        QCOMPARE(reply.body["text"].get<std::string>(), sandmannText);
        return;
    }
    QVERIFY2(reply.body["error"].get<std::string>().find(errorPart) != std::string::npos, reply.raw.c_str());
}

// Runs the tests without a QApplication; the .moc include is needed for the Q_OBJECT class in this
// file.
QTEST_APPLESS_MAIN(EpubUploadTest)
#include "epub_upload_test.moc"
