// Routes, storage round trips, error replies and the access token, over real HTTP.

#include "tests/server/certificates.h"
#include "tests/server/raw_connection.h"
#include "tests/server/server_fixture.h"

#include <QDateTime>
#include <QTest>

#include <sqlite3.h>

using namespace tavro::server;
using namespace tavro::server::test;
using namespace Qt::StringLiterals;

// QTest columns of std::string need the type known to Qt's meta-type system; without this line
// addColumn<std::string> and QFETCH would not compile.
Q_DECLARE_METATYPE(std::string)

class ServerApiTest : public QObject {
    Q_OBJECT

private slots:
    // One server serves every test that can live with data left by others; tests that count rows
    // or break the database build a ServerFixture of their own instead.
    void initTestCase() { m_fixture = std::make_unique<ServerFixture>(); }
    void cleanupTestCase() { m_fixture.reset(); }

    void badRequestsGetAJsonError_data();
    void badRequestsGetAJsonError();
    void bothTranslateRoutesRefuseTheSameWords_data();
    void bothTranslateRoutesRefuseTheSameWords();
    void vocabularyRoundTrip();
    void theClientsIdIsKeptOnce();
    void deletingAnUnknownIdIs404();
    void progressIsUpsertedPerDocument();
    void storageFailureIs500AndTheServerGoesOn_data();
    void storageFailureIs500AndTheServerGoesOn();
    void onlyThisServersNamesAndPagesAreAnswered_data();
    void onlyThisServersNamesAndPagesAreAnswered();
    void tokenIsRequiredWhenSet_data();
    void tokenIsRequiredWhenSet();
    void secondServerOnATakenPortFailsClearly();
    void servesHttpsWithACertificate();

private:
    // Shared across all test functions, so what one test stores stays visible to the next; the
    // tests using it only check ids and documents no other test writes.
    std::unique_ptr<ServerFixture> m_fixture;
};

