// Clients that do not play by the rules — slow, silent, oversized, lying about lengths, forging log
// lines — over raw sockets against a real server; a normal client must stay served throughout.

#include "tests/server/raw_connection.h"
#include "tests/server/server_fixture.h"

#include <QTest>

#include <algorithm>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace tavro::server;
using namespace tavro::server::test;
using namespace std::chrono_literals;

// Registers std::string with Qt's meta-type system, so the data-driven rows below can carry it
// through QTest::addColumn and QFETCH.
Q_DECLARE_METATYPE(std::string)

namespace {

// Builds a whole HTTP/1.1 request with a Host header and a Content-Length equal to the body's byte
// count. An empty body gives "Content-Length: 0" and nothing after the blank line.
std::string request(const std::string &method, const std::string &path, const std::string &body)
{
    return method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
         + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

/// Sends `bytes` (ignoring a refusal part-way through) and reads the reply.
RawReply exchange(int port, const std::string &bytes)
{
    RawConnection connection(port);
    connection.send(bytes);
    return connection.readReply();
}

} // namespace

// Each slot runs against the shared fixture, or against a local ServerFixture when it needs
// default deadlines, a token or a log sink.
class HostileClientTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { m_fixture.reset(); }

    void silentAndSlowConnectionsLeaveOthersServed();
    void headersMustArriveWithinTheDeadlineWhateverTrickles();
    void oversizedOrBadlyFramedRequestsAreRefusedAtOnce_data();
    void oversizedOrBadlyFramedRequestsAreRefusedAtOnce();
    void chunkedBodyIsCountedAgainstTheRouteLimit();
    void earlyRefusalIsReadableByAClientStillSending_data();
    void earlyRefusalIsReadableByAClientStillSending();
    void wrongTokenIsRefusedBeforeTheBodyIsAskedFor();
    void repliesQuoteOnlyAShortPrefixOfInput_data();
    void repliesQuoteOnlyAShortPrefixOfInput();
    void keepAliveRepliesArriveInOnePiece();
    void loggedRequestsCannotForgeLinesOrReachTheTerminal();

private:
    // Shared server with a 1 s header deadline, built in initTestCase and destroyed in
    // cleanupTestCase.
    std::unique_ptr<ServerFixture> m_fixture;
};

void HostileClientTest::initTestCase()
{
    ServerConfig config;
    // The short deadline lets the trickling-header test end after about two seconds instead of
    // waiting out a default deadline.
    config.connectionLimits.headerDeadline = 1s;
    m_fixture = std::make_unique<ServerFixture>(config);
}

void HostileClientTest::silentAndSlowConnectionsLeaveOthersServed()
{
    // More held connections than a thread-per-connection server has threads.
    ServerFixture fixture; // default deadlines: the held connections stay open while we ask
    // Keeping the connections in unique_ptrs holds every socket open until the vector is destroyed
    // at the end of the slot.
    std::vector<std::unique_ptr<RawConnection>> held;
    // 100 connections that never send a byte.
    for (int i = 0; i < 100; ++i)
        held.push_back(std::make_unique<RawConnection>(fixture.port()));
    // 50 more that send one byte of a request line and then stall, so the server holds 50 heads
    // that never complete.
    for (int i = 0; i < 50; ++i) {
        held.push_back(std::make_unique<RawConnection>(fixture.port()));
        held.back()->send("G");
    }
    // With 150 connections held, a request on a fresh connection must still be answered with 200.
    const RawReply reply = exchange(fixture.port(), request("GET", "/api/vocab", {}));
    QCOMPARE(reply.status, 200);
}

void HostileClientTest::headersMustArriveWithinTheDeadlineWhateverTrickles()
{
    RawConnection slow(m_fixture->port());
    slow.send("GET /api/vocab HTTP/1.1\r\n");
    // A header line every 100 ms for 2 s, twice the deadline: the server must have hung up.
    for (int i = 0; i < 20 && slow.send("X-Filler: a\r\n"); ++i)
        std::this_thread::sleep_for(100ms);
    // The loop stops early once a send fails. The trickle lasts 2 s at 100 ms per line, against
    // the 1 s deadline, so the socket must be closed by now or within another second.
    QVERIFY(slow.closedWithin(1s));
}

