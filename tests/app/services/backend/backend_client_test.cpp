/*
 * Exercises BackendClient against a local TestHttpServer that records each request it receives and
 * answers with a settable default response. Each test builds a client on the server's URL and runs
 * a coroutine call to completion with QCoro::waitFor. It then checks the request the server
 * recorded (method, path, headers and body) and the Result the client returned, either its decoded
 * reply body or its error message. init gives every test function and data row a newly made,
 * started server. Data-driven tests pair a _data function that fills QTest columns with a body
 * that fetches them row by row.
 */
#include "services/backend/backend_client.h"
#include "tests/support/test_http_server.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QTest>

#include <nlohmann/json.hpp>

using namespace tavro;
using namespace tavro::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// QtTest runs each private slot as a test, calls a _data slot first to build the rows of its
// namesake, and calls init before each test function and each data row.
class BackendClientTest : public QObject {
    Q_OBJECT
private slots:
    void init();

    void everyRequestDeclaresJson_data();
    void everyRequestDeclaresJson();
    void tokenIsSentAsBearerOnlyWhenSet();
    void encodedPathsArriveAsSent_data();
    void encodedPathsArriveAsSent();
    void environmentOverridesTheBuiltInAddress();
    void replyBodyIsDecodedByItsCharset_data();
    void replyBodyIsDecodedByItsCharset();
    void objectCallsParseTheBodyBeforeTheStatus_data();
    void objectCallsParseTheBodyBeforeTheStatus();
    void transportFailuresAreDescribed_data();
    void transportFailuresAreDescribed();
    void eachCallUsesItsOwnConnection();
    void httpsChecksTheServerCertificate();
    void requestBodiesKeepMemberOrderAndFractions();

private:
    // Replaced in init before every run, so requests() and connectionCount() only reflect the
    // current test function or data row.
    std::unique_ptr<TestHttpServer> m_server;
};

void BackendClientTest::init()
{
    m_server = std::make_unique<TestHttpServer>();
    // A failed start fails the run here, instead of letting each test fail later against an
    // address where nothing listens.
    QVERIFY(m_server->start());
}

// One method with a body and two without; the rows with an empty body check that the JSON content
// type is still declared and that no bytes are sent.
void BackendClientTest::everyRequestDeclaresJson_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("body");
    QTest::addRow("GET") << QByteArray("GET") << QByteArray();
    QTest::addRow("POST") << QByteArray("POST") << QByteArray(R"({"a":1})");
    QTest::addRow("DELETE") << QByteArray("DELETE") << QByteArray();
}

void BackendClientTest::everyRequestDeclaresJson()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, body);
    const BackendClient client(m_server->url());
    // send takes the method, a path joined to the base URL, the raw body and a time limit, and
    // yields a Result; waitFor spins the event loop until the coroutine finishes.
    const auto reply = QCoro::waitFor(client.send(method, "/api/thing", body, 2s));
    // On failure QVERIFY2 prints the client's own message; error() is read only when the reply did
    // fail.
    QVERIFY2(reply.ok(), qPrintable(reply.ok() ? QString() : reply.error().message));
    QCOMPARE(m_server->requests().size(), 1);
    const RecordedRequest &request = m_server->requests().first();
    QCOMPARE(request.method, method);
    QCOMPARE(request.path, QByteArray("/api/thing"));
    // Even the GET and DELETE rows without a body must carry this header.
    QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(request.body, body);
}

// Two separate clients, the first without a token and the second with one; the server records
// requests in call order, so index 0 is the call made without a token.
void BackendClientTest::tokenIsSentAsBearerOnlyWhenSet()
{
    QVERIFY(QCoro::waitFor(BackendClient(m_server->url()).send("GET", "/a", {}, 2s)).ok());
    QVERIFY(QCoro::waitFor(BackendClient(m_server->url(), "s3cret").send("GET", "/b", {}, 2s)).ok());
    QCOMPARE(m_server->requests().size(), 2);
    // Without a token the header must be absent altogether, not sent with an empty value.
    QVERIFY(!m_server->requests()[0].hasHeader("Authorization"));
    QCOMPARE(m_server->requests()[1].header("Authorization"), QByteArray("Bearer s3cret"));
}

// Each row's path must reach the server byte for byte, with no escape decoded or re-encoded on the
// way.
void BackendClientTest::encodedPathsArriveAsSent_data()
{
    QTest::addColumn<QByteArray>("path");
    // Decoding %2F, %3F, %23 or %25 would change what the path means, since they stand for a
    // segment separator, the query start, the fragment start and the escape character itself.
    QTest::addRow("encoded separators") << QByteArray("/api/vocab/a%2Fb%3Fc%23d%25e");
    QTest::addRow("encoded UTF-8 and space") << QByteArray("/api/vocab/T%C3%BCr%20zu");
}