// Each row is one request with the status it must get and a piece of the error text; rows cover
// routing (404, 405), the shape of the JSON body (400) and the rules of each field.
void ServerApiTest::badRequestsGetAJsonError_data()
{
    QTest::addColumn<std::string>("method");
    QTest::addColumn<std::string>("path");
    QTest::addColumn<std::string>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<std::string>("errorPart");

    QTest::addRow("unknown route") << std::string("GET") << std::string("/api/nothing") << std::string() << 404 << std::string("No such endpoint");
    // A 405 reply names the methods the route does take, so the text is checked for "GET, POST".
    QTest::addRow("wrong method on vocab") << std::string("PUT") << std::string("/api/vocab") << std::string("{}") << 405 << std::string("GET, POST");
    QTest::addRow("GET on progress") << std::string("GET") << std::string("/api/progress") << std::string() << 405 << std::string("POST");
    // /api/vocab exists, so DELETE on it without an id segment is a wrong method (405), not an
    // unknown route.
    QTest::addRow("DELETE without id") << std::string("DELETE") << std::string("/api/vocab") << std::string() << 405 << std::string("not allowed");
    QTest::addRow("malformed JSON") << std::string("POST") << std::string("/api/vocab") << std::string("{\"word\": ") << 400 << std::string("not valid JSON");
    QTest::addRow("array body") << std::string("POST") << std::string("/api/progress") << std::string("[1, 2]") << 400 << std::string("JSON object");
    QTest::addRow("vocab word a number") << std::string("POST") << std::string("/api/vocab") << std::string(R"({"word": 5})") << 400 << std::string("\"word\" must be a text");
    QTest::addRow("vocab word empty") << std::string("POST") << std::string("/api/vocab") << std::string(R"({"word": "", "meaning": "m"})") << 400 << std::string("\"word\" is empty");
    QTest::addRow("vocab without word") << std::string("POST") << std::string("/api/vocab") << std::string(R"({"context": "x"})") << 400 << std::string("\"word\" is missing");
    QTest::addRow("vocab id a number") << std::string("POST") << std::string("/api/vocab") << std::string(R"({"word": "a", "id": 7})") << 400 << std::string("\"id\" must be a text");
    // An empty id draws the same "one line" message as an id with a line break.
    QTest::addRow("vocab id empty") << std::string("POST") << std::string("/api/vocab") << std::string(R"({"word": "a", "id": ""})") << 400 << std::string("\"id\" must be one line");
    // 256 bytes, one more than the 255 the error text allows.
    QTest::addRow("vocab id too long") << std::string("POST") << std::string("/api/vocab") << R"({"word": "a", "id": ")" + std::string(256, 'x') + R"("})" << 400 << std::string("1 to 255 bytes");
    QTest::addRow("vocab id with a line break") << std::string("POST") << std::string("/api/vocab") << std::string(R"({"word": "a", "id": "a\nb"})") << 400 << std::string("\"id\" must be one line");
    // The JSON escape decodes to a C1 control character, which is refused like a line break.
    QTest::addRow("vocab id with a C1 control") << std::string("POST") << std::string("/api/vocab") << std::string(R"({"word": "a", "id": "a\u009bb"})") << 400 << std::string("\"id\" must be one line");
    QTest::addRow("vocab time with an escape") << std::string("POST") << std::string("/api/vocab") << std::string(R"({"word": "a", "createdAt": "\u001b[2J"})") << 400 << std::string("\"createdAt\" must be one line");
    // The index as the text "3" or as 1.5 is refused: only a JSON integer passes.
    QTest::addRow("progress index a text") << std::string("POST") << std::string("/api/progress") << std::string(R"({"docId": "d", "sentenceIdx": "3", "pageIdx": 0})") << 400 << std::string("\"sentenceIdx\" must be an integer");
    QTest::addRow("progress index a fraction") << std::string("POST") << std::string("/api/progress") << std::string(R"({"docId": "d", "sentenceIdx": 1.5, "pageIdx": 0})") << 400 << std::string("\"sentenceIdx\" must be an integer");
    QTest::addRow("progress percentage a text") << std::string("POST") << std::string("/api/progress") << std::string(R"({"docId": "d", "sentenceIdx": 1, "pageIdx": 0, "percentage": "half"})") << 400 << std::string("\"percentage\" must be a number");
    QTest::addRow("progress sentence negative") << std::string("POST") << std::string("/api/progress") << std::string(R"({"docId": "d", "sentenceIdx": -1, "pageIdx": 0})") << 400 << std::string("cannot be negative");
    QTest::addRow("progress page negative") << std::string("POST") << std::string("/api/progress") << std::string(R"({"docId": "d", "sentenceIdx": 0, "pageIdx": -2})") << 400 << std::string("cannot be negative");
    QTest::addRow("progress docId empty") << std::string("POST") << std::string("/api/progress") << std::string(R"({"docId": "", "sentenceIdx": 0, "pageIdx": 0})") << 400 << std::string("\"docId\" is empty");
    QTest::addRow("word lookup word empty") << std::string("POST") << std::string("/api/translate/word") << std::string(R"({"word": "", "sourceLanguage": "de-DE"})") << 400 << std::string("\"word\" is empty");
    QTest::addRow("word lookup word a list") << std::string("POST") << std::string("/api/translate/word") << std::string(R"({"word": ["Haus"], "sourceLanguage": "de-DE"})") << 400 << std::string("\"word\" must be a text");
    QTest::addRow("conjugate word empty") << std::string("POST") << std::string("/api/translate/conjugate") << std::string(R"({"word": "", "sourceLanguage": "de-DE"})") << 400 << std::string("\"word\" is empty");
    QTest::addRow("conjugate without language") << std::string("POST") << std::string("/api/translate/conjugate") << std::string(R"({"word": "gehen"})") << 400 << std::string("\"sourceLanguage\" is missing");
    QTest::addRow("upload data a number") << std::string("POST") << std::string("/api/documents/upload") << std::string(R"({"fileName": "a.txt", "base64Data": 12})") << 400 << std::string("\"base64Data\" must be a text");
}

// send() is used rather than post() so malformed JSON such as an unclosed object goes out byte for
// byte; on failure the raw reply is printed.
void ServerApiTest::badRequestsGetAJsonError()
{
    QFETCH(std::string, method);
    QFETCH(std::string, path);
    QFETCH(std::string, body);
    QFETCH(int, status);
    QFETCH(std::string, errorPart);

    const Reply reply = m_fixture->send(method, path, body);
    QCOMPARE(reply.status, status);
    QVERIFY2(reply.body.is_object() && reply.body["error"].is_string(), reply.raw.c_str());
    QVERIFY2(reply.body["error"].get<std::string>().find(errorPart) != std::string::npos, reply.raw.c_str());
}

// The same word rules hold on both translate routes; the test body sends every row to each of
// them.
void ServerApiTest::bothTranslateRoutesRefuseTheSameWords_data()
{
    QTest::addColumn<std::string>("word");
    QTest::addColumn<std::string>("language");
    QTest::addColumn<int>("status");
    QTest::addColumn<std::string>("errorPart");

    QTest::addRow("empty") << std::string() << std::string("de-DE") << 400 << std::string("\"word\" is empty");
    QTest::addRow("white space alone") << std::string(" \t\xC2\xA0\n ") << std::string("de-DE") << 400 << std::string("holds no word");
    QTest::addRow("punctuation alone") << std::string("\xC2\xAB\xE2\x80\xA6\xC2\xBB") << std::string("de-DE") << 400 << std::string("holds no word");
    // The length constructor keeps the NUL: built from a plain C string the word would end at it
    // and be just "Ha", a valid word.
    QTest::addRow("NUL inside the word") << std::string("Ha\0us", 5) << std::string("de-DE") << 400 << std::string("control character");
    QTest::addRow("escape inside the word") << std::string("Ha\x1bus") << std::string("de-DE") << 400 << std::string("control character");
    // 101 characters, one over the limit of 100.
    QTest::addRow("longer than 100 characters") << std::string(101, 'a') << std::string("de-DE") << 400 << std::string("longer than 100");
    // The word itself is fine, so this is 422, not 400: only the language has no dictionaries.
    QTest::addRow("language the server does not know") << std::string("Haus") << std::string("xx-XX") << 422 << std::string("has no dictionaries for books in \"xx-XX\"");
}

void ServerApiTest::bothTranslateRoutesRefuseTheSameWords()
{
    QFETCH(std::string, word);
    QFETCH(std::string, language);
    QFETCH(int, status);
    QFETCH(std::string, errorPart);

    for (const char *route : {"/api/translate/word", "/api/translate/conjugate"}) {
        const Reply reply = m_fixture->post(route, Json{{"word", word}, {"sourceLanguage", language}});
        QCOMPARE(reply.status, status);
        QVERIFY2(reply.body.is_object() && reply.body["error"].is_string(), reply.raw.c_str());
        QVERIFY2(reply.body["error"].get<std::string>().find(errorPart) != std::string::npos, reply.raw.c_str());
    }
}

// Uses its own fixture so the listing holds exactly the two words posted here.
void ServerApiTest::vocabularyRoundTrip()
{
    ServerFixture fixture; // its own, empty store
    Json first{{"word", "Haus"}, {"context", "Das Haus ist alt."}, {"meaning", "house"},
               {"bookLanguage", "de-DE"}, {"nativeLanguage", "English"}, {"sourceTitle", "Kafka"}};
    const Reply created = fixture.post("/api/vocab", first);
    QCOMPARE(created.status, 201);
    QVERIFY(created.body["id"].is_string() && !created.body["id"].get<std::string>().empty());
    // The server fills createdAt in the form yyyy-MM-ddTHH:mm:ss.zzz: 4+1+2+1+2+1+2+1+2+1+2+1+3 =
    // 23 characters.
    QCOMPARE(created.body["createdAt"].get<std::string>().size(), std::size_t(23)); // ....T..:..:..mmm
    QCOMPARE((created.body["word"]).dump(), Json("Haus").dump());

    Json second = first;
    second["word"] = "Tür";
    // Newest first needs distinct times: the clock must have passed the first one.
    const QString firstTime = QString::fromStdString(created.body["createdAt"].get<std::string>());
    // Both strings are fixed-width and zero-padded, so comparing them as text compares the times;
    // QTRY_VERIFY polls until the clock has moved past the first word's time.
    QTRY_VERIFY(QDateTime::currentDateTime().toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s) > firstTime);
    const Reply createdSecond = fixture.post("/api/vocab", second);
    QCOMPARE(createdSecond.status, 201);

    const Reply listed = fixture.send("GET", "/api/vocab");
    QCOMPARE(listed.status, 200);
    const Json &items = listed.body["items"];
    QCOMPARE(items.size(), std::size_t(2));
    QCOMPARE((items[0]["word"]).dump(), Json("Tür").dump()); // newest first
    for (const Json &item : items) {
        // Eight fields: the six posted, plus id and createdAt the server adds; absent ones must
        // still come back, as strings.
        QCOMPARE(item.size(), std::size_t(8));
        for (const auto &[key, value] : item.items())
            QVERIFY2(value.is_string(), key.c_str());
    }

    const std::string id = created.body["id"].get<std::string>();
    // The first DELETE removes the word (204); the second finds nothing and answers 404, so
    // deleting is not answered the same twice.
    QCOMPARE(fixture.send("DELETE", "/api/vocab/" + id).status, 204);
    QCOMPARE(fixture.send("DELETE", "/api/vocab/" + id).status, 404);
    const Reply after = fixture.send("GET", "/api/vocab");
    QCOMPARE(after.body["items"].size(), std::size_t(1));
    QCOMPARE((after.body["items"][0]["word"]).dump(), Json("Tür").dump());
}

