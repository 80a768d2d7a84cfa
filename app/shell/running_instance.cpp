// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavro developers
#include "shell/running_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

Q_LOGGING_CATEGORY(lcInstance, "tavro.instance")

namespace tavro {

namespace {

// Far more than any list of paths a desktop hands over; a longer message is not read.
constexpr qint64 maxMessageBytes = 1 << 20;
constexpr auto replyWait = 5s;

/// Whether the process at the other end of the socket runs as this user. The runtime directory is
/// the user's own already; this also holds where it is not (the /tmp fallback).
bool peerIsThisUser(const QLocalSocket &socket)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    const int descriptor = int(socket.socketDescriptor());
    return descriptor >= 0 && ::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0
        && credentials.uid == ::getuid();
}

QStringList filesOf(const QByteArray &line)
{
    QStringList files;
    for (const QJsonValue &file : QJsonDocument::fromJson(line).object().value(u"files"_s).toArray())
        if (file.isString())
            files.append(file.toString());
    return files;
}

/// One attempt: connects, sends and waits for the confirmation.
bool tryHandOver(const QString &path, const QByteArray &message)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(1000))
        return false;
    socket.write(message);
    if (!socket.waitForBytesWritten(1000))
        return false;
    const QDeadlineTimer deadline(replyWait);
    while (!socket.canReadLine()) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(int(deadline.remainingTime())))
            return false;
    }
    return socket.readLine().trimmed() == "ok";
}

} // namespace

RunningInstance::RunningInstance(QString dataDirectory, QObject *parent)
    : QObject(parent), m_dataDirectory(std::move(dataDirectory)), m_server(new QLocalServer(this))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection())
            receive(socket);
    });
}

RunningInstance::~RunningInstance() = default;

QString RunningInstance::socketPath(const QString &dataDirectory)
{
    // Hashed: a socket's path has room for about a hundred bytes, a data directory may not fit.
    const QByteArray directory = QDir(dataDirectory).absolutePath().toUtf8();
    const QString id = QString::fromLatin1(QCryptographicHash::hash(directory, QCryptographicHash::Sha256).toHex().left(24));
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return QDir(runtime).filePath(u"tavro-%1.socket"_s.arg(id));
}

bool RunningInstance::listen()
{
    const QString path = socketPath(m_dataDirectory);
    if (m_server->listen(path))
        return true;
    if (m_server->serverError() == QAbstractSocket::AddressInUseError && QLocalServer::removeServer(path)
        && m_server->listen(path))
        return true;
    qCWarning(lcInstance) << "cannot listen for other instances at" << path << m_server->errorString();
    return false;
}

void RunningInstance::receive(QLocalSocket *socket)
{
    // Owned by the server: gone with it if the program ends while a message is still coming.
    socket->setParent(m_server);
    if (!peerIsThisUser(*socket)) {
        qCWarning(lcInstance) << "refused a connection from another user";
        socket->abort();
        socket->deleteLater();
        return;
    }
    // A sender that stops half-way is dropped rather than kept forever.
    QTimer::singleShot(replyWait, socket, [socket] { socket->abort(); });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() > maxMessageBytes)
                socket->abort();
            return;
        }
        const QStringList files = filesOf(socket->readLine(maxMessageBytes));
        socket->write("ok\n");
        socket->flush();
        socket->disconnectFromServer();
        Q_EMIT filesReceived(files);
    });
}

bool handOverToRunningInstance(const QString &dataDirectory, const QStringList &files,
                               std::chrono::milliseconds patience)
{
    const QString path = RunningInstance::socketPath(dataDirectory);
    const QByteArray message = QJsonDocument(QJsonObject{{u"files"_s, QJsonArray::fromStringList(files)}})
                                   .toJson(QJsonDocument::Compact) + '\n';
    const QDeadlineTimer deadline(patience);
    while (!tryHandOver(path, message)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(200);
    }
    return true;
}

} // namespace tavro
