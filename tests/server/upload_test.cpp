// Document upload over HTTP: PDF shaping and metadata, TXT encodings and pages, and every way an
// upload can be refused.

#include "pdf_fixtures.h"
#include "server_fixture.h"

#include <QByteArray>
#include <QTest>

using namespace tavro::server;
using namespace tavro::server::test;

// Lets std::string serve as a column type in the data-driven slots.
Q_DECLARE_METATYPE(std::string)

namespace {

// 256 KiB, given to the shared server as limits.maxBytes; the refusal rows send one byte over it
// and twice it.
constexpr std::size_t uploadLimit = 256 * 1024;

// Qt's default Base64: standard alphabet with padding and no line breaks.
std::string base64(const std::string &bytes)
{
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())).toBase64().toStdString();
}

// mimeType is a Json so a test can send null instead of a string.
Json uploadRequest(const std::string &fileName, const Json &mimeType, const std::string &bytes)
{
    return Json{{"fileName", fileName}, {"mimeType", mimeType}, {"base64Data", base64(bytes)}};
}

std::uint32_t pngHeight(const std::string &png)
{
    // IHDR follows the 8-byte signature and the chunk's length and type; height is bytes 20..23.
    if (png.size() < 24 || png.compare(1, 3, "PNG") != 0)
        return 0;
    // Reads a byte as unsigned so values of 0x80 and up do not sign-extend into the high bits.
    const auto b = [&](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(png[i])); };
    // Big-endian: bytes 00 00 02 53 give 2 * 256 + 0x53 = 595.
    return (b(20) << 24) | (b(21) << 16) | (b(22) << 8) | b(23);
}

} // namespace

// One server with the 256 KiB limit is shared by all slots, created in initTestCase and destroyed
// in cleanupTestCase; pdfReadingIsBoundedInTime starts its own.
class ServerUploadTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    // Resetting stops the server and joins its thread before the test program exits.
    void cleanupTestCase() { m_fixture.reset(); }

    void pdfPagesAreShapedForTheReader();
    void plainTextIsDecodedAndJoined_data();
    void plainTextIsDecodedAndJoined();
    void longPlainTextIsCutIntoPagesBetweenParagraphs();
    void refusedUploadsSayWhy_data();
    void refusedUploadsSayWhy();
    void pdfReadingIsBoundedInTime();

private:
    std::unique_ptr<ServerFixture> m_fixture;
};

void ServerUploadTest::initTestCase()
{
    ServerConfig config;
    config.limits.maxBytes = uploadLimit;
    m_fixture = std::make_unique<ServerFixture>(config);
}

