#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

/// A loopback HTTP server that answers every request with one scripted status and body, and
/// keeps the last request body for inspection.
class ScriptedHttpServer : public QTcpServer {
public:
    int status = 200;
    QByteArray body = "{}";
    QByteArray lastRequestBody;
    QByteArray lastRequestLine;

    bool start() { return listen(QHostAddress::LocalHost, 0); }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }

protected:
    void incomingConnection(qintptr handle) override
    {
        auto *socket = new QTcpSocket(this);
        socket->setSocketDescriptor(handle);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

private:
    void read(QTcpSocket *socket)
    {
        QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
        socket->setProperty("buffer", buffer);
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        qsizetype length = 0;
        for (const QByteArray &line : buffer.left(headerEnd).split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        if (buffer.size() < headerEnd + 4 + length)
            return;
        lastRequestLine = buffer.left(buffer.indexOf("\r\n"));
        lastRequestBody = buffer.mid(headerEnd + 4, length);
        const QByteArray reply = "HTTP/1.1 " + QByteArray::number(status) + " Scripted\r\n"
                                 "Content-Type: application/json\r\nConnection: close\r\n"
                                 "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        socket->write(reply);
        socket->disconnectFromHost();
    }
};