void HostileClientTest::oversizedOrBadlyFramedRequestsAreRefusedAtOnce_data()
{
    QTest::addColumn<std::string>("bytes");
    QTest::addColumn<int>("status");

    // 200 one-letter headers keep the head small in bytes but many in number. This separates a
    // count limit from the byte limit in the row above.
    std::string manyHeaders = "GET /api/vocab HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (int i = 0; i < 200; ++i)
        manyHeaders += "X-" + std::to_string(i) + ": v\r\n";
    // Common head for the POST rows; each row appends its own Content-Length, blank line and body.
    const std::string post = "POST /api/progress HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";

    // 64 KiB of path with no line end: the 414 must come from the request line alone, without
    // waiting for more input.
    QTest::addRow("request line without an end") << "GET /" + std::string(64 * 1024, 'a') << 414;
    QTest::addRow("headers larger than the limit")
        << "GET /api/vocab HTTP/1.1\r\nX-Big: " + std::string(32 * 1024, 'b') + "\r\n\r\n" << 431;
    QTest::addRow("more headers than the limit") << manyHeaders + "\r\n" << 431;
    // Only a fragment of JSON follows the announced length. The 413 must therefore come from the
    // header, not from waiting for the rest of the gigabyte.
    QTest::addRow("a GiB announced on a JSON route") << post + "Content-Length: 1073741824\r\n\r\n{\"docId\": " << 413;
    QTest::addRow("negative length") << post + "Content-Length: -1\r\n\r\n{}" << 400;
    // 18446744073709551616 is 2^64, one past the largest unsigned 64-bit value. A parser that
    // wraps around instead of detecting overflow would read it as 0.
    QTest::addRow("length past 64 bits") << post + "Content-Length: 18446744073709551616\r\n\r\n{}" << 400;
    // Digits followed by letters must be refused as a whole, not read as 12.
    QTest::addRow("length that is not a number") << post + "Content-Length: 12abc\r\n\r\n{}" << 400;
    // Without a length or chunking a request has no body: the bytes after it are no request.
    QTest::addRow("HTTP/1.1 without a host") << std::string("GET /api/vocab HTTP/1.1\r\n\r\n") << 400;
    QTest::addRow("two hosts")
        << std::string("GET /api/vocab HTTP/1.1\r\nHost: 127.0.0.1\r\nHost: attacker.example\r\n\r\n") << 400;
    // The head itself is well formed, so the 400 can only come from the 64 KiB that follow it.
    QTest::addRow("body without a length") << post + "\r\n" + std::string(64 * 1024, '[') << 400;
}

void HostileClientTest::oversizedOrBadlyFramedRequestsAreRefusedAtOnce()
{
    QFETCH(std::string, bytes);
    QFETCH(int, status);
    RawConnection connection(m_fixture->port());
    connection.send(bytes);
    const RawReply reply = connection.readReply();
    QCOMPARE(reply.status, status);
    // The third argument turns off exceptions. Malformed text then yields a non-object value that
    // fails the check below, with the body shown, instead of throwing.
    const Json body = Json::parse(reply.body, nullptr, false);
    QVERIFY2(body.is_object() && body["error"].is_string(), reply.body.c_str());
    // Each refusal must also end the connection within 5 s.
    QVERIFY(connection.closedWithin(5s));
    // The server is still there for everybody else.
    QCOMPARE(m_fixture->send("GET", "/api/vocab").status, 200);
}

