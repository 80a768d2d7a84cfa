/*
 * Builds and runs the HTTP or HTTPS server on cpp-httplib. It opens storage in the data directory,
 * picks the translator and wires httplib's hooks. A pre-routing hook checks the bearer token and
 * answers 404 and 405 from routeTable before httplib routes to the handlers that registerRoutes
 * installs. That hook records a thread-local start time, which the logger later reads on the same
 * connection thread. Construct, bind, then run, which blocks; stop ends it, and waitUntilRunning
 * polls for the listener.
 */
#include "http_server.h"

#include "api_routes.h"
#include "offline_provider.h"
#include "sqlite_storage.h"
#include "text_utils.h"

#include <httplib.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <regex>
#include <thread>

namespace tavro::server {

namespace {

// Thread-local because each worker thread serves one request at a time. requestStarted marks
// whether requestStart belongs to the request now being logged.
thread_local std::chrono::steady_clock::time_point requestStart;
thread_local bool requestStarted = false;
constexpr std::size_t workerThreads = 32;

std::unique_ptr<Storage> openStorage(const std::filesystem::path &dataDir)
{
    std::error_code error;
    // With an error_code, an existing directory is no error, and a failure comes back instead of
    // as an exception.
    std::filesystem::create_directories(dataDir, error);
    if (error)
        throw std::runtime_error("cannot create the data directory " + dataDir.string() + ": " + error.message());
    try {
        return std::make_unique<SqliteStorage>(dataDir / databaseFileName);
    } catch (const StorageError &e) {
        throw std::runtime_error(e.what());
    }
}

// Text for errors that httplib raises itself; the error handler uses it only when no body was set.
std::string defaultErrorText(const httplib::Request &req, int status)
{
    switch (status) {
    case 400: return "Malformed request.";
    case 404: return "No such endpoint: " + req.method + " " + req.path;
    case 413: return "The request is larger than the server accepts.";
    case 414: return "The request address is too long.";
    default: return "The request failed with status " + std::to_string(status) + ".";
    }
}

} // namespace

bool constantTimeEquals(const std::string &a, const std::string &b)
{
    // Every byte of the longer text is looked at, so the time does not tell how much matched.
    const std::size_t n = std::max(a.size(), b.size());
    // Unequal lengths seed diff with 1: "ab" against "ab\0" would otherwise match, because the
    // missing byte is read as 0.
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        diff |= static_cast<unsigned char>(x ^ y);
    }
    return diff == 0;
}

namespace {

std::unique_ptr<TranslationProvider> makeTranslator(const ServerConfig &config)
{
    auto offline = std::make_unique<OfflineProvider>(config.dictDir);
    // Without LLM settings, the offline dictionaries serve alone; otherwise LlmProvider is built
    // around them.
    if (!config.llm)
        return offline;
    return std::make_unique<LlmProvider>(*config.llm, std::move(offline));
}

} // namespace

// config is copied, not moved, into the delegate, since the other two arguments still read it.
TavroServer::TavroServer(ServerConfig config)
    : TavroServer(config, openStorage(config.dataDir), makeTranslator(config))
{
}

TavroServer::TavroServer(ServerConfig config, std::unique_ptr<Storage> storage,
                         std::unique_ptr<TranslationProvider> translator)
    : m_config(std::move(config)), m_storage(std::move(storage)), m_translator(std::move(translator))
{
    // A certificate without a key, or a key without a certificate, is refused.
    if (m_config.certFile.empty() != m_config.keyFile.empty())
        throw std::runtime_error("--cert and --key must be given together");
    if (!m_config.certFile.empty()) {
        auto tls = std::make_unique<httplib::SSLServer>(m_config.certFile.c_str(), m_config.keyFile.c_str());
        // is_valid is false when the certificate or key cannot be loaded.
        if (!tls->is_valid())
            throw std::runtime_error("cannot use the certificate " + m_config.certFile + " with the key " + m_config.keyFile);
        m_http = std::move(tls);
    } else {
        m_http = std::make_unique<httplib::Server>();
    }
    // install needs m_http, so it runs only after the server object exists.
    install();
}

TavroServer::~TavroServer()
{
    // Stops the listener before the members it uses are destroyed.
    stop();
}

bool TavroServer::usesTls() const
{
    return !m_config.certFile.empty();
}

