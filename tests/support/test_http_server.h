#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QUrl>

#include <memory>
#include <optional>
#include <utility>

class QTcpSocket;

namespace tavro::test {

using HeaderList = QList<std::pair<QByteArray, QByteArray>>;

/// What the server does with one request.
struct TestResponse {
    int status = 200;
    HeaderList headers{{"Content-Type", "application/json"}};
    QByteArray body = "{}";
    int delayMs = 0;        ///< wait this long before answering
    bool drop = false;      ///< close the connection instead of answering
    bool keepAlive = false; ///< leave the connection open after answering
};

/// One request as it arrived.
struct RecordedRequest {
    QByteArray method;
    QByteArray path; ///< as sent, percent-encoding included
    HeaderList headers;
    QByteArray body;

    /// The value of a header (name in any case); empty when absent.
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
};

/// A small HTTP/1.1 server on 127.0.0.1 for tests: answers each request with the next queued
/// response (or the default one) and records what it received.
class TestHttpServer : public QObject {
    Q_OBJECT
public:
    explicit TestHttpServer(QObject *parent = nullptr);
    ~TestHttpServer() override;

    /// Listens on a free port of 127.0.0.1.
    bool start();
    /// As start(), speaking HTTPS with the given certificate and key.
    bool startTls(const QSslConfiguration &configuration);
    QUrl url() const;

    /// The answer to every request that finds the queue empty.
    void setDefaultResponse(const TestResponse &response) { m_default = response; }
    /// Answers the next request with this response (in queue order).
    void enqueue(const TestResponse &response) { m_queue.append(response); }

    const QList<RecordedRequest> &requests() const { return m_requests; }
    int connectionCount() const { return m_connections; }
    int openConnections() const { return m_open; }

    /// The address of a port on 127.0.0.1 on which nothing listens.
    static QUrl refusingUrl();

protected:
    /// The answer to a request that has just been recorded: the next queued response, or the
    /// default one when the queue is empty.
    virtual TestResponse respond(const RecordedRequest &request);

private:
    bool listen();
    void accept();
    void readFrom(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const TestResponse &response);

    std::unique_ptr<QTcpServer> m_server;
    TestResponse m_default;
    QList<TestResponse> m_queue;
    QList<RecordedRequest> m_requests;
    int m_connections = 0;
    int m_open = 0;
};

/// A JSON reply with the given status and body.
TestResponse jsonResponse(int status, const QByteArray &body);

} // namespace tavro::test

Q_DECLARE_METATYPE(tavro::test::TestResponse)