// Expects the lines of each page rejoined without the running header or page numbers. "er-"
// followed by "wachte" becomes "erwachte", while "Ost-" followed by "West-Achse" keeps its hyphen
// as "Ost-West-Achse", and the empty line becomes a blank line between paragraphs.
void ServerUploadTest::pdfPagesAreShapedForTheReader()
{
    PdfSpec pdf;
    pdf.title = "Die Verwandlung";
    pdf.author = "Franz Kafka";
    pdf.creator = "Tavro tests";
    pdf.runningHeader = "Die Verwandlung \xE2\x80\x94 Erstes Kapitel";
    pdf.pages = {
        {"Als Gregor Samsa eines Morgens aus unruhigen Tr\xC3\xA4umen er-",
         "wachte, fand er sich in seinem Bett zu einem ungeheueren",
         "Ungeziefer verwandelt.",
         "",
         "Er lag auf seinem harten R\xC3\xBC" "cken und sah die Ost-",
         "West-Achse, die er nicht \xEF\xAC\x81nden konnte."},
        {"Was ist mit mir geschehen? dachte er.", "", "Es war kein Traum."},
        {"Sein Zimmer lag ruhig zwischen den vier wohlbekannten W\xC3\xA4nden."},
    };
    // cairo writes its own producer entry, which is what the producer check below relies on.
    const Reply reply = m_fixture->post("/api/documents/upload", uploadRequest("kafka.pdf", "application/pdf", makeTextPdf(pdf)));
    QCOMPARE(reply.status, 200);
    const Json &body = reply.body;
    // Comparing dumps checks the JSON type as well, so the number 3 and the string "3" differ, and
    // a failure prints both values.
    QCOMPARE((body["fileType"]).dump(), Json("pdf").dump());
    QCOMPARE((body["status"]).dump(), Json("ready").dump());
    QCOMPARE((body["pages"]).dump(), Json(3).dump());
    QCOMPARE((body["metadata"]["title"]).dump(), Json("Die Verwandlung").dump());
    QCOMPARE((body["metadata"]["author"]).dump(), Json("Franz Kafka").dump());
    QCOMPARE((body["metadata"]["creator"]).dump(), Json("Tavro tests").dump());
    QVERIFY(body["metadata"]["producer"].get<std::string>().find("cairo") != std::string::npos);

    const std::vector<std::string> expected{
        "Als Gregor Samsa eines Morgens aus unruhigen Tr\xC3\xA4umen erwachte, fand er sich in seinem Bett "
        "zu einem ungeheueren Ungeziefer verwandelt.\n\nEr lag auf seinem harten R\xC3\xBC" "cken und sah "
        "die Ost-West-Achse, die er nicht finden konnte.",
        "Was ist mit mir geschehen? dachte er.\n\nEs war kein Traum.",
        "Sein Zimmer lag ruhig zwischen den vier wohlbekannten W\xC3\xA4nden.",
    };
    QCOMPARE(body["pageTexts"].size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        QCOMPARE(QString::fromStdString(body["pageTexts"][i].get<std::string>()), QString::fromStdString(expected[i]));
    // The whole text is the page texts joined by one blank line each.
    QCOMPARE(body["text"].get<std::string>(), expected[0] + "\n\n" + expected[1] + "\n\n" + expected[2]);
    QVERIFY(body["preview"].get<std::string>().starts_with("Als Gregor Samsa"));

    // The range 590 to 610 brackets the 595-point page height of the fixture.
    const QByteArray cover = QByteArray::fromBase64(QByteArray::fromStdString(body["coverImageBase64"].get<std::string>()));
    const std::uint32_t height = pngHeight(cover.toStdString());
    QVERIFY2(height >= 590 && height <= 610, std::to_string(height).c_str());

    const std::string uploadedAt = body["uploadedAt"].get<std::string>();
    // 23 characters with 'T' at index 10 and '.' at 19 fit the pattern YYYY-MM-DDThh:mm:ss.mmm.
    QCOMPARE(uploadedAt.size(), std::size_t(23));
    QCOMPARE(uploadedAt[10], 'T');
    QCOMPARE(uploadedAt[19], '.');
    // 36 is the length of a UUID written with hyphens.
    QCOMPARE(body["documentId"].get<std::string>().size(), std::size_t(36));
}

void ServerUploadTest::plainTextIsDecodedAndJoined_data()
{
    QTest::addColumn<std::string>("fileName");
    QTest::addColumn<std::string>("bytes");
    QTest::addColumn<std::string>("expectedText");
    QTest::addColumn<std::string>("expectedTitle");

    // The BOM is dropped, CRLF becomes LF, "lang-" followed by "sam." is joined, the trailing
    // newline is trimmed, and the title is the file name without ".txt".
    QTest::addRow("UTF-8 with BOM and CRLF, hard-wrapped")
        << std::string("Geschichte.txt")
        << std::string("\xEF\xBB\xBF\xC3\x9C" "ber den Fluss\r\nging er lang-\r\nsam.\r\n\r\nZweiter Absatz.\r\n")
        << std::string("\xC3\x9C" "ber den Fluss ging er langsam.\n\nZweiter Absatz.") << std::string("Geschichte");
    // Two lone CRs make one blank line; the title keeps ".v2", so only the last extension is
    // removed.
    QTest::addRow("UTF-8 without BOM, old Mac line ends")
        << std::string("notes.v2.txt") << std::string("Caf\xC3\xA9\r\rcr\xC3\xA8me")
        << std::string("Caf\xC3\xA9\n\ncr\xC3\xA8me") << std::string("notes.v2");
    // These bytes are not valid UTF-8, so the expected text treats them as Windows-1252 and each
    // byte above 0x7F becomes a multi-byte UTF-8 sequence; ".TXT" in upper case is removed from
    // the title too.
    QTest::addRow("Latin-1 / Windows-1252")
        << std::string("alt.TXT") << std::string("Caf\xE9 cr\xE8me\n\n\x93Zitat\x94 \x80 5")
        << std::string("Caf\xC3\xA9 cr\xC3\xA8me\n\n\xE2\x80\x9CZitat\xE2\x80\x9D \xE2\x82\xAC 5") << std::string("alt");
}

// Every row must come back as a single page whose text and title match the row, without a cover
// image.
void ServerUploadTest::plainTextIsDecodedAndJoined()
{
    QFETCH(std::string, fileName);
    QFETCH(std::string, bytes);
    QFETCH(std::string, expectedText);
    QFETCH(std::string, expectedTitle);

    const Reply reply = m_fixture->post("/api/documents/upload", uploadRequest(fileName, "text/plain", bytes));
    QCOMPARE(reply.status, 200);
    QCOMPARE((reply.body["fileType"]).dump(), Json("txt").dump());
    QCOMPARE((reply.body["pages"]).dump(), Json(1).dump());
    QCOMPARE(reply.body["pageTexts"][0].get<std::string>(), expectedText);
    QCOMPARE(reply.body["metadata"]["title"].get<std::string>(), expectedTitle);
    QVERIFY(!reply.body.contains("coverImageBase64"));
}

void ServerUploadTest::longPlainTextIsCutIntoPagesBetweenParagraphs()
{
    std::string text;
    std::vector<std::string> paragraphs;
    // "Absatz 0." grows by 15-character sentences to 309 bytes, so 40 paragraphs make about 12.4
    // KB; with at most 2500 bytes a page, that needs at least 5 pages.
    for (int i = 0; i < 40; ++i) {
        std::string paragraph = "Absatz " + std::to_string(i) + ".";
        while (paragraph.size() < 300)
            paragraph += " Ein Satz mehr.";
        paragraphs.push_back(paragraph);
        text += paragraph + "\n\n";
    }
    // The mime type is sent as null, and the upload must still succeed as text.
    const Reply reply = m_fixture->post("/api/documents/upload", uploadRequest("lang.txt", nullptr, text));
    QCOMPARE(reply.status, 200);
    const auto pages = reply.body["pageTexts"].get<std::vector<std::string>>();
    QCOMPARE((reply.body["pages"]).dump(), Json(pages.size()).dump());
    QVERIFY(pages.size() >= 5);
    std::string joined;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        QVERIFY2(pages[i].size() <= 2500, std::to_string(pages[i].size()).c_str());
        if (i + 1 < pages.size())
            QVERIFY2(pages[i].size() >= 1500, std::to_string(pages[i].size()).c_str());
        // Rejoining pages with blank lines must give back the paragraphs exactly, which holds only
        // if every cut falls on a paragraph break.
        joined += (i ? "\n\n" : "") + pages[i];
    }
    std::string expected;
    for (const std::string &p : paragraphs)
        expected += (expected.empty() ? "" : "\n\n") + p;
    QCOMPARE(joined, expected); // nothing lost, every cut between two paragraphs
}

