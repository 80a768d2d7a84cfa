/*
 * Serves canned HTTP/1.1 answers on localhost over a plain QTcpServer or a QSslServer. accept
 * adopts each connection as a child and hooks its reads. readFrom parses every complete request
 * the received bytes hold, records it, and asks the virtual respond for a TestResponse. answer
 * then writes that response at once or after its delay. Bytes of a request not yet complete stay
 * on the socket as a dynamic property between readyRead signals, and two counters track
 * connections taken and still open.
 */
#include "tests/support/test_http_server.h"

#include <QSslServer>
#include <QTcpSocket>
#include <QTimer>

namespace tavro::test {

namespace {
// Name of the dynamic property under which each socket keeps the unparsed rest of its input
// between reads.
constexpr char bufferProperty[] = "tavroTestBuffer";
}

QByteArray RecordedRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        // Names compare case-insensitively, and the first match wins when a header repeats.
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool RecordedRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

TestHttpServer::TestHttpServer(QObject *parent) : QObject(parent) {}

TestHttpServer::~TestHttpServer()
{
    // Sockets go first, while the counters they update still exist.
    for (QTcpSocket *socket : findChildren<QTcpSocket *>(Qt::FindDirectChildrenOnly)) {
        // Cutting the connections made with this as context means deleting the socket runs none of
        // the lambdas that touch the server's counters.
        socket->disconnect(this);
        delete socket;
    }
}

bool TestHttpServer::start()
{
    m_server = std::make_unique<QTcpServer>();
    return listen();
}

bool TestHttpServer::startTls(const QSslConfiguration &configuration)
{
    auto server = std::make_unique<QSslServer>();
    server->setSslConfiguration(configuration);
    m_server = std::move(server);
    return listen();
}

bool TestHttpServer::listen()
{
    // A TLS server queues a connection only once its handshake is done, after newConnection.
    connect(m_server.get(), &QTcpServer::newConnection, this, &TestHttpServer::accept);
    // Both signals lead to accept; it drains nextPendingConnection in a loop, so a second call for
    // the same connection simply finds nothing left.
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, &TestHttpServer::accept);
    return m_server->listen(QHostAddress::LocalHost);
}

QUrl TestHttpServer::url() const
{
    const bool tls = qobject_cast<QSslServer *>(m_server.get()) != nullptr;
    return QUrl(QStringLiteral("%1://127.0.0.1:%2").arg(tls ? "https" : "http").arg(m_server->serverPort()));
}

QUrl TestHttpServer::refusingUrl()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    // Closing the probe frees the port the system just assigned, so a connection to it finds no
    // listener and is refused.
    probe.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
}

void TestHttpServer::accept()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        ++m_connections;
        ++m_open;
        socket->setParent(this);
        // The lambda captures the raw socket; it lives as long as the connection, because the
        // socket is deleted only after its disconnected signal.
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            --m_open;
            socket->deleteLater();
        });
        // Bytes may already be buffered when the connection is taken; they are parsed now instead
        // of waiting for another readyRead.
        if (socket->bytesAvailable() > 0)
            readFrom(socket);
    }
}

void TestHttpServer::readFrom(QTcpSocket *socket)
{
    // The leftover from earlier reads comes first, so a request split across several reads is put
    // back together.
    QByteArray buffer = socket->property(bufferProperty).toByteArray() + socket->readAll();
    for (;;) {
        // Headers end at the first blank line; until it arrives nothing is parsed and the bytes
        // wait in the property.
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            break;
        // Splitting on '\n' leaves a '\r' at the end of each line, which the trimmed() calls below
        // remove.
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        RecordedRequest request;
        // "GET /a%20b HTTP/1.1" gives method "GET" and path "/a%20b", still encoded.
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.path = requestLine.value(1);
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = lines[i].left(colon).trimmed();
            const QByteArray value = lines[i].mid(colon + 1).trimmed();
            request.headers.append({name, value});
            // With no Content-Length the body is empty; if the header repeats, the last value
            // wins.
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                length = value.toLongLong();
        }
        // With headerEnd 40 and length 10, the request needs 54 bytes; with fewer, the loop stops
        // and the whole request stays buffered for the next read.
        if (buffer.size() < headerEnd + 4 + length)
            break;
        request.body = buffer.mid(headerEnd + 4, length);
        buffer.remove(0, headerEnd + 4 + length);
        m_requests.append(request);

        const TestResponse response = respond(m_requests.last());
        // The timer uses the socket as its context, so a socket deleted before the delay ends gets
        // no answer; the response is captured by copy.
        if (response.delayMs > 0)
            QTimer::singleShot(response.delayMs, socket, [this, socket, response] { answer(socket, response); });
        else
            answer(socket, response);
    }
    // Saves whatever follows the last complete request, possibly nothing.
    socket->setProperty(bufferProperty, buffer);
}

TestResponse TestHttpServer::respond(const RecordedRequest &)
{
    return m_queue.isEmpty() ? m_default : m_queue.takeFirst();
}

void TestHttpServer::answer(QTcpSocket *socket, const TestResponse &response)
{
    // abort resets the connection at once, so the client sees it drop with no status line.
    if (response.drop) {
        socket->abort();
        return;
    }
    // The reason phrase is always "Status"; only the number varies.
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\n";
    for (const auto &[name, value] : response.headers)
        out += name + ": " + value + "\r\n";
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    if (!response.keepAlive)
        out += "Connection: close\r\n";
    out += "\r\n" + response.body;
    socket->write(out);
    // disconnectFromHost closes only after the bytes just written have been sent.
    if (!response.keepAlive)
        socket->disconnectFromHost();
}

// Every other field keeps its TestResponse default: JSON content type, no delay, no drop,
// connection closed after answering.
TestResponse jsonResponse(int status, const QByteArray &body)
{
    TestResponse response;
    response.status = status;
    response.body = body;
    return response;
}

} // namespace tavro::test