void ServerApiTest::theClientsIdIsKeptOnce()
{
    ServerFixture fixture;
    const Json word{{"id", "Tür zu/auf_de-DE_1715000000000"}, {"word", "Tür"}, {"bookLanguage", "de-DE"},
                    {"createdAt", "2024-05-06T14:03:27.512"}};
    // A client's own id and createdAt are stored as sent, not replaced by the server's.
    const Reply created = fixture.post("/api/vocab", word);
    QCOMPARE(created.status, 201);
    QCOMPARE(created.body["id"].dump(), word["id"].dump());
    QCOMPARE(created.body["createdAt"].dump(), word["createdAt"].dump());

    Json again = word;
    again["meaning"] = "door";
    // A second post with the same id is answered 200 rather than 201 and changes nothing.
    const Reply repeated = fixture.post("/api/vocab", again);
    QCOMPARE(repeated.status, 200);
    // The reply carries the stored first copy, whose meaning was never sent and so reads as an
    // empty string, not the "door" of this post.
    QCOMPARE(repeated.body["meaning"].dump(), Json("").dump()); // the first copy stays
    QCOMPARE(fixture.send("GET", "/api/vocab").body["items"].size(), std::size_t(1));

    // The id percent-encoded, its space as %20 and its slash as %2F: the server must decode the
    // one path segment back to the whole id for the delete to hit.
    QCOMPARE(fixture.send("DELETE", "/api/vocab/T%C3%BCr%20zu%2Fauf_de-DE_1715000000000").status, 204);
    QCOMPARE(fixture.send("GET", "/api/vocab").body["items"].size(), std::size_t(0));
}