void ServerUploadTest::refusedUploadsSayWhy_data()
{
    QTest::addColumn<std::string>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<std::string>("errorPart");

    // `upload` encodes real bytes; `withData` puts a raw string into base64Data so malformed
    // Base64 reaches the server unchanged.
    const auto upload = [](const std::string &name, const Json &mime, const std::string &bytes) {
        return uploadRequest(name, mime, bytes).dump();
    };
    const auto withData = [](const std::string &data) {
        return Json{{"fileName", "a.txt"}, {"mimeType", "text/plain"}, {"base64Data", data}}.dump();
    };
    // Each of these four rows breaks one Base64 rule: a length that is not a multiple of 4, a
    // character outside the alphabet, padding before the end, an embedded newline.
    QTest::addRow("Base64 of wrong length") << withData("abc") << 400 << std::string("not valid Base64");
    QTest::addRow("Base64 with a stray character") << withData("ab*d") << 400 << std::string("not valid Base64");
    QTest::addRow("Base64 with padding inside") << withData("ab==abcd") << 400 << std::string("not valid Base64");
    QTest::addRow("Base64 with line breaks") << withData("YWJj\nZGVm") << 400 << std::string("not valid Base64");
    // Empty Base64 decodes to zero bytes, which is refused as 422, not 400.
    QTest::addRow("empty file") << withData("") << 422 << std::string("empty");
    // One byte over gives a message with "upload limit" and twice the limit one with "larger", so
    // the two cases must be worded differently.
    QTest::addRow("over the upload limit") << upload("big.txt", "text/plain", std::string(uploadLimit + 1, 'a')) << 413 << std::string("upload limit");
    QTest::addRow("far over the upload limit") << upload("huge.txt", "text/plain", std::string(uploadLimit * 2, 'a')) << 413 << std::string("larger");
    QTest::addRow("damaged PDF") << upload("broken.pdf", "application/pdf", "%PDF-1.7\n1 0 obj << /Type /Catalog >>\ngarbage\n") << 422 << std::string("damaged");
    QTest::addRow("encrypted PDF") << upload("locked.pdf", "application/pdf", makeEncryptedPdf()) << 422 << std::string("encrypted");
    QTest::addRow("image-only PDF") << upload("scan.pdf", "application/pdf", makeImageOnlyPdf()) << 422 << std::string("no text layer");
    // The length 16 is passed explicitly because the bytes contain NULs, which would end a
    // C-string early.
    QTest::addRow("neither PDF nor text") << upload("photo.png", "image/png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)) << 415 << std::string("only PDF and plain-text");
}

void ServerUploadTest::refusedUploadsSayWhy()
{
    QFETCH(std::string, body);
    QFETCH(int, status);
    QFETCH(std::string, errorPart);

    // send posts the prepared string as is, so rows can carry bodies that post() would encode
    // differently.
    const Reply reply = m_fixture->send("POST", "/api/documents/upload", body);
    QCOMPARE(reply.status, status);
    // The raw body is printed on failure, which shows the reply even when it is not JSON.
    QVERIFY2(reply.body.is_object() && reply.body["error"].is_string(), reply.raw.c_str());
    QVERIFY2(reply.body["error"].get<std::string>().find(errorPart) != std::string::npos, reply.raw.c_str());
}

void ServerUploadTest::pdfReadingIsBoundedInTime()
{
    ServerConfig config;
    config.limits.pdfTimeLimit = std::chrono::milliseconds(0); // every PDF takes longer than that
    // A separate server, so the zero time limit does not reach the shared fixture.
    ServerFixture impatient(config);
    PdfSpec pdf;
    pdf.pages = {{"Eine Seite."}};
    const Reply reply = impatient.post("/api/documents/upload", uploadRequest("a.pdf", "application/pdf", makeTextPdf(pdf)));
    QCOMPARE(reply.status, 422);
    QVERIFY2(reply.body["error"].get<std::string>().find("took too long") != std::string::npos, reply.raw.c_str());
    // The server keeps answering while the abandoned parse finishes on its own thread.
    QCOMPARE(impatient.send("GET", "/api/vocab").status, 200);
    // Gives the abandoned parse time to run before `impatient` is destroyed at the end of this
    // scope.
    QTest::qWait(300);
}

// Runs the slots without creating a Qt application object.
QTEST_APPLESS_MAIN(ServerUploadTest)
#include "upload_test.moc"
