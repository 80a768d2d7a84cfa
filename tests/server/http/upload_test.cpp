// Document upload over HTTP: PDF shaping and metadata, TXT encodings and pages, every way an
// upload can be refused, hostile documents, and uploads that arrive together.

#include "tests/server/pdf_fixtures.h"
#include "tests/server/server_fixture.h"

#include <QByteArray>
#include <QTest>

#include <iconv.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include <unistd.h>

using namespace tavro::server;
using namespace tavro::server::test;

Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(tavro::server::test::HostilePdf)

namespace {

// File-size cap for the shared fixture. The rows at the limit and one byte past it depend on this
// value.
constexpr std::size_t uploadLimit = 256 * 1024;

std::string base64(const std::string &bytes)
{
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())).toBase64().toStdString();
}

// mimeType is a Json so a caller can pass nullptr, which is serialised as JSON null.
Json uploadRequest(const std::string &fileName, const Json &mimeType, const std::string &bytes)
{
    return Json{{"fileName", fileName}, {"mimeType", mimeType}, {"base64Data", base64(bytes)}};
}

/// `utf8` in another encoding, by iconv.
std::string encodedAs(const char *encoding, const std::string &utf8)
{
    const iconv_t converter = iconv_open(encoding, "UTF-8");
    // Room for four output bytes per input byte; the unused tail is cut off after the conversion.
    std::string out(utf8.size() * 4, '\0');
    char *in = const_cast<char *>(utf8.data());
    char *at = out.data();
    std::size_t inLeft = utf8.size(), outLeft = out.size();
    // If either iconv_open or iconv reports failure, the whole test stops, since a row with
    // wrongly encoded bytes would test nothing.
    if (converter == reinterpret_cast<iconv_t>(-1) || iconv(converter, &in, &inLeft, &at, &outLeft) == std::size_t(-1))
        qFatal("cannot encode the sample as %s", encoding);
    iconv_close(converter);
    // outLeft is the space iconv did not fill, so subtracting it leaves exactly the converted
    // bytes.
    out.resize(out.size() - outLeft);
    return out;
}

/// Child processes that are not asleep: readers still running, or ended and not waited for.
/// (The one reader started ahead of need sleeps until a document comes.)
int busyChildProcesses()
{
    int count = 0;
    const std::string self = std::to_string(::getpid());
    // Entries without a readable stat file, such as non-process entries, fail the getline and are
    // skipped.
    for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line) || line.rfind(')') == std::string::npos)
            continue;
        // After "pid (name)" come the state and the parent's pid.
        std::istringstream rest(line.substr(line.rfind(')') + 2));
        std::string state, parent;
        rest >> state >> parent;
        // Counts children of this process in any state but S, so both running readers and zombies
        // not yet reaped count.
        count += parent == self && state != "S";
    }
    return count;
}

PdfSpec bookOfPages(int pages)
{
    PdfSpec pdf;
    for (int page = 1; page <= pages; ++page)
        pdf.pages.push_back({"Seite " + std::to_string(page) + ": Als Gregor Samsa eines Morgens erwachte,",
                             "fand er sich in seinem Bett verwandelt."});
    return pdf;
}

// Returns 0 when the data is shorter than 24 bytes or bytes 1 to 3 are not "PNG".
std::uint32_t pngHeight(const std::string &png)
{
    // IHDR follows the 8-byte signature and the chunk's length and type; height is bytes 20..23.
    if (png.size() < 24 || png.compare(1, 3, "PNG") != 0)
        return 0;
    const auto b = [&](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(png[i])); };
    // PNG stores integers big-endian. Bytes 00 00 02 58 give (2 << 8) | 0x58 = 600.
    return (b(20) << 24) | (b(21) << 16) | (b(22) << 8) | b(23);
}

} // namespace

class ServerUploadTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { m_fixture.reset(); }

    void pdfPagesAreShapedForTheReader();
    void plainTextIsDecodedAndJoined_data();
    void plainTextIsDecodedAndJoined();
    void longPlainTextIsCutIntoPagesBetweenParagraphs();
    void uploadExactlyAtTheLimitIsAccepted();
    void refusedUploadsSayWhy_data();
    void refusedUploadsSayWhy();
    void readingIsBoundedInTime_data();
    void readingIsBoundedInTime();
    void hostilePdfsAreAnsweredWithinTheirLimits_data();
    void hostilePdfsAreAnsweredWithinTheirLimits();
    void crashingReaderIsRefusedAndTheServerGoesOn();
    void uploadsArrivingTogetherAllSucceed();
    void uploadAtAFullLineIsTurnedAway();

