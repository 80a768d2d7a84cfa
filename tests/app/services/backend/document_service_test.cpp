/*
 * Tests DocumentService's upload call against the recording TestHttpServer, along with the helpers
 * around it. These are DocumentImportResult::fromJson, which reads the reply, the file-name and
 * extension helpers that choose a MIME type, and toLibraryEntry, which turns a reply into a
 * library entry. The upload tests inspect the exact JSON body sent and the Result returned for
 * several statuses and bodies. The parsing tests feed hand-written JSON straight into fromJson
 * without any server. init replaces the server before every test function and data row.
 */
#include "services/backend/document_service.h"
#include "services/library/book_import.h"
#include "tests/support/test_http_server.h"

#include <QCoro/QCoroTask>
#include <QTest>

#include <nlohmann/json.hpp>

using namespace tavro;
using namespace tavro::test;
using namespace Qt::StringLiterals;

class DocumentServiceTest : public QObject {
    Q_OBJECT
private slots:
    void init();

    void uploadSendsNameMimeTypeAndBase64InOrder_data();
    void uploadSendsNameMimeTypeAndBase64InOrder();
    void uploadReplies_data();
    void uploadReplies();
    void replyReadingTakesDefaults();
    void replyMembersOfAnotherKindFail_data();
    void replyMembersOfAnotherKindFail();
    void pageTextsThatAreNoArrayCountAsEmpty();
    void mimeTypeFollowsTheExtension_data();
    void mimeTypeFollowsTheExtension();
    void entryCarriesTheReplyFields();
    void entryTakesTitleAndCoverColour_data();
    void entryTakesTitleAndCoverColour();

private:
    std::unique_ptr<TestHttpServer> m_server;
};

// Parses the raw-string literals below; nlohmann throws on malformed text, so every literal passed
// here must be valid JSON.
static Json parse(const char *text)
{
    return Json::parse(text);
}

void DocumentServiceTest::init()
{
    m_server = std::make_unique<TestHttpServer>();
    QVERIFY(m_server->start());
}

void DocumentServiceTest::uploadSendsNameMimeTypeAndBase64InOrder_data()
{
    QTest::addColumn<std::optional<QString>>("mimeType");
    QTest::addColumn<QByteArray>("mimeJson");
    QTest::addRow("pdf") << std::optional<QString>(u"application/pdf"_s) << QByteArray(R"("application/pdf")");
    QTest::addRow("unknown type is null") << std::optional<QString>() << QByteArray("null");
}

void DocumentServiceTest::uploadSendsNameMimeTypeAndBase64InOrder()
{
    QFETCH(std::optional<QString>, mimeType);
    QFETCH(QByteArray, mimeJson);
    // The explicit length 13 keeps the embedded zero byte and the one after it, which the plain
    // C-string constructor would cut off; the non-text bytes show the file travels as base64
    // rather than raw.
    const QByteArray bytes("%PDF-1.4\n\xff\xfe\x00\x01", 13);
    const DocumentService service(BackendClient(m_server->url()));
    QVERIFY(QCoro::waitFor(service.importDocument(bytes, u"Märchen.pdf"_s, mimeType)).ok());

    QCOMPARE(m_server->requests().size(), 1);
    const RecordedRequest &request = m_server->requests().first();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.path, QByteArray("/api/documents/upload"));
    QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
    // The expected body fixes the member order fileName, mimeType, base64Data, keeps the non-ASCII
    // file name as UTF-8, and must hold exactly toBase64 of the same bytes.
    QCOMPARE(request.body, R"({"fileName":"Märchen.pdf","mimeType":)" + mimeJson + R"(,"base64Data":")"
                               + bytes.toBase64() + R"("})");
}

// A non-object reply gets the client's unreadable-answer message, and an error member becomes the
// message. With no error member, the document service's own fallback is used. A reply that parses
// but holds a member of the wrong kind fails with a message naming that member, as pages given as
// text shows.
void DocumentServiceTest::uploadReplies_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("failure");
    QTest::addRow("success") << 200 << QByteArray(R"({"documentId":"d1","pages":3})") << QString();
    QTest::addRow("error member") << 413 << QByteArray(R"({"error":"File too large"})") << u"File too large"_s;
    QTest::addRow("no error member") << 500 << QByteArray(R"({"status":"failed"})") << u"Tavro could not read this file. Try again in a moment."_s;
    QTest::addRow("not JSON") << 200 << QByteArray("OK") << u"Tavro's dictionary service gave an answer Tavro cannot read. Try again; if it happens again, restart Tavro."_s;
    QTest::addRow("pages as text") << 200 << QByteArray(R"({"pages":"3"})")
                                   << u"The field \"pages\" of the document reply is not an integer."_s;
}