void BackendClientTest::encodedPathsArriveAsSent()
{
    QFETCH(QByteArray, path);
    QVERIFY(QCoro::waitFor(BackendClient(m_server->url()).send("DELETE", path, {}, 2s)).ok());
    QCOMPARE(m_server->requests().value(0).path, path);
}

void BackendClientTest::environmentOverridesTheBuiltInAddress()
{
    // Unsetting first makes the fallback case independent of the shell the test runs in: with no
    // TAVRO_BACKEND_URL, fromEnvironment must use the compile-time default address.
    qunsetenv("TAVRO_BACKEND_URL");
    QCOMPARE(BackendClient::fromEnvironment().baseUrl(), QUrl(QStringLiteral(TAVRO_DEFAULT_BACKEND_URL)));

    // A base address with a path prefix and a trailing slash still yields one slash per step.
    qputenv("TAVRO_BACKEND_URL", (m_server->url().toString() + u"/tavro/"_s).toUtf8());
    // Both variables are set before fromEnvironment and cleared right after it, so the send below
    // proves the client kept what it read, and no later test sees them.
    qputenv("TAVRO_BACKEND_TOKEN", "from-env");
    const BackendClient client = BackendClient::fromEnvironment();
    qunsetenv("TAVRO_BACKEND_URL");
    qunsetenv("TAVRO_BACKEND_TOKEN");
    QVERIFY(QCoro::waitFor(client.send("GET", "/api/vocab", {}, 2s)).ok());
    QCOMPARE(m_server->requests().value(0).path, QByteArray("/tavro/api/vocab"));
    QCOMPARE(m_server->requests().value(0).header("Authorization"), QByteArray("Bearer from-env"));
}

// Each row holds the Content-Type header (empty means none is sent), the raw reply bytes and the
// text the client must decode. JSON without a charset is read as UTF-8, and a declared charset
// wins even when quoted or written without a space. Plain text, a missing header and an unknown
// charset fall back to Latin-1, which turns each UTF-8 byte of the umlaut into a character of its
// own.
void BackendClientTest::replyBodyIsDecodedByItsCharset_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");
    const QByteArray utf8 = "\"Tür\"";
    // Here the umlaut is a single byte, so the expected text only appears if the body is decoded
    // as ISO-8859-1.
    const QByteArray latin1 = "\"T\xfcr\"";
    QTest::addRow("JSON without charset is UTF-8") << QByteArray("application/json") << utf8 << u"\"Tür\""_s;
    QTest::addRow("declared UTF-8") << QByteArray("application/json; charset=UTF-8") << utf8 << u"\"Tür\""_s;
    QTest::addRow("declared Latin-1") << QByteArray("application/json;charset=iso-8859-1") << latin1 << u"\"Tür\""_s;
    QTest::addRow("quoted charset") << QByteArray("text/plain; charset=\"utf-8\"") << utf8 << u"\"Tür\""_s;
    // fromRawData wraps the char16_t literal's bytes without copying them. 10 is five UTF-16 code
    // units (quote, T, ü, r, quote) at two bytes each, leaving out the terminating null, and on a
    // little-endian host this byte order matches charset=utf-16le.
    QTest::addRow("UTF-16 declared") << QByteArray("application/json; charset=utf-16le")
                                     << QByteArray::fromRawData(reinterpret_cast<const char *>(u"\"Tür\""), 10)
                                     << u"\"Tür\""_s;
    // The expected text shows the two UTF-8 bytes of the umlaut read one at a time as Latin-1.
    QTest::addRow("text without charset is Latin-1") << QByteArray("text/plain") << utf8 << u"\"TÃ¼r\""_s;
    QTest::addRow("no content type is Latin-1") << QByteArray() << utf8 << u"\"TÃ¼r\""_s;
    QTest::addRow("unknown charset is Latin-1") << QByteArray("application/json; charset=x-unheard-of") << utf8
                                                << u"\"TÃ¼r\""_s;
}

void BackendClientTest::replyBodyIsDecodedByItsCharset()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    TestResponse response = jsonResponse(200, body);
    // Clearing whatever headers jsonResponse supplied lets each row decide Content-Type exactly,
    // including leaving it out.
    response.headers.clear();
    if (!contentType.isEmpty())
        response.headers.append({"Content-Type", contentType});
    m_server->setDefaultResponse(response);
    const auto reply = QCoro::waitFor(BackendClient(m_server->url()).send("GET", "/", {}, 2s));
    QVERIFY(reply.ok());
    // reply-> reaches the success value, whose body is already decoded into a QString.
    QCOMPARE(reply->body, text);
}