void ServerApiTest::deletingAnUnknownIdIs404()
{
    // A percent-encoded id with a slash and quotes is one identifier, not a path or SQL.
    const Reply reply = m_fixture->send("DELETE", "/api/vocab/x%2F%27%3B%20DROP%20TABLE%20vocab%3B--");
    // The reply's error text holds the decoded id as given; the later GET answering 200 shows the
    // vocab table is still there.
    QCOMPARE(reply.status, 404);
    QVERIFY(reply.body["error"].get<std::string>().find("x/'; DROP TABLE vocab;--") != std::string::npos);
    QCOMPARE(m_fixture->send("GET", "/api/vocab").status, 200);
}

void ServerApiTest::progressIsUpsertedPerDocument()
{
    // Posting the same docId again overwrites the stored position even where the new values are
    // smaller.
    const Json first{{"docId", "book-1"}, {"sentenceIdx", 10}, {"pageIdx", 1}, {"totalPages", 20}, {"percentage", 0.1}};
    const Json second{{"docId", "book-1"}, {"sentenceIdx", 0}, {"pageIdx", 0}, {"totalPages", 20}, {"percentage", 0.0}};
    QCOMPARE(m_fixture->post("/api/progress", first).status, 200);
    // book-2 leaves out totalPages and percentage; the post is accepted with those fields absent.
    QCOMPARE(m_fixture->post("/api/progress", Json{{"docId", "book-2"}, {"sentenceIdx", 5}, {"pageIdx", 2}}).status, 200);
    QCOMPARE(m_fixture->post("/api/progress", second).status, 200);

    // Read straight from storage, not over HTTP, so the test sees exactly what was written.
    const auto stored = m_fixture->server().storage().progress("book-1");
    QVERIFY(stored);
    // QCOMPARE needs both sides of one type, so the expected values are long long literals.
    QCOMPARE(stored->sentenceIdx, 0LL);
    QCOMPARE(stored->pageIdx, 0LL);
    QCOMPARE(stored->totalPages, 20LL);
    QCOMPARE(stored->percentage, 0.0);
    QCOMPARE(m_fixture->server().storage().progress("book-2")->pageIdx, 2LL);
}