void DocumentServiceTest::uploadReplies()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, failure);
    m_server->setDefaultResponse(jsonResponse(status, body));
    const DocumentService service(BackendClient(m_server->url()));
    const auto result = QCoro::waitFor(service.importDocument("hello", u"a.txt"_s, u"text/plain"_s));
    QCOMPARE(result.ok() ? QString() : result.error().message, failure);
    // Only the success row gets here, with documentId d1 and pages 3 taken from its body.
    if (result.ok()) {
        QCOMPARE(result->documentId, u"d1"_s);
        QCOMPARE(result->pages, 3);
    }
}

void DocumentServiceTest::replyReadingTakesDefaults()
{
    // Null metadata and a null cover count as absent and yield defaults, whereas a text or boolean
    // in those members is rejected (see replyMembersOfAnotherKindFail).
    const auto empty = DocumentImportResult::fromJson(parse(R"({"metadata":null,"coverImageBase64":null})"));
    QVERIFY(empty.ok());
    QCOMPARE(empty->documentId, QString());
    QCOMPARE(empty->fileName, u"Untitled document"_s);
    QCOMPARE(empty->fileType, u"file"_s);
    QCOMPARE(empty->pages, 0);
    QCOMPARE(empty->uploadedAt, QString());
    QVERIFY(empty->pageTexts.isEmpty());
    QCOMPARE(empty->metadata.title, u"Untitled document"_s);
    QVERIFY(!empty->metadata.author);
    QVERIFY(!empty->coverImageBase64);

    const auto full = DocumentImportResult::fromJson(parse(R"({
        "documentId":"doc-7","fileName":"b.pdf","fileType":"pdf","pages":2,"uploadedAt":"2024-05-06T14:03:27.512",
        "text":"Eins Zwei","pageTexts":["Eins",2,null],"status":"done","preview":"Ei",
        "metadata":{"title":"Buch","author":"A. Autor","creator":"x","producer":"y"},"coverImageBase64":"iVBO"})"));
    QVERIFY(full.ok());
    QCOMPARE(full->documentId, u"doc-7"_s);
    QCOMPARE(full->pages, 2);
    // Entries of pageTexts that are not strings are kept, each as its JSON text: 2 becomes "2" and
    // null becomes "null", so the list keeps the array's length.
    QCOMPARE(full->pageTexts, (QStringList{u"Eins"_s, u"2"_s, u"null"_s}));
    QCOMPARE(full->metadata.title, u"Buch"_s);
    QCOMPARE(full->metadata.author, u"A. Autor"_s);
    QCOMPARE(full->coverImageBase64, u"iVBO"_s);
}

// Each row has a single member of the wrong JSON kind, and fromJson must reject it instead of
// coercing it or using a default. 12.0 fails for pages even though its value is whole, and the
// check also reaches the members nested in metadata.
void DocumentServiceTest::replyMembersOfAnotherKindFail_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addRow("documentId a number") << QByteArray(R"({"documentId":5})");
    QTest::addRow("pages a real") << QByteArray(R"({"pages":12.0})");
    QTest::addRow("pages a text") << QByteArray(R"({"pages":"12"})");
    QTest::addRow("status a number") << QByteArray(R"({"status":1})");
    QTest::addRow("preview a list") << QByteArray(R"({"preview":[]})");
    QTest::addRow("cover a boolean") << QByteArray(R"({"coverImageBase64":false})");
    QTest::addRow("metadata a text") << QByteArray(R"({"metadata":"Buch"})");
    QTest::addRow("metadata title a number") << QByteArray(R"({"metadata":{"title":1}})");
    QTest::addRow("metadata author a list") << QByteArray(R"({"metadata":{"author":["A"]}})");
    QTest::addRow("metadata producer a number") << QByteArray(R"({"metadata":{"producer":2}})");
}

void DocumentServiceTest::replyMembersOfAnotherKindFail()
{
    QFETCH(QByteArray, json);
    QVERIFY(!DocumentImportResult::fromJson(Json::parse(json.toStdString())).ok());
}

// Unlike the wrongly typed members above, a pageTexts that is no array is not an error: it yields
// an empty list, while text is still read.
void DocumentServiceTest::pageTextsThatAreNoArrayCountAsEmpty()
{
    const auto result = DocumentImportResult::fromJson(parse(R"({"pageTexts":"one page","text":"one page"})"));
    QVERIFY(result.ok());
    QVERIFY(result->pageTexts.isEmpty());
    QCOMPARE(result->text, u"one page"_s);
}