private:
    std::unique_ptr<ServerFixture> m_fixture;
};

void ServerUploadTest::initTestCase()
{
    ServerConfig config;
    config.limits.maxBytes = uploadLimit;
    m_fixture = std::make_unique<ServerFixture>(config);
}

void ServerUploadTest::pdfPagesAreShapedForTheReader()
{
    PdfSpec pdf;
    pdf.title = "Die Verwandlung";
    pdf.author = "Franz Kafka";
    pdf.creator = "Tavro tests";
    // The running header appears in none of the expected page texts below, so the server must drop
    // it.
    pdf.runningHeader = "Die Verwandlung \xE2\x80\x94 Erstes Kapitel";
    // The lines test joining: "er-"/"wachte" becomes "erwachte", "Ost-"/"West-Achse" keeps its
    // hyphen, and the ligature character becomes plain "fi".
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
    const Reply reply = m_fixture->post("/api/documents/upload", uploadRequest("kafka.pdf", "application/pdf", makeTextPdf(pdf)));
    QCOMPARE(reply.status, 200);
    const Json &body = reply.body;
    QCOMPARE((body["fileType"]).dump(), Json("pdf").dump());
    QCOMPARE((body["status"]).dump(), Json("ready").dump());
    QCOMPARE((body["pages"]).dump(), Json(3).dump());
    QCOMPARE((body["metadata"]["title"]).dump(), Json("Die Verwandlung").dump());
    QCOMPARE((body["metadata"]["author"]).dump(), Json("Franz Kafka").dump());
    QCOMPARE((body["metadata"]["creator"]).dump(), Json("Tavro tests").dump());
    // The spec sets no producer, so this value comes from the PDF writer used by makeTextPdf.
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
    // The full text is the page texts joined by blank lines.
    QCOMPARE(body["text"].get<std::string>(), expected[0] + "\n\n" + expected[1] + "\n\n" + expected[2]);
    QVERIFY(body["preview"].get<std::string>().starts_with("Als Gregor Samsa"));

    const QByteArray cover = QByteArray::fromBase64(QByteArray::fromStdString(body["coverImageBase64"].get<std::string>()));
    const std::uint32_t height = pngHeight(cover.toStdString());
    // The cover must be about 600 px tall, with 10 px either way.
    QVERIFY2(height >= 590 && height <= 610, std::to_string(height).c_str());

    const std::string uploadedAt = body["uploadedAt"].get<std::string>();
    // 23 characters with 'T' at index 10 and '.' at index 19 fit a date, a time and milliseconds,
    // for example YYYY-MM-DDTHH:MM:SS.mmm.
    QCOMPARE(uploadedAt.size(), std::size_t(23));
    QCOMPARE(uploadedAt[10], 'T');
    QCOMPARE(uploadedAt[19], '.');
    // 36 characters, the length of a UUID written with hyphens.
    QCOMPARE(body["documentId"].get<std::string>().size(), std::size_t(36));
}

