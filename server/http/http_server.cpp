/*
 * Builds a server from its configuration and hands the listener callbacks that reach the access
 * rules, router and request log. The convenience constructor opens the storage and picks the
 * translator, then delegates to the constructor that takes them ready-made. Members are
 * initialised in declaration order, so the router can take references to the storage and
 * translator made just before it. The listener is made last, after the cert/key check. bind(),
 * run() and stop() only forward to the listener.
 */
#include "http/http_server.h"

#include "http/api_routes.h"
#include "http/http_client.h"
#include "http/json_request.h"
#include "http/request_log.h"
#include "language/dictionary_translator.h"
#include "storage/sqlite_storage.h"

#include <chrono>
#include <iostream>
#include <thread>

namespace tavro::server {

namespace {

std::unique_ptr<Storage> openStorage(const std::filesystem::path &dataDir)
{
    std::error_code error;
    // The error_code overload reports failure instead of throwing, and a directory that already
    // exists is not an error.
    std::filesystem::create_directories(dataDir, error);
    if (error)
        throw std::runtime_error("cannot create the data directory " + dataDir.string() + ": " + error.message());
    try {
        return std::make_unique<SqliteStorage>(dataDir / databaseFileName);
    } catch (const StorageError &e) {
        // Storage errors become std::runtime_error, so a caller of the constructor catches one
        // exception type for every unusable data directory or database.
        throw std::runtime_error(e.what());
    }
}

} // namespace

namespace {

std::unique_ptr<Translator> makeTranslator(const ServerConfig &config)
{
    auto offline = std::make_unique<DictionaryTranslator>(config.dictDir);
    if (!config.llm)
        return offline;
    // The offline dictionary translator is moved in behind the language-model translator, matching
    // the configuration's rule that the model is asked first with the dictionaries behind it.
    return std::make_unique<LanguageModelTranslator>(*config.llm, postJson, std::move(offline));
}

} // namespace

TavroServer::TavroServer(ServerConfig config)
    : TavroServer(config, openStorage(config.dataDir), makeTranslator(config))
{
}

TavroServer::TavroServer(ServerConfig config, std::unique_ptr<Storage> storage,
                         std::unique_ptr<Translator> translator)
    : m_config(std::move(config)), m_access({m_config.host, m_config.allowedHosts, m_config.token}),
      m_storage(std::move(storage)), m_translator(std::move(translator)),
      m_router(apiRoutes(*m_storage, *m_translator, m_config.limits, m_config.llm.has_value()))
{
    // Exactly one of the two files given is refused; neither given serves plain HTTP.
    if (m_config.certFile.empty() != m_config.keyFile.empty())
        throw std::runtime_error("--cert and --key must be given together");
    ListenerConfig listener;
    listener.host = m_config.host;
    listener.port = m_config.port;
    listener.certFile = m_config.certFile;
    listener.keyFile = m_config.keyFile;
    listener.limits = m_config.connectionLimits;
    // The callbacks capture `this`, so they stay valid only while this server lives; the
    // destructor stops the listener first.
    m_http = std::make_unique<HttpListener>(std::move(listener), application());
}

TavroServer::~TavroServer()
{
    stop();
}

bool TavroServer::usesTls() const
{
    return !m_config.certFile.empty();
}

HttpApplication TavroServer::application()
{
    HttpApplication application;
    application.policy = [this](std::string_view method, std::string_view path) {
        return m_router.policy(method, path);
    };
    application.screen = [this](const Request &head, const RequestPolicy &policy) {
        return m_access.check(head, policy);
    };
    application.handle = [this](Request &req, Response &res) { m_router.handle(req, res); };
    if (m_config.logRequests) {
        // The sink is captured by copy, so each log line goes through this copy.
        application.log = [sink = m_config.logSink](const RequestLogEntry &entry) {
            const std::string line = requestLogLine(entry);
            if (sink)
                sink(line);
            else
                std::cerr << line << std::flush;
        };
    }
    return application;
}

bool TavroServer::bind(std::string &error)
{
    return m_http->bind(error);
}

bool TavroServer::run()
{
    return m_http->run();
}

void TavroServer::stop()
{
    if (m_http)
        m_http->stop();
}

bool TavroServer::waitUntilRunning() const
{
    // At most 500 waits of 10 ms, about five seconds, before giving up and reporting the state as
    // it is.
    for (int i = 0; i < 500 && !m_http->isRunning(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return m_http->isRunning();
}

} // namespace tavro::server