// Each row holds a path, the base name expected from it and the MIME type expected for that name's
// extension. Matching ignores case (TXT, EPUB), and only the part after the last dot counts. A
// name with no dot is its own extension, so "pdf" maps to the PDF type. A trailing dot leaves an
// empty extension with no type, and mobi also gets none.
void DocumentServiceTest::mimeTypeFollowsTheExtension_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<std::optional<QString>>("mimeType");
    const std::optional<QString> pdf = u"application/pdf"_s;
    const std::optional<QString> text = u"text/plain"_s;
    QTest::addRow("pdf") << u"/home/u/Buch.pdf"_s << u"Buch.pdf"_s << pdf;
    QTest::addRow("capital TXT") << u"/tmp/NOTES.TXT"_s << u"NOTES.TXT"_s << text;
    QTest::addRow("last dot counts") << u"a.pdf.txt"_s << u"a.pdf.txt"_s << text;
    QTest::addRow("epub") << u"/home/u/Roman.EPUB"_s << u"Roman.EPUB"_s << std::optional<QString>(u"application/epub+zip"_s);
    QTest::addRow("other extension") << u"book.mobi"_s << u"book.mobi"_s << std::optional<QString>();
    QTest::addRow("no dot: the whole name") << u"/x/pdf"_s << u"pdf"_s << pdf;
    QTest::addRow("trailing dot") << u"book."_s << u"book."_s << std::optional<QString>();
}

void DocumentServiceTest::mimeTypeFollowsTheExtension()
{
    QFETCH(QString, path);
    QFETCH(QString, fileName);
    QFETCH(std::optional<QString>, mimeType);
    QCOMPARE(baseFileName(path), fileName);
    // Chains the helpers as an import would: take the base name's extension, then look up its MIME
    // type.
    QCOMPARE(mimeTypeForExtension(fileExtension(fileName)), mimeType);
}

void DocumentServiceTest::entryCarriesTheReplyFields()
{
    const auto result = DocumentImportResult::fromJson(parse(R"({"documentId":"d","fileName":"f.pdf","fileType":"pdf",
        "pages":9,"uploadedAt":"2024-01-02T03:04:05.006","text":"T","pageTexts":["T"],
        "metadata":{"title":"Titel","author":"Au"},"coverImageBase64":"QQ=="})"));
    QVERIFY(result.ok());
    // Every field is copied from the reply, except that the title comes from metadata and
    // coverColor is the colour chosen for a book count of 1.
    LibraryEntry expected;
    expected.id = u"d"_s;
    expected.title = u"Titel"_s;
    expected.fileName = u"f.pdf"_s;
    expected.fileType = u"pdf"_s;
    expected.pages = 9;
    expected.importedAt = u"2024-01-02T03:04:05.006"_s;
    expected.pageTexts = {u"T"_s};
    expected.text = u"T"_s;
    expected.coverColor = 0xFF7B4FD6;
    expected.author = u"Au"_s;
    expected.coverImageBase64 = u"QQ=="_s;
    QCOMPARE(toLibraryEntry(*result, 1), expected);
}

// The metadata title is used when it is not empty, and otherwise the file name. Without metadata
// the title already defaults to "Untitled document", so the no-metadata row ignores b.txt. An
// empty title falls back to b.txt. The cover colour is picked by book count from a cycle, and
// counts 0 and 6 give the same colour, so it repeats every six books.
void DocumentServiceTest::entryTakesTitleAndCoverColour_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("bookCount");
    QTest::addColumn<QString>("title");
    QTest::addColumn<qint64>("coverColor");
    QTest::addRow("metadata title, empty library") << QByteArray(R"({"metadata":{"title":"Buch"}})") << 0 << u"Buch"_s
                                                   << qint64(0xFF008B8F);
    QTest::addRow("empty title falls back to file name") << QByteArray(R"({"fileName":"b.txt","metadata":{"title":""}})")
                                                         << 4 << u"b.txt"_s << qint64(0xFFE05C6B);
    QTest::addRow("no metadata") << QByteArray(R"({"fileName":"b.txt"})") << 5 << u"Untitled document"_s
                                 << qint64(0xFF4CAF50);
    QTest::addRow("seventh book repeats the first colour") << QByteArray("{}") << 6 << u"Untitled document"_s
                                                            << qint64(0xFF008B8F);
}

void DocumentServiceTest::entryTakesTitleAndCoverColour()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, bookCount);
    QFETCH(QString, title);
    QFETCH(qint64, coverColor);
    const auto result = DocumentImportResult::fromJson(Json::parse(reply.toStdString()));
    QVERIFY(result.ok());
    // bookCount only selects the cover colour here; the seventh-book row passes 6, so counting
    // starts at zero.
    const LibraryEntry entry = toLibraryEntry(*result, bookCount);
    QCOMPARE(entry.title, title);
    QCOMPARE(entry.coverColor, coverColor);
}

QTEST_GUILESS_MAIN(DocumentServiceTest)
#include "document_service_test.moc"