void HostileClientTest::chunkedBodyIsCountedAgainstTheRouteLimit()
{
    RawConnection connection(m_fixture->port());
    connection.send("POST /api/vocab HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                    "Transfer-Encoding: chunked\r\n\r\n");
    // The chunk size is hex: "10000" announces 65536 bytes, and exactly that many spaces follow.
    // Sixteen chunks already reach 1 MiB.
    const std::string chunk = "10000\r\n" + std::string(0x10000, ' ') + "\r\n";
    // The body is empty on purpose: the condition does the sending, and it stops at the first
    // failed send once the server has refused.
    for (int i = 0; i < 64 && connection.send(chunk); ++i) { // up to 4 MiB of a 1 MiB limit
    }
    // The 413 shows that the bytes counted from chunks, not a Content-Length, reached the route
    // limit.
    QCOMPARE(connection.readReply().status, 413);
    QVERIFY(connection.closedWithin(5s));
}

void HostileClientTest::earlyRefusalIsReadableByAClientStillSending_data()
{
    QTest::addColumn<std::string>("headers");
    QTest::addColumn<int>("status");
    // This row's empty header is replaced in the slot by a valid token, so the only reason left to
    // refuse it is the 32 MiB length.
    QTest::addRow("too large") << std::string() << 413;
    QTest::addRow("wrong token") << std::string("Authorization: Bearer wrong\r\n") << 401;
}

void HostileClientTest::earlyRefusalIsReadableByAClientStillSending()
{
    // A client that writes its whole body before it reads, as simple clients do: the refusal comes
    // after the head, and closing on the rest of the body would reset the connection and take the
    // reply with it.
    QFETCH(std::string, headers);
    QFETCH(int, status);
    ServerConfig config;
    config.token = "s3cret";
    ServerFixture fixture(config);
    // For every row but the 401 one, a valid token replaces the row's header, so the refusal can
    // only be about size.
    if (status != 401)
        headers = "Authorization: Bearer s3cret\r\n";
    constexpr std::size_t bodyBytes = 32 * 1024 * 1024; // past what socket buffers hold
    RawConnection connection(fixture.port());
    connection.send("POST /api/vocab HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" + headers
                    + "Content-Length: " + std::to_string(bodyBytes) + "\r\n\r\n");
    const std::string chunk(64 * 1024, ' ');
    std::size_t sent = 0;
    // Sends 512 chunks of 64 KiB. `sent` counts only chunks whose send succeeded.
    while (sent < bodyBytes && connection.send(chunk))
        sent += chunk.size();
    // If the server had closed right after its early reply, a later send would fail and `sent`
    // would stop short of bodyBytes.
    QCOMPARE(sent, bodyBytes); // no broken pipe part-way
    // The reply is read only after every body byte was written, and it must still be waiting in
    // the socket.
    QCOMPARE(connection.readReply().status, status);
}

void HostileClientTest::wrongTokenIsRefusedBeforeTheBodyIsAskedFor()
{
    ServerConfig config;
    config.token = "s3cret";
    ServerFixture fixture(config);
    RawConnection connection(fixture.port());
    // Announces 60,000,000 bytes with Expect: 100-continue and sends none. The server has to
    // decide from the head alone.
    connection.send("POST /api/documents/upload HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                    "Authorization: Bearer wrong\r\nExpect: 100-continue\r\nContent-Length: 60000000\r\n\r\n");
    const RawReply reply = connection.readReply();
    QVERIFY2(reply.status == 401, reply.head.c_str()); // not 100 Continue
    QVERIFY(connection.closedWithin(5s));
}

void HostileClientTest::repliesQuoteOnlyAShortPrefixOfInput_data()
{
    QTest::addColumn<std::string>("method");
    QTest::addColumn<std::string>("path");
    QTest::addColumn<std::string>("body");
    QTest::addColumn<int>("status");

    // 8000 characters, placed in the path or in a JSON field depending on the row.
    const std::string longText(8000, 'w');
    QTest::addRow("unknown endpoint") << std::string("GET") << "/api/" + longText << std::string() << 404;
    QTest::addRow("wrong method") << std::string("PATCH") << "/api/vocab/" + longText << std::string() << 405;
    QTest::addRow("unknown vocabulary id") << std::string("DELETE") << "/api/vocab/" + longText << std::string() << 404;
    // An over-long word gets 400, while the over-long language in the next row gets 422.
    QTest::addRow("word lookup of a long word") << std::string("POST") << std::string("/api/translate/word")
                                                << Json{{"word", longText}, {"sourceLanguage", "de-DE"}}.dump() << 400;
    QTest::addRow("unknown book language")
        << std::string("POST") << std::string("/api/translate/word")
        << Json{{"word", "Haus"}, {"sourceLanguage", longText}}.dump() << 422;
}

void HostileClientTest::repliesQuoteOnlyAShortPrefixOfInput()
{
    QFETCH(std::string, method);
    QFETCH(std::string, path);
    QFETCH(std::string, body);
    QFETCH(int, status);
    const RawReply reply = exchange(m_fixture->port(), request(method, path, body));
    QCOMPARE(reply.status, status);
    // A body under 1000 bytes cannot hold the 8000-character input. Only the first 200 bytes go
    // into the failure message.
    QVERIFY2(reply.body.size() < 1000, reply.body.substr(0, 200).c_str());
}

void HostileClientTest::keepAliveRepliesArriveInOnePiece()
{
    // A reply written as head and body separately waits for a delayed ACK on a kept-alive
    // connection (about 40 ms a request); written at once it arrives whole.
    RawConnection connection(m_fixture->port());
    // Five requests on one kept-alive connection.
    for (int i = 0; i < 5; ++i) {
        QVERIFY(connection.send(request("POST", "/api/progress", R"({"docId": "d", "sentenceIdx": 1, "pageIdx": 0})")));
        // receiveOnce returns what a single read delivers. The checks below pass only if head and
        // body arrived together.
        const std::string received = connection.receiveOnce();
        const std::size_t headEnd = received.find("\r\n\r\n");
        QVERIFY2(headEnd != std::string::npos, received.c_str());
        // There must be body bytes after the blank line, and the last byte must be the '}' that
        // closes the JSON.
        QVERIFY2(received.size() > headEnd + 4 && received.back() == '}', received.c_str());
    }
}

void HostileClientTest::loggedRequestsCannotForgeLinesOrReachTheTerminal()
{
    // The sink may be called from server threads, so each push into `lines` happens under this
    // lock.
    std::mutex mutex;
    std::vector<std::string> lines;
    ServerConfig config;
    config.logSink = [&](const std::string &line) {
        std::lock_guard lock(mutex);
        lines.push_back(line);
    };
    {
        // The inner scope destroys the fixture before `lines` is read, so no sink call can still
        // be running during the checks.
        ServerFixture logged(config);
        // Once percent-decoded, the path holds a line break, text laid out like a complete log
        // entry, and control bytes. The server must still log it as one line.
        const std::string forged = "/api/x%0A2026-01-01T00:00:00.000%20GET%20/api/vocab%20200%200.1%20ms%1B%5B2J%C2%9B%5C";
        QCOMPARE(exchange(logged.port(), request("GET", forged, {})).status, 404);
    }
    std::string all;
    for (const std::string &line : lines)
        all += line;
    // Exactly one sink call: an entry forged through the line break would show up as a second one.
    QVERIFY2(lines.size() == 1, all.c_str());
    const std::string &line = lines.front();
    // The line's only newline is its own ending. 1L matches the type of std::count's result where
    // ptrdiff_t is long.
    QCOMPARE(std::count(line.begin(), line.end(), '\n'), 1L);
    // Neither a raw ESC byte nor the UTF-8 form of U+009B may reach the line.
    QVERIFY2(line.find('\x1B') == std::string::npos && line.find("\xC2\x9B") == std::string::npos, line.c_str());
    // The decoded path appears with each control byte written as a \x escape of its hex value and
    // the literal backslash doubled, followed by the 404.
    QVERIFY2(line.find(" GET /api/x\\x0A2026-01-01T00:00:00.000 GET /api/vocab 200 0.1 ms\\x1B[2J\\xC2\\x9B\\\\ 404 ")
                 != std::string::npos,
             line.c_str());
}

// Runs the slots without a QApplication. The .moc include supplies the meta-object code for a
// Q_OBJECT class declared in a .cpp file.
QTEST_APPLESS_MAIN(HostileClientTest)
#include "hostile_client_test.moc"
