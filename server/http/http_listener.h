#pragma once
// The connection layer of tavro-server: accepts HTTP/1.1 (optionally TLS) connections, reads each
// request under fixed bounds of size and time, and hands whole requests to the application.
//
// Connections cost no thread while they wait: a few I/O threads serve every socket and run the
// quick handlers; handlers that may take long run on a separate pool. A slow or idle client
// holds no thread at all.
// Every request is bounded before it is read: the request line and headers by size, count and a
// deadline from the moment the connection waits for them; the body by the limit the application
// names for its route (counted as it arrives, chunked or not) and by its own deadline.

#include "http/message.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tavro::server {

struct ConnectionLimits {
    std::size_t maxHeaderBytes = 16 * 1024; ///< request line and headers together; more → 414/431
    std::size_t maxHeaderCount = 100;       ///< more → 431
    /// From the moment a connection waits for a request (after accepting it or after the previous
    /// reply) until its headers are complete; an idle keep-alive connection closes when it passes.
    std::chrono::milliseconds headerDeadline{5'000};
    std::chrono::milliseconds bodyDeadline{120'000}; ///< from the end of the headers
    std::chrono::milliseconds writeDeadline{30'000}; ///< for writing one reply
};

/// One request as logged: `elapsedMs` is negative when no handler ran (the layer answered itself).
struct RequestLogEntry {
    std::string_view method;
    std::string_view path;
    int status = 0;
    double elapsedMs = -1;
};

/// How a request is treated once its headers are read.
struct RequestPolicy {
    std::size_t maxBodyBytes = 0;
    /// Its handler may take long (reading a document, asking another server): it runs on the
    /// handler pool. Quick handlers run on the I/O thread that read the request.
    bool runsLong = false;
    /// The body is a JSON object, sent as application/json.
    bool takesJson = false;
};

struct HttpApplication {
    /// The policy for a request to `path` (decoded) with `method`.
    std::function<RequestPolicy(std::string_view method, std::string_view path)> policy;
    /// Judges a request from its head (method, paths and headers; no body yet), before a
    /// "100 Continue" and before the body is read: a reply to send instead, or nothing. May be empty.
    std::function<std::optional<Response>(const Request &head, const RequestPolicy &policy)> screen;
    /// Answers a whole request; on an I/O thread or the handler pool, as the policy says.
    std::function<void(Request &, Response &)> handle;
    /// Called once per answered request; may be empty.
    std::function<void(const RequestLogEntry &)> log;
};

struct ListenerConfig {
    std::string host;
    int port = 0;            ///< 0 picks a free port
    std::string certFile;    ///< with keyFile: serve HTTPS
    std::string keyFile;
    ConnectionLimits limits;
    int ioThreads = 2;
    int handlerThreads = 32; ///< uploads and language-model calls take seconds: keep several
};

/// Thread safety: stop() may be called from any thread; the rest from the owning thread.
class HttpListener {
public:
    /// Throws std::runtime_error when the certificate or key cannot be used.
    HttpListener(ListenerConfig config, HttpApplication application);
    ~HttpListener();

    HttpListener(const HttpListener &) = delete;
    HttpListener &operator=(const HttpListener &) = delete;

    /// Takes the address; on failure returns false and a message naming the cause.
    bool bind(std::string &error);
    int port() const;
    /// Serves until stop(); returns false when serving could not start.
    bool run();
    void stop();
    bool isRunning() const;

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

/// Decodes %XX escapes (not '+'); malformed escapes stay as they are.
std::string decodePercentEscapes(std::string_view text);

} // namespace tavro::server