// Columns are status, reply body and expected error text. A body that is not a JSON object gets
// the unreadable-answer message whatever the status, as the 200 and 502 rows show. For an object,
// 399 still succeeds and 400 fails. A string error member then becomes the message, and a missing
// or null one yields the caller's fallback. Any other value is passed on serialised, so the object
// row expects {"code":7}.
void BackendClientTest::objectCallsParseTheBodyBeforeTheStatus_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("failure"); // empty: success
    QTest::addRow("success") << 200 << QByteArray(R"({"meaning":"house"})") << QString();
    QTest::addRow("399 is still success") << 399 << QByteArray("{}") << QString();
    QTest::addRow("error member with 401") << 401 << QByteArray(R"({"error":"Sign in first"})") << u"Sign in first"_s;
    QTest::addRow("no error member with 404") << 404 << QByteArray("{}") << u"Fixed message"_s;
    QTest::addRow("error member") << 400 << QByteArray(R"({"error":"Unsupported file"})") << u"Unsupported file"_s;
    QTest::addRow("no error member") << 500 << QByteArray("{}") << u"Fixed message"_s;
    QTest::addRow("null error member") << 503 << QByteArray(R"({"error":null})") << u"Fixed message"_s;
    QTest::addRow("error member not text") << 500 << QByteArray(R"({"error":{"code":7}})") << u"{\"code\":7}"_s;
    QTest::addRow("not JSON with status 200") << 200 << QByteArray("<html>ok</html>")
                                              << u"Tavro's dictionary service gave an answer Tavro cannot read. Try again; if it happens again, restart Tavro."_s;
    QTest::addRow("not JSON with status 502") << 502 << QByteArray("Bad gateway")
                                              << u"Tavro's dictionary service gave an answer Tavro cannot read. Try again; if it happens again, restart Tavro."_s;
    QTest::addRow("array with status 200") << 200 << QByteArray("[1,2]")
                                           << u"Tavro's dictionary service gave an answer Tavro cannot read. Try again; if it happens again, restart Tavro."_s;
    QTest::addRow("empty body") << 200 << QByteArray() << u"Tavro's dictionary service gave an answer Tavro cannot read. Try again; if it happens again, restart Tavro."_s;
}

void BackendClientTest::objectCallsParseTheBodyBeforeTheStatus()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, failure);
    m_server->setDefaultResponse(jsonResponse(status, body));
    const BackendClient client(m_server->url());
    // The last argument is the fallback message used when a failed reply has no usable error
    // member.
    const auto reply = QCoro::waitFor(client.callForObject("POST", "/x", "{}", 2s, u"Fixed message"_s));
    QCOMPARE(reply.ok() ? QString() : reply.error().message, failure);
    if (reply.ok())
        QCOMPARE(toJsonBytes(reply.value()), body);
}

// Rows cover a reply slower than the limit, a refused connection and a connection closed before
// any reply. The limit is named in whole seconds once it reaches 1000 ms, so 1000 reads "1 second"
// while 100 stays "100 milliseconds".
void BackendClientTest::transportFailuresAreDescribed_data()
{
    QTest::addColumn<bool>("refused");
    QTest::addColumn<TestResponse>("response");
    QTest::addColumn<int>("limitMs");
    QTest::addColumn<QString>("failure"); // %1: the server's address

    TestResponse slow;
    // Two seconds of delay is longer than both limits it is used with, 100 ms and 1000 ms.
    slow.delayMs = 2000;
    TestResponse dropped;
    dropped.drop = true;
    QTest::addRow("time limit passed") << false << slow << 100
                                       << u"Tavro's dictionary service did not answer within 100 milliseconds. Try again "
                                          u"in a moment."_s;
    QTest::addRow("time limit in seconds") << false << slow << 1000
                                           << u"Tavro's dictionary service did not answer within 1 second. Try again in a "
                                              u"moment."_s;
    // On this machine, the service is the companion server, which Tavro starts again when it ends.
    QTest::addRow("nothing listens on this machine") << true << TestResponse{} << 2000
                                                     << u"Tavro's dictionary service is not running. It is being "
                                                        u"restarted \u2014 try again in a moment."_s;
    QTest::addRow("connection dropped") << false << dropped << 2000
                                        << u"Tavro's dictionary service stopped before it answered. Try again in a "
                                           u"moment."_s;
}

void BackendClientTest::transportFailuresAreDescribed()
{
    QFETCH(bool, refused);
    QFETCH(TestResponse, response);
    QFETCH(int, limitMs);
    QFETCH(QString, failure);
    m_server->setDefaultResponse(response);
    // The refused row aims the client at refusingUrl instead of the recording server.
    const QUrl url = refused ? TestHttpServer::refusingUrl() : m_server->url();
    const BackendClient client(url);
    const auto reply = QCoro::waitFor(client.callForObject("POST", "/x", "{}", std::chrono::milliseconds(limitMs),
                                                           u"Fixed message"_s));
    QVERIFY(!reply.ok());
    // Any %1 is filled with the exact URL the client was built on, which differs between the
    // refused row and the others.
    QCOMPARE(reply.error().message, failure.contains(u"%1"_s) ? failure.arg(url.toString()) : failure);
    // failureText must render exactly the error's message field, so the text shown for a failure
    // is the one checked above.
    QCOMPARE(failureText(reply.error()), reply.error().message);
}