void TavroServer::install()
{
    // The body carries the file in Base64 (4 bytes for 3) plus a little JSON around it.
    m_http->set_payload_max_length(m_config.limits.maxBytes / 3 * 4 + 64 * 1024);
    m_http->set_read_timeout(std::chrono::seconds(30));
    // A worker stays with a keep-alive connection until it closes; with fewer workers than open
    // connections the others queue for seconds, so keep more workers than a few busy clients use.
    m_http->new_task_queue = [] { return new httplib::ThreadPool(workerThreads); };
    // Not SO_REUSEPORT (httplib's default): with it a second server could share the port, and a
    // second start must fail clearly instead.
    m_http->set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const void *>(&yes), sizeof yes);
    });
    m_http->set_write_timeout(std::chrono::seconds(30));

    // The table is compiled once, and the hook captures its copy by value.
    std::vector<std::pair<std::regex, std::vector<std::string>>> routes;
    for (const RouteSpec &route : routeTable())
        routes.emplace_back(std::regex(route.pattern), route.methods);

    m_http->set_pre_routing_handler([this, routes](const httplib::Request &req, httplib::Response &res) {
        // Timing starts before the token check, so a refused request is logged with its time too.
        requestStart = std::chrono::steady_clock::now();
        requestStarted = true;
        // An empty token turns authentication off. A missing header compares as an empty string
        // and fails.
        if (!m_config.token.empty()
            && !constantTimeEquals(req.get_header_value("Authorization"), "Bearer " + m_config.token)) {
            res.set_header("WWW-Authenticate", "Bearer");
            sendError(res, 401, "Missing or wrong access token.");
            return httplib::Server::HandlerResponse::Handled;
        }
        // The first matching pattern decides. A listed method falls through to httplib's routing;
        // DELETE on a path listing GET and POST gets 405 with "Allow: GET, POST".
        for (const auto &[pattern, methods] : routes) {
            if (!std::regex_match(req.path, pattern))
                continue;
            if (std::find(methods.begin(), methods.end(), req.method) != methods.end())
                return httplib::Server::HandlerResponse::Unhandled;
            std::string allow;
            for (const std::string &m : methods)
                allow += (allow.empty() ? "" : ", ") + m;
            res.set_header("Allow", allow);
            sendError(res, 405, "The method " + req.method + " is not allowed on " + req.path + "; use " + allow + ".");
            return httplib::Server::HandlerResponse::Handled;
        }
        sendError(res, 404, "No such endpoint: " + req.method + " " + req.path);
        return httplib::Server::HandlerResponse::Handled;
    });

    // Only fills an empty body, so errors already sent by sendError keep their text.
    m_http->set_error_handler([](const httplib::Request &req, httplib::Response &res) {
        if (res.body.empty())
            sendError(res, res.status, defaultErrorText(req, res.status));
    });

    if (m_config.logRequests) {
        m_http->set_logger([](const httplib::Request &req, const httplib::Response &res) {
            // Method, path (never the query or a body), status and time: nothing secret.
            char elapsed[32] = "-";
            // Resetting after each line means a request that never passed the pre-routing hook on
            // this thread logs "-" instead of a stale time.
            if (requestStarted) {
                const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                    std::chrono::steady_clock::now() - requestStart).count();
                std::snprintf(elapsed, sizeof elapsed, "%.1f ms", static_cast<double>(micros) / 1000.0);
            }
            requestStarted = false;
            std::string line = localTimestamp() + " " + req.method + " " + req.path + " "
                             + std::to_string(res.status) + " " + elapsed + "\n";
            std::cerr << line << std::flush;
        });
    }

    // Handlers are registered last, after every hook is in place.
    registerRoutes(*m_http, *m_storage, *m_translator, m_config.limits);
}

bool TavroServer::bind(std::string &error)
{
    // errno is cleared so that a failure without a system error gives a message without strerror.
    errno = 0;
    if (m_config.port == 0) {
        // Port 0 lets the system choose one, and m_port records it.
        m_port = m_http->bind_to_any_port(m_config.host);
        if (m_port > 0)
            return true;
    } else if (m_http->bind_to_port(m_config.host, m_config.port)) {
        m_port = m_config.port;
        return true;
    }
    const int cause = errno;
    const std::string where = m_config.host + ":" + std::to_string(m_config.port);
    if (cause == EADDRINUSE)
        error = "the address " + where + " is already in use (is another tavro-server running?)";
    else
        error = "cannot listen on " + where + (cause ? std::string(": ") + std::strerror(cause) : std::string());
    return false;
}

bool TavroServer::run()
{
    // Blocks serving requests until stop is called.
    return m_http->listen_after_bind();
}

void TavroServer::stop()
{
    if (m_http)
        m_http->stop();
}

bool TavroServer::waitUntilRunning() const
{
    // Polls at most 500 times, 10 ms apart: about five seconds.
    for (int i = 0; i < 500 && !m_http->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return m_http->is_running();
}

} // namespace tavro::server