void ServerUploadTest::plainTextIsDecodedAndJoined_data()
{
    QTest::addColumn<std::string>("fileName");
    QTest::addColumn<std::string>("bytes");
    QTest::addColumn<std::string>("expectedText");
    QTest::addColumn<std::string>("expectedTitle");

    // The BOM is dropped, CRLF becomes LF, "lang-"/"sam" is joined, and the trailing line end is
    // trimmed. The title is the file name without ".txt".
    QTest::addRow("UTF-8 with BOM and CRLF, hard-wrapped")
        << std::string("Geschichte.txt")
        << std::string("\xEF\xBB\xBF\xC3\x9C" "ber den Fluss\r\nging er lang-\r\nsam.\r\n\r\nZweiter Absatz.\r\n")
        << std::string("\xC3\x9C" "ber den Fluss ging er langsam.\n\nZweiter Absatz.") << std::string("Geschichte");
    // A lone CR counts as a line end, so "\r\r" is a paragraph break. Only the last extension is
    // removed from the title, which keeps "notes.v2".
    QTest::addRow("UTF-8 without BOM, old Mac line ends")
        << std::string("notes.v2.txt") << std::string("Caf\xC3\xA9\r\rcr\xC3\xA8me")
        << std::string("Caf\xC3\xA9\n\ncr\xC3\xA8me") << std::string("notes.v2");
    // The Windows-1252 bytes become the UTF-8 characters in the expected text, and the upper-case
    // ".TXT" is removed from the title as well.
    QTest::addRow("Latin-1 / Windows-1252")
        << std::string("alt.TXT") << std::string("Caf\xE9 cr\xE8me\n\n\x93Zitat\x94 \x80 5")
        << std::string("Caf\xC3\xA9 cr\xC3\xA8me\n\n\xE2\x80\x9CZitat\xE2\x80\x9D \xE2\x82\xAC 5") << std::string("alt");
    // The one invalid byte becomes U+FFFD; the rest is still read as UTF-8 rather than the whole
    // file being decoded as Latin-1.
    QTest::addRow("UTF-8 with one bad byte keeps its UTF-8")
        << std::string("fluss.txt") << std::string("\xC3\x9C" "ber den Fluss \xFF ging er.")
        << std::string("\xC3\x9C" "ber den Fluss \xEF\xBF\xBD ging er.") << std::string("fluss");

    // Legacy encodings that only detection can tell apart.
    const std::pair<const char *, std::string> samples[] = {
        {"KOI8-R", "Всё смешалось в доме "
                   "Облонских."},
        {"SHIFT_JIS", "吾輩は猫である。名前はまだ無い。"
                      "どこで生れたかとんと見当がつかぬ。"},
        {"GB18030", "天下大势，分久必合，合久必分。"
                    "周末七国分争，并入于秦。"},
    };
    // Each sample is encoded with iconv, and the server must recover the UTF-8 original with no
    // encoding named in the request.
    for (const auto &[encoding, text] : samples)
        QTest::addRow("%s", encoding) << std::string("buch.txt") << encodedAs(encoding, text) << text << std::string("buch");
}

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
    for (int i = 0; i < 40; ++i) {
        std::string paragraph = "Absatz " + std::to_string(i) + ".";
        while (paragraph.size() < 300)
            paragraph += " Ein Satz mehr.";
        paragraphs.push_back(paragraph);
        text += paragraph + "\n\n";
    }
    // A null mimeType leaves the server to tell the type from the name or the bytes.
    const Reply reply = m_fixture->post("/api/documents/upload", uploadRequest("lang.txt", nullptr, text));
    QCOMPARE(reply.status, 200);
    const auto pages = reply.body["pageTexts"].get<std::vector<std::string>>();
    QCOMPARE((reply.body["pages"]).dump(), Json(pages.size()).dump());
    QVERIFY(pages.size() >= 5);
    std::string joined;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // Every page is at most 2500 bytes, and every page but the last is at least 1500.
        QVERIFY2(pages[i].size() <= 2500, std::to_string(pages[i].size()).c_str());
        if (i + 1 < pages.size())
            QVERIFY2(pages[i].size() >= 1500, std::to_string(pages[i].size()).c_str());
        joined += (i ? "\n\n" : "") + pages[i];
    }
    std::string expected;
    for (const std::string &p : paragraphs)
        expected += (expected.empty() ? "" : "\n\n") + p;
    // The input ends in "\n\n", but the expected text is joined without a trailing separator.
    QCOMPARE(joined, expected); // nothing lost, every cut between two paragraphs
}

void ServerUploadTest::uploadExactlyAtTheLimitIsAccepted()
{
    // The limit is on the file: its Base64 and the JSON around it must still fit the request limit.
    std::string text;
    while (text.size() < uploadLimit)
        text += "Ein Satz, der sich wiederholt.\n\n";
    // The repeated text overshoots, and resize cuts it to exactly uploadLimit bytes.
    text.resize(uploadLimit);
    const Reply reply = m_fixture->post("/api/documents/upload", uploadRequest("full.txt", "text/plain", text));
    QVERIFY2(reply.status == 200, reply.raw.c_str());
    QCOMPARE((reply.body["fileType"]).dump(), Json("txt").dump());
}

