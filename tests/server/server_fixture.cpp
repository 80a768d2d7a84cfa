/*
 * Runs a TavroServer on a background thread for one test. The constructor forces loopback, an
 * OS-chosen port and the fixture's temporary data directory, binds before starting the thread so a
 * bind failure throws in the caller, and waits until the server runs; the destructor stops it and
 * joins the thread. send builds a fresh httplib client for every request.
 */
#include "tests/server/server_fixture.h"

namespace tavro::server::test {

std::string Reply::header(const std::string &name) const
{
    const auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

ServerFixture::ServerFixture(ServerConfig config)
{
    config.host = "127.0.0.1";
    config.port = 0;
    config.dataDir = dataDirectory();
    config.logRequests = config.logSink != nullptr; // only a test that reads the lines gets them
    m_server = std::make_unique<TavroServer>(config);
    std::string error;
    // Binding on the caller's thread turns a failure into an exception here rather than a silent
    // thread exit.
    if (!m_server->bind(error))
        throw std::runtime_error(error);
    m_thread = std::thread([this] { m_server->run(); });
    // After this wait, port() and requests are usable as soon as the constructor returns.
    m_server->waitUntilRunning();
}

ServerFixture::~ServerFixture()
{
    // stop is called before join so that the thread's run call can end.
    m_server->stop();
    m_thread.join();
}

Reply ServerFixture::send(const std::string &method, const std::string &path, const std::string &body,
                          const httplib::Headers &headers) const
{
    httplib::Client client("127.0.0.1", port());
    client.set_read_timeout(std::chrono::seconds(60));
    httplib::Request request;
    request.method = method;
    request.path = path;
    request.headers = headers;
    request.body = body;
    // A POST always carries the JSON content type, even with an empty body.
    if (!body.empty() || method == "POST")
        request.set_header("Content-Type", "application/json");
    httplib::Result result = client.send(request);
    Reply reply;
    // A failed connection or read timeout leaves status 0 and a null body.
    if (!result)
        return reply;
    reply.status = result->status;
    reply.raw = result->body;
    reply.headers = result->headers;
    // Parsing without exceptions yields a discarded value for a body that is not JSON, which is
    // turned into null so tests can check for it.
    reply.body = Json::parse(result->body, nullptr, false);
    if (reply.body.is_discarded())
        reply.body = nullptr;
    return reply;
}

} // namespace tavro::server::test
