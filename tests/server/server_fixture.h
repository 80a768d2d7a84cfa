#pragma once
// A tavro-server running in the test process on a free 127.0.0.1 port, with its own data
// directory, and small helpers to talk JSON to it.

#include "http/http_server.h"

#include <QTemporaryDir>

#include <httplib.h>

#include <memory>
#include <string>
#include <thread>

namespace tavro::server::test {

/// A reply as the tests look at it: status, parsed body (null when the body is not JSON), raw body.
struct Reply {
    int status = 0;
    Json body;
    std::string raw;
    std::string header(const std::string &name) const;
    httplib::Headers headers;
};

class ServerFixture {
public:
    /// Starts a server with `config` (host, port, data directory and logging are set here).
    explicit ServerFixture(ServerConfig config = {});
    ~ServerFixture();

    int port() const { return m_server->port(); }
    TavroServer &server() { return *m_server; }
    /// The server's SQLite database, for tests that reach past the routes.
    std::string databasePath() const { return dataDirectory() + "/" + databaseFileName; }

    Reply send(const std::string &method, const std::string &path, const std::string &body = {},
               const httplib::Headers &headers = {}) const;
    Reply post(const std::string &path, const Json &body) const { return send("POST", path, body.dump()); }

private:
    std::string dataDirectory() const { return m_dataDir.path().toStdString() + "/data"; }

    QTemporaryDir m_dataDir;
    std::unique_ptr<TavroServer> m_server;
    std::thread m_thread;
};

} // namespace tavro::server::test