void ServerUploadTest::refusedUploadsSayWhy_data()
{
    QTest::addColumn<std::string>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<std::string>("errorPart");

    const auto upload = [](const std::string &name, const Json &mime, const std::string &bytes) {
        return uploadRequest(name, mime, bytes).dump();
    };
    const auto withData = [](const std::string &data) {
        return Json{{"fileName", "a.txt"}, {"mimeType", "text/plain"}, {"base64Data", data}}.dump();
    };
    // Three characters, not a multiple of four.
    QTest::addRow("Base64 of wrong length") << withData("abc") << 400 << std::string("not valid Base64");
    QTest::addRow("Base64 with a stray character") << withData("ab*d") << 400 << std::string("not valid Base64");
    QTest::addRow("Base64 with padding inside") << withData("ab==abcd") << 400 << std::string("not valid Base64");
    QTest::addRow("Base64 with line breaks") << withData("YWJj\nZGVm") << 400 << std::string("not valid Base64");
    // Empty data decodes cleanly; the 422 is for the empty file itself.
    QTest::addRow("empty file") << withData("") << 422 << std::string("empty");
    QTest::addRow("over the upload limit") << upload("big.txt", "text/plain", std::string(uploadLimit + 1, 'a')) << 413 << std::string("upload limit");
    // Twice the limit gets a message different from the one-byte-over row above.
    QTest::addRow("far over the upload limit") << upload("huge.txt", "text/plain", std::string(uploadLimit * 2, 'a')) << 413 << std::string("larger than the server accepts");
    QTest::addRow("damaged PDF") << upload("broken.pdf", "application/pdf", "%PDF-1.7\n1 0 obj << /Type /Catalog >>\ngarbage\n") << 422 << std::string("damaged");
    QTest::addRow("encrypted PDF") << upload("locked.pdf", "application/pdf", makeEncryptedPdf()) << 422 << std::string("encrypted");
    QTest::addRow("image-only PDF") << upload("scan.pdf", "application/pdf", makeImageOnlyPdf()) << 422 << std::string("no text layer");
    QTest::addRow("text in no recognisable encoding") << upload("noise.txt", "text/plain", "\x81\x8d\x8f\x90\x9d\x81\x8d") << 422 << std::string("The text file's encoding could not be recognised.");
    // The length argument keeps the NUL bytes, which a plain string literal would end at.
    QTest::addRow("neither PDF nor text") << upload("photo.png", "image/png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)) << 415 << std::string("only PDF, EPUB and plain-text");
}

void ServerUploadTest::refusedUploadsSayWhy()
{
    QFETCH(std::string, body);
    QFETCH(int, status);
    QFETCH(std::string, errorPart);

    const Reply reply = m_fixture->send("POST", "/api/documents/upload", body);
    QCOMPARE(reply.status, status);
    QVERIFY2(reply.body.is_object() && reply.body["error"].is_string(), reply.raw.c_str());
    QVERIFY2(reply.body["error"].get<std::string>().find(errorPart) != std::string::npos, reply.raw.c_str());
}

void ServerUploadTest::readingIsBoundedInTime_data()
{
    QTest::addColumn<std::string>("request");
    QTest::addColumn<std::string>("message");

    PdfSpec pdf;
    pdf.pages = {{"Eine Seite."}};
    QTest::addRow("PDF") << uploadRequest("a.pdf", "application/pdf", makeTextPdf(pdf)).dump()
                         << std::string("The PDF file took too long to read");
    QTest::addRow("text") << uploadRequest("a.txt", "text/plain", "Ein Satz.").dump()
                          << std::string("The text file took too long to read");
}

void ServerUploadTest::readingIsBoundedInTime()
{
    QFETCH(std::string, request);
    QFETCH(std::string, message);

    ServerConfig config;
    // With a zero limit, even the one-sentence documents below must be refused.
    config.limits.timeLimit = std::chrono::milliseconds(0); // every document takes longer than that
    ServerFixture impatient(config);
    const Reply reply = impatient.send("POST", "/api/documents/upload", request);
    QCOMPARE(reply.status, 422);
    QVERIFY2(reply.body["error"].get<std::string>().starts_with(message), reply.raw.c_str());
    // QTRY_COMPARE polls until the count reaches 0 or gives up, since reaping a killed reader can
    // take a moment.
    QTRY_COMPARE(busyChildProcesses(), 0); // the reader was killed, not left running
}

void ServerUploadTest::hostilePdfsAreAnsweredWithinTheirLimits_data()
{
    QTest::addColumn<HostilePdf>("kind");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("timeLimitSeconds");

    // The page's text is read; its cover is drawn no larger than a card needs. The limit it is
    // read within is generous, so that a busy machine does not turn the answer into a refusal:
    // what the row shows is that the page is drawn small, not how fast.
    QTest::addRow("page a million points wide") << HostilePdf::hugeMediaBox << 200 << 60;
    // These would run on past any limit; a short one keeps the test short.
    QTest::addRow("stream inflating to 512 MiB") << HostilePdf::compressedBomb << 422 << 2;
    QTest::addRow("image of 20,000 x 20,000 pixels") << HostilePdf::hugeImage << 422 << 2;
}

void ServerUploadTest::hostilePdfsAreAnsweredWithinTheirLimits()
{
    QFETCH(HostilePdf, kind);
    QFETCH(int, status);
    QFETCH(int, timeLimitSeconds);

    ServerConfig config;
    config.limits.timeLimit = std::chrono::seconds(timeLimitSeconds);
    ServerFixture server(config);
    // The upload runs on another thread so the GET below is sent while the reader is still
    // working. The lambda's references stay valid because get() is called before `server` goes out
    // of scope.
    std::future<Reply> upload = std::async(std::launch::async, [&] {
        return server.post("/api/documents/upload", uploadRequest("hostile.pdf", "application/pdf", makeHostilePdf(kind)));
    });
    // While the reader works, the server answers everything else at once.
    QCOMPARE(server.send("GET", "/api/vocab").status, 200);
    const Reply reply = upload.get();
    QCOMPARE(reply.status, status);
    if (status == 200) {
        QCOMPARE(reply.body["pageTexts"][0].get<std::string>(), std::string("A page that costs the reader much."));
    } else {
        QVERIFY2(reply.body["error"].get<std::string>().starts_with("The PDF file took too long to read"), reply.raw.c_str());
    }
    QTRY_COMPARE(busyChildProcesses(), 0);
}

void ServerUploadTest::crashingReaderIsRefusedAndTheServerGoesOn()
{
    ServerConfig config;
    config.limits.parseProgram = FAKE_PARSE_CHILD; // reads a first line "crash" as an order to crash
    ServerFixture server(config);
    const Reply crashed = server.post("/api/documents/upload", uploadRequest("a.txt", "text/plain", "crash\n"));
    QCOMPARE(crashed.status, 422);
    QVERIFY2(crashed.body["error"].get<std::string>().starts_with("The text file could not be read"), crashed.raw.c_str());

    // The same server must still read the next upload normally after the crash.
    const Reply next = server.post("/api/documents/upload", uploadRequest("b.txt", "text/plain", "Ein Satz."));
    QCOMPARE(next.status, 200);
    QCOMPARE(next.body["text"].get<std::string>(), std::string("Ein Satz."));
}

void ServerUploadTest::uploadsArrivingTogetherAllSucceed()
{
    // More uploads than parses may run at once: the others wait their turn instead of a 503.
    const std::string book = uploadRequest("buch.pdf", "application/pdf", makeTextPdf(bookOfPages(8))).dump();
    ServerConfig config;
    // A limit of 1 MiB, raised from the shared 256 KiB, so the eight-page book fits.
    config.limits.maxBytes = 1 << 20;
    ServerFixture server(config);
    std::vector<std::future<Reply>> uploads;
    // The [&] lambdas share `book` and `server`. Every future is waited for below, before either
    // goes out of scope.
    for (int i = 0; i < 8; ++i)
        uploads.push_back(std::async(std::launch::async, [&] { return server.send("POST", "/api/documents/upload", book); }));
    for (std::future<Reply> &upload : uploads) {
        const Reply reply = upload.get();
        QCOMPARE(reply.status, 200);
        QCOMPARE((reply.body["pages"]).dump(), Json(8).dump());
    }
}

void ServerUploadTest::uploadAtAFullLineIsTurnedAway()
{
    // One reader, no place to wait, and the test holds the reader: the upload cannot even queue.
    ServerConfig config;
    // Per the comment above: one reader and no places to wait.
    config.limits.queue = std::make_shared<ParseQueue>(1, 0);
    ServerFixture server(config);
    // The only slot is kept in `reading` for the rest of the function, so the upload finds neither
    // a free reader nor a place to queue.
    const std::optional<ParseQueue::Slot> reading = config.limits.queue->enter();
    const Reply reply = server.post("/api/documents/upload", uploadRequest("a.txt", "text/plain", "Ein Satz."));
    QCOMPARE(reply.status, 503);
    QVERIFY2(reply.body["error"].get<std::string>().starts_with("The server is busy"), reply.raw.c_str());
}

QTEST_APPLESS_MAIN(ServerUploadTest)
#include "upload_test.moc"