void ServerApiTest::storageFailureIs500AndTheServerGoesOn_data()
{
    // The database itself is made to fail, beside the running server, as a damaged or full disk
    // would make it: the request reaches SQLite and SQLite refuses.
    QTest::addColumn<std::string>("breakage");
    QTest::addColumn<std::string>("method");
    QTest::addColumn<std::string>("path");
    QTest::addColumn<std::string>("body");

    const std::string word = R"({"word": "Haus", "meaning": "house"})";
    const std::string position = R"({"docId": "d", "sentenceIdx": 1, "pageIdx": 0})";
    // A BEFORE INSERT trigger raising ABORT makes every insert into vocab fail inside SQLite.
    QTest::addRow("saving a word") << std::string("CREATE TRIGGER refuse BEFORE INSERT ON vocab BEGIN SELECT RAISE(ABORT, 'disk trouble'); END")
                                   << std::string("POST") << std::string("/api/vocab") << word;
    QTest::addRow("saving a position") << std::string("CREATE TRIGGER refuse BEFORE INSERT ON progress BEGIN SELECT RAISE(ABORT, 'disk trouble'); END")
                                       << std::string("POST") << std::string("/api/progress") << position;
    // The row gives the DELETE something to remove: a BEFORE DELETE trigger fires once per deleted
    // row, so with no matching row it would never run and the request would end as 404.
    QTest::addRow("removing a word") << std::string("INSERT INTO vocab VALUES ('w1', 'Haus', '', '', '', '', '', '2026-01-01T00:00:00.000');"
                                                    "CREATE TRIGGER refuse BEFORE DELETE ON vocab BEGIN SELECT RAISE(ABORT, 'disk trouble'); END")
                                     << std::string("DELETE") << std::string("/api/vocab/w1") << std::string();
    // With the table gone, the SELECT behind the listing fails.
    QTest::addRow("listing the words") << std::string("DROP TABLE vocab") << std::string("GET") << std::string("/api/vocab") << std::string();
}

void ServerApiTest::storageFailureIs500AndTheServerGoesOn()
{
    QFETCH(std::string, breakage);
    QFETCH(std::string, method);
    QFETCH(std::string, path);
    QFETCH(std::string, body);
    ServerFixture fixture; // its own database, broken below

    // A second connection to the fixture's database file, opened beside the running server's own.
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(fixture.databasePath().c_str(), &db), SQLITE_OK);
    // Waits up to 5,000 ms for a lock the server may hold instead of failing at once with
    // SQLITE_BUSY.
    sqlite3_busy_timeout(db, 5000);
    const int broken = sqlite3_exec(db, breakage.c_str(), nullptr, nullptr, nullptr);
    // The message belongs to the connection, so it is copied before sqlite3_close frees it.
    const std::string why = sqlite3_errmsg(db);
    sqlite3_close(db);
    // Checked only after closing: QVERIFY leaves the function on failure, which would leave the
    // handle open.
    QVERIFY2(broken == SQLITE_OK, why.c_str());

    const Reply reply = fixture.send(method, path, body);
    QCOMPARE(reply.status, 500);
    // The reply carries a fixed sentence, not SQLite's own text such as the trigger's message; the
    // next post must then get 200, or 500 again when the trigger sits on the progress table it
    // writes to.
    QVERIFY2(reply.body.is_object() && reply.body["error"] == "The server could not store or read the data.", reply.raw.c_str());
    // The failure was one request's: the next one is answered.
    QCOMPARE(fixture.post("/api/progress", Json{{"docId", "other"}, {"sentenceIdx", 0}, {"pageIdx", 0}}).status,
             path == "/api/progress" ? 500 : 200);
}