void BackendClientTest::eachCallUsesItsOwnConnection()
{
    // Even when the server would keep the connection, the client closes it with the reply.
    TestResponse keepAlive = jsonResponse(200, "{}");
    // keepAlive asks the test server to hold the connection open after replying.
    keepAlive.keepAlive = true;
    m_server->setDefaultResponse(keepAlive);
    const BackendClient client(m_server->url());
    QVERIFY(QCoro::waitFor(client.send("GET", "/a", {}, 2s)).ok());
    QVERIFY(QCoro::waitFor(client.send("GET", "/b", {}, 2s)).ok());
    // Two calls made two connections, so the second send did not reuse the first one's socket.
    QCOMPARE(m_server->connectionCount(), 2);
    // QTRY polls for up to 2000 ms while processing events, since the server notices each close
    // asynchronously.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->openConnections(), 0, 2000);
}

// A second server speaks only TLS, using a certificate from the test data that the default
// configuration does not yet trust. The handshake must then fail before any request, and so the
// bearer token, is written. After the certificate is added to the default CA list, the same client
// object must succeed at the same address.
void BackendClientTest::httpsChecksTheServerCertificate()
{
    // The empty u"" literal next to the macro makes the whole concatenated string a UTF-16
    // literal, as _s requires.
    QFile certificateFile(u"" TAVRO_TEST_DATA_DIR "/tls/loopback.crt"_s);
    QFile keyFile(u"" TAVRO_TEST_DATA_DIR "/tls/loopback.key"_s);
    QVERIFY(certificateFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
    const QSslCertificate certificate(&certificateFile, QSsl::Pem);
    QSslConfiguration serverTls = QSslConfiguration::defaultConfiguration();
    serverTls.setLocalCertificate(certificate);
    serverTls.setPrivateKey(QSslKey(&keyFile, QSsl::Rsa, QSsl::Pem));
    // A server apart from m_server, so its request list holds only this test's TLS traffic.
    TestHttpServer server;
    QVERIFY(server.startTls(serverTls));
    server.setDefaultResponse(jsonResponse(200, R"({"meaning":"secure"})"));
    const BackendClient client(server.url(), "s3cret");

    // A certificate nobody vouches for is refused, token unsent.
    const auto refused = QCoro::waitFor(client.send("GET", "/api/vocab", {}, 5s));
    QVERIFY(!refused.ok());
    QCOMPARE(refused.error().message,
             u"Tavro could not open a secure connection to its dictionary service at %1, so nothing was sent. Try "
             u"again later."_s.arg(server.url().toString()));
    // An empty request list shows the failure happened during the handshake, before any HTTP
    // request reached the server.
    QVERIFY(server.requests().isEmpty());

    // Once trusted, the same address works: a failed handshake leaves nothing behind.
    const QSslConfiguration original = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = original;
    trusting.addCaCertificate(certificate);
    // The default configuration is changed for the whole process and restored right after the
    // call, before any check below could end the test early and leave it changed.
    QSslConfiguration::setDefaultConfiguration(trusting);
    const auto reply = QCoro::waitFor(client.send("GET", "/api/vocab", {}, 5s));
    QSslConfiguration::setDefaultConfiguration(original);
    QVERIFY2(reply.ok(), qPrintable(reply.ok() ? QString() : reply.error().message));
    QCOMPARE(reply->body, u"{\"meaning\":\"secure\"}"_s);
    QCOMPARE(server.requests().value(0).header("Authorization"), QByteArray("Bearer s3cret"));
}

void BackendClientTest::requestBodiesKeepMemberOrderAndFractions()
{
    // Members are inserted out of alphabetical order. The expected text checks that toJsonBytes
    // keeps insertion order, writes ü as UTF-8 rather than an escape, and keeps 0.0 as a real
    // instead of printing 0.
    Json body = Json::object();
    body["zeta"] = "ü";
    body["alpha"] = 0.0;
    body["mid"] = 3;
    body["half"] = 0.5;
    QCOMPARE(toJsonBytes(body), QByteArray(R"({"zeta":"ü","alpha":0.0,"mid":3,"half":0.5})"));
}

// QTEST_GUILESS_MAIN supplies main with a QCoreApplication, which gives the event loop the network
// calls need without a GUI.
QTEST_GUILESS_MAIN(BackendClientTest)
#include "backend_client_test.moc"
