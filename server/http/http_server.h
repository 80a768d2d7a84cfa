#pragma once
// The HTTP(S) front of tavro-server: access rules, routing, request logging.

#include "documents/document_upload.h"
#include "http/access_rules.h"
#include "http/http_listener.h"
#include "http/router.h"
#include "language/language_model_translator.h"
#include "language/translator.h"
#include "storage/storage.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavro::server {

struct ServerConfig {
    std::string host = "127.0.0.1";
    int port = 8787; ///< 0 picks a free port (see TavroServer::port())
    std::filesystem::path dataDir;
    std::string token; ///< when set, requests need "Authorization: Bearer <token>"
    /// Names besides the bound address (and, on loopback, 127.0.0.1, ::1, localhost) that requests
    /// may address the server by; see AccessRules.
    std::vector<std::string> allowedHosts;
    std::string certFile;
    std::string keyFile;
    std::filesystem::path dictDir = "/usr/share/dictd";
    UploadLimits limits;
    std::optional<LanguageModelConfig> llm; ///< asked first when set, with the dictionaries behind it
    bool logRequests = true;
    /// Receives each log line; standard error when empty.
    std::function<void(const std::string &line)> logSink;
    ConnectionLimits connectionLimits;
};

/// Name of the database file inside the data directory.
inline constexpr const char *databaseFileName = "tavro-server.sqlite3";

/// A configured server. Construction opens the storage (creating the data directory) and, with a
/// certificate, the TLS context; bind() takes the port; run() serves until stop().
class TavroServer {
public:
    /// Throws std::runtime_error when the data directory, database or certificate is unusable.
    explicit TavroServer(ServerConfig config);
    TavroServer(ServerConfig config, std::unique_ptr<Storage> storage, std::unique_ptr<Translator> translator);
    ~TavroServer();

    TavroServer(const TavroServer &) = delete;
    TavroServer &operator=(const TavroServer &) = delete;

    /// Takes the address; on failure returns false and a message naming the cause.
    bool bind(std::string &error);
    /// The bound port (useful after binding port 0).
    int port() const { return m_http->port(); }
    bool usesTls() const;
    /// Serves until stop(); returns false when serving failed.
    bool run();
    /// Stops serving; safe from another thread.
    void stop();
    /// Blocks until run() is serving (or a time-out of a few seconds passes).
    bool waitUntilRunning() const;

    Storage &storage() { return *m_storage; }

private:
    HttpApplication application();

    ServerConfig m_config;
    AccessRules m_access;
    std::unique_ptr<Storage> m_storage;
    std::unique_ptr<Translator> m_translator;
    Router m_router;
    std::unique_ptr<HttpListener> m_http;
};

} // namespace tavro::server
