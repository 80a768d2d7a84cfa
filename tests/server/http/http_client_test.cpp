// Posting JSON to another server, as the language-model translator does: the answer passes
// through; a refusal, a server out of reach or too slow, and a certificate that does not vouch for
// the host are failures with a reason.

#include "common/json.h"
#include "http/http_client.h"
#include "tests/server/certificates.h"

#include <QTemporaryDir>
#include <QTest>

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

using namespace tavro::server;
using namespace tavro::server::test;

Q_DECLARE_METATYPE(std::string)

class HttpClientTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void postsOrFails_data();
    void postsOrFails();

private:
    /// "/echo" answers with what it was sent, "/refuse" with 503, "/hang" not until the end.
    void serve(httplib::Server &server, int &port, std::thread &thread);

    // Holds the certificate and key; the directory is removed when the test object is destroyed.
    QTemporaryDir m_dir;
    std::string m_certFile;
    std::unique_ptr<httplib::Server> m_plain;
    std::unique_ptr<httplib::SSLServer> m_tls;
    std::thread m_plainThread, m_tlsThread;
    int m_plainPort = 0, m_tlsPort = 0, m_closedPort = 0;
    int m_closedSocket = -1; ///< bound to m_closedPort, never listening: connections are refused
    // Gate for the /hang handlers: each waits on m_released until m_release is true. The client's
    // one-second timeout is what ends that row.
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_release = false;
};

// Works for both servers because SSLServer is passed as an httplib::Server. It polls is_running,
// so no row can connect before the listener is up.
void HttpClientTest::serve(httplib::Server &server, int &port, std::thread &thread)
{
    server.Post("/echo", [](const httplib::Request &req, httplib::Response &res) {
        // Echoes the body, Content-Type and Authorization as JSON, so postsOrFails can check that
        // the client sent all three.
        const std::string echo = Json{{"body", req.body},
                                      {"contentType", req.get_header_value("Content-Type")},
                                      {"authorization", req.get_header_value("Authorization")}}.dump();
        res.set_content(echo, "application/json");
    });
    server.Post("/refuse", [](const httplib::Request &, httplib::Response &res) {
        res.status = 503;
        res.set_content("{}", "application/json");
    });
    server.Post("/hang", [this](const httplib::Request &, httplib::Response &res) {
        std::unique_lock lock(m_mutex);
        m_released.wait(lock, [this] { return m_release; });
        res.set_content("{}", "application/json");
    });
    // Binds to a port the system picks and returns that port number.
    port = server.bind_to_any_port("127.0.0.1");
    // The thread keeps a reference to `server`. Both are members that outlive it until the join in
    // cleanupTestCase.
    thread = std::thread([&server] { server.listen_after_bind(); });
    while (!server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void HttpClientTest::initTestCase()
{
    m_certFile = m_dir.path().toStdString() + "/cert.pem";
    const std::string keyFile = m_dir.path().toStdString() + "/key.pem";
    writeSelfSignedCertificate(m_certFile, keyFile, "127.0.0.1");
    m_plain = std::make_unique<httplib::Server>();
    m_tls = std::make_unique<httplib::SSLServer>(m_certFile.c_str(), keyFile.c_str());
    QVERIFY(m_tls->is_valid());
    serve(*m_plain, m_plainPort, m_plainThread);
    serve(*m_tls, m_tlsPort, m_tlsThread);
    m_closedSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // sin_port stays 0, so the kernel picks a free port; getsockname below reads back which one.
    QVERIFY(::bind(m_closedSocket, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0);
    QVERIFY(::getsockname(m_closedSocket, reinterpret_cast<sockaddr *>(&address), &length) == 0);
    m_closedPort = ntohs(address.sin_port);
}

void HttpClientTest::cleanupTestCase()
{
    {
        std::lock_guard lock(m_mutex);
        // The flag is set under the lock and the notify comes after it, so a handler waiting in
        // /hang sees the flag when it wakes.
        m_release = true;
    }
    m_released.notify_all();
    // Stopping both servers makes listen_after_bind return, so the joins below can finish.
    for (httplib::Server *server : {static_cast<httplib::Server *>(m_plain.get()), static_cast<httplib::Server *>(m_tls.get())})
        server->stop();
    m_plainThread.join();
    m_tlsThread.join();
    ::close(m_closedSocket);
}

void HttpClientTest::postsOrFails_data()
{
    QTest::addColumn<std::string>("url");
    QTest::addColumn<bool>("trusted");         // the client trusts the test certificate
    QTest::addColumn<std::string>("failure");  // a part of the reason; empty: an answer

    // _data runs after initTestCase, so the ports are already known here.
    const std::string plain = "http://127.0.0.1:" + std::to_string(m_plainPort);
    const std::string tls = "https://127.0.0.1:" + std::to_string(m_tlsPort);
    QTest::addRow("answer over HTTP") << plain + "/echo" << false << std::string();
    QTest::addRow("answer over HTTPS from a trusted certificate") << tls + "/echo" << true << std::string();
    QTest::addRow("another status than 200 names it") << plain + "/refuse" << false << std::string("503");
    QTest::addRow("no server on the port") << "http://127.0.0.1:" + std::to_string(m_closedPort) + "/echo" << false
                                           << std::string("cannot connect");
    QTest::addRow("answer slower than the time limit") << plain + "/hang" << false << std::string("no answer");
    QTest::addRow("not an http address") << std::string("ftp://127.0.0.1/echo") << false << std::string("not an http");
    QTest::addRow("certificate nobody vouches for") << tls + "/echo" << false << std::string("TLS handshake");
    QTest::addRow("trusted certificate for another host")
        << "https://localhost:" + std::to_string(m_tlsPort) + "/echo" << true << std::string("TLS handshake");
}

void HttpClientTest::postsOrFails()
{
    QFETCH(std::string, url);
    QFETCH(bool, trusted);
    QFETCH(std::string, failure);
    // The client trusts what the system does; OpenSSL takes the system's list from here.
    ::setenv("SSL_CERT_FILE", trusted ? m_certFile.c_str() : "/nonexistent", 1);

    ChatPost post;
    post.url = url;
    post.headers.emplace_back("Authorization", "Bearer k3y");
    post.body = R"({"model":"m"})";
    // Only the row that waits for the limit gets a short one; the others must never meet theirs.
    post.timeout = std::chrono::seconds(url.ends_with("/hang") ? 1 : 60);
    const ChatOutcome outcome = postJson(post);

    // get_if yields null unless the outcome holds a ChatFailure.
    const auto *refusal = std::get_if<ChatFailure>(&outcome);
    // Failure rows match only a part of the reason, not the whole text.
    if (!failure.empty()) {
        QVERIFY2(refusal, "an answer came where a failure was due");
        QVERIFY2(refusal->reason.find(failure) != std::string::npos, refusal->reason.c_str());
        return;
    }
    QVERIFY2(!refusal, refusal ? refusal->reason.c_str() : "");
    // Reached only when the outcome is not a failure; the echo must give back exactly what the
    // post sent.
    const auto *answer = std::get_if<ChatAnswer>(&outcome);
    const Json echo = Json::parse(answer->body);
    QCOMPARE(echo["body"].get<std::string>(), post.body);
    QCOMPARE(echo["contentType"].get<std::string>(), std::string("application/json"));
    QCOMPARE(echo["authorization"].get<std::string>(), std::string("Bearer k3y"));
}

QTEST_APPLESS_MAIN(HttpClientTest)
#include "http_client_test.moc"