void ServerApiTest::onlyThisServersNamesAndPagesAreAnswered_data()
{
    // "PORT" stands for the server's port. Rows that are refused must leave the store as it was.
    QTest::addColumn<std::string>("method");
    QTest::addColumn<std::string>("headers");
    QTest::addColumn<int>("status");

    // Rows that must get past the content-type check carry this header.
    const std::string json = "Content-Type: application/json\r\n";
    QTest::addRow("loopback address") << std::string("GET") << std::string("Host: 127.0.0.1:PORT\r\n") << 200;
    QTest::addRow("localhost without port") << std::string("GET") << std::string("Host: localhost\r\n") << 200;
    QTest::addRow("IPv6 loopback") << std::string("GET") << std::string("Host: [::1]:PORT\r\n") << 200;
    // The configured name is "tavro.lan"; the Host header matches it regardless of letter case.
    QTest::addRow("configured name in capitals") << std::string("GET") << std::string("Host: Tavro.LAN:PORT\r\n") << 200;
    // A Host name that is not this server's is answered 421, as it would arrive after a name is
    // rebound to this address.
    QTest::addRow("rebound foreign name") << std::string("GET") << std::string("Host: attacker.example:PORT\r\n") << 421;
    QTest::addRow("foreign name on a write") << std::string("POST") << "Host: attacker.example\r\n" + json << 421;
    // A port that is not all digits makes the Host header malformed: 400, not 421.
    QTest::addRow("malformed host") << std::string("GET") << std::string("Host: 127.0.0.1:80x\r\n") << 400;
    QTest::addRow("own page") << std::string("POST") << "Host: 127.0.0.1:PORT\r\nOrigin: http://127.0.0.1:PORT\r\n" + json << 201;
    // A foreign Origin gets 403 even with a plain-text type, which alone would give 415: the
    // origin is checked before the content type.
    QTest::addRow("foreign page, plain text") << std::string("POST")
        << std::string("Host: 127.0.0.1:PORT\r\nOrigin: https://attacker.example\r\nContent-Type: text/plain\r\n") << 403;
    QTest::addRow("foreign page reading") << std::string("GET") << std::string("Host: 127.0.0.1:PORT\r\nOrigin: https://attacker.example\r\n") << 403;
    // Same host but another port is another origin, so it is refused.
    QTest::addRow("page on another local port") << std::string("POST") << "Host: 127.0.0.1:PORT\r\nOrigin: http://127.0.0.1:3000\r\n" + json << 403;
    QTest::addRow("sandboxed page") << std::string("POST") << "Host: 127.0.0.1:PORT\r\nOrigin: null\r\n" + json << 403;
    // Without a foreign Origin, a POST whose type is not JSON gets 415, whether the type is text,
    // a form or missing.
    QTest::addRow("plain text without origin") << std::string("POST") << std::string("Host: 127.0.0.1:PORT\r\nContent-Type: text/plain\r\n") << 415;
    QTest::addRow("form") << std::string("POST") << std::string("Host: 127.0.0.1:PORT\r\nContent-Type: application/x-www-form-urlencoded\r\n") << 415;
    QTest::addRow("no type") << std::string("POST") << std::string("Host: 127.0.0.1:PORT\r\n") << 415;
    // The media type is matched ignoring case, and the charset parameter is let through.
    QTest::addRow("JSON with a charset") << std::string("POST") << std::string("Host: 127.0.0.1:PORT\r\nContent-Type: Application/JSON; charset=utf-8\r\n") << 201;
    // No headers at all: the request goes out as HTTP/1.0, which may omit Host, and is answered.
    QTest::addRow("HTTP/1.0 without host") << std::string("GET") << std::string() << 200;
}

// Requests are written by hand over a raw socket so Host, Origin and Content-Type go out exactly
// as each row gives them.
void ServerApiTest::onlyThisServersNamesAndPagesAreAnswered()
{
    QFETCH(std::string, method);
    QFETCH(std::string, headers);
    QFETCH(int, status);
    ServerConfig config;
    config.allowedHosts = {"tavro.lan"};
    ServerFixture fixture(config); // its own, empty store

    const std::string port = std::to_string(fixture.port());
    // Replaces every "PORT" in the row, since the port is known only once the fixture runs; at is
    // assigned in the condition before it is used.
    for (std::size_t at; (at = headers.find("PORT")) != std::string::npos;)
        headers.replace(at, 4, port);
    // POST rows carry one word, so an accepted request stores exactly one entry.
    const std::string body = method == "POST" ? R"({"word": "Haus"})" : "";
    const std::string version = headers.empty() ? "HTTP/1.0" : "HTTP/1.1";
    RawConnection connection(fixture.port());
    // Content-Length is always sent, 0 for a GET.
    connection.send(method + " /api/vocab " + version + "\r\n" + headers + "Content-Length: "
                    + std::to_string(body.size()) + "\r\n\r\n" + body);
    const RawReply reply = connection.readReply();
    QVERIFY2(reply.status == status, reply.head.c_str());
    // Refusals are JSON objects as well, not bare text.
    QVERIFY2(Json::parse(reply.body, nullptr, false).is_object(), reply.body.c_str());
    // The store must hold one word after a 201 and none after any refusal, so each refusal
    // happened before anything was stored.
    QCOMPARE(fixture.server().storage().vocabulary().size(), std::size_t(status == 201 ? 1 : 0));
}

// The scheme is matched ignoring case, while the token must match whole and in its exact case;
// "s3cr" shows a prefix is not enough.
void ServerApiTest::tokenIsRequiredWhenSet_data()
{
    QTest::addColumn<std::string>("authorization");
    QTest::addColumn<int>("status");
    QTest::addRow("no header") << std::string() << 401;
    QTest::addRow("wrong token") << std::string("Bearer wrong") << 401;
    QTest::addRow("token prefix only") << std::string("Bearer s3cr") << 401;
    QTest::addRow("token without scheme") << std::string("s3cret") << 401;
    QTest::addRow("right token") << std::string("Bearer s3cret") << 200;
    QTest::addRow("scheme in lower case") << std::string("bearer s3cret") << 200;
    QTest::addRow("scheme in capitals") << std::string("BEARER s3cret") << 200;
    QTest::addRow("token in another case") << std::string("Bearer S3CRET") << 401;
}

void ServerApiTest::tokenIsRequiredWhenSet()
{
    QFETCH(std::string, authorization);
    QFETCH(int, status);
    // Static, so the guarded server is built at the first row and reused by the rest; the lambda
    // builds the config with its token.
    static ServerFixture guarded([] {
        ServerConfig config;
        config.token = "s3cret";
        return config;
    }());
    httplib::Headers headers;
    // The "no header" row sends no Authorization header at all, not an empty one.
    if (!authorization.empty())
        headers.emplace("Authorization", authorization);
    const Reply reply = guarded.send("GET", "/api/vocab", {}, headers);
    QCOMPARE(reply.status, status);
    if (status == 401) {
        QVERIFY(reply.body["error"].is_string());
        // A 401 also carries the Bearer challenge in WWW-Authenticate.
        QCOMPARE(reply.header("WWW-Authenticate"), std::string("Bearer"));
    }
}

void ServerApiTest::secondServerOnATakenPortFailsClearly()
{
    QTemporaryDir dir;
    ServerConfig config;
    // The shared fixture holds this port for the whole run, so binding to it again must fail.
    config.port = m_fixture->port();
    // A data directory that does not exist yet, several levels deep, so the constructor has to
    // create it.
    config.dataDir = dir.path().toStdString() + "/not/yet/there";
    config.logRequests = false;
    TavroServer second(config);
    QVERIFY(std::filesystem::is_directory(config.dataDir)); // created when missing
    std::string error;
    // bind() reports failure by its result and a message in error, which must say why.
    QVERIFY(!second.bind(error));
    QVERIFY2(error.find("already in use") != std::string::npos, error.c_str());
}

void ServerApiTest::servesHttpsWithACertificate()
{
    QTemporaryDir dir;
    ServerConfig config;
    config.certFile = dir.path().toStdString() + "/cert.pem";
    config.keyFile = dir.path().toStdString() + "/key.pem";
    // The certificate and key are written to the temporary directory before the server is built
    // from them.
    writeSelfSignedCertificate(config.certFile, config.keyFile);
    ServerFixture secure(config);
    QVERIFY(secure.server().usesTls());

    httplib::SSLClient client("127.0.0.1", secure.port());
    // The client trusts exactly this self-signed certificate as its authority and verifies the
    // server against it.
    client.set_ca_cert_path(config.certFile.c_str());
    client.enable_server_certificate_verification(true);
    const httplib::Result result = client.Get("/api/vocab");
    // On failure, httplib's error is printed by name.
    QVERIFY2(result, httplib::to_string(result.error()).c_str());
    // Over TLS the route answers normally; the fixture's own plain HTTP send then gets status 0,
    // no HTTP reply at all.
    QCOMPARE(result->status, 200);
    // Plain HTTP to the TLS port gets no answer.
    QCOMPARE(secure.send("GET", "/api/vocab").status, 0);
}

// Runs the tests without a QApplication; the .moc include is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_APPLESS_MAIN(ServerApiTest)
#include "api_test.moc"
