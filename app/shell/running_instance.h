// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavro developers
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>

class QLocalServer;
class QLocalSocket;

namespace tavro {

/// One Tavro runs per user and data directory: the one that holds the stores listens on a local
/// socket named after that directory, in the user's private runtime directory, and a second
/// `tavro FILE` (the desktop's "Open with Tavro") hands its files over there and ends instead
/// of refusing to start.
///
/// The message is one line of JSON, {"files": [absolute paths]}, answered by "ok\n" once taken.
/// A connection from another user is closed unread, whatever the socket's permissions allow.
/// Lives on the main thread, as long as the program runs.
class RunningInstance : public QObject {
    Q_OBJECT
public:
    explicit RunningInstance(QString dataDirectory, QObject *parent = nullptr);
    ~RunningInstance() override;

    /// Starts listening. Only the holder of the stores' locks calls it: a socket file found
    /// there was left by a Tavro that ended without removing it, and is replaced.
    bool listen();

    /// The socket of the Tavro using `dataDirectory`.
    static QString socketPath(const QString &dataDirectory);

Q_SIGNALS:
    /// Another `tavro` handed these files over (possibly none: it only asked to be shown).
    void filesReceived(const QStringList &files);

private:
    void receive(QLocalSocket *socket);

    QString m_dataDirectory;
    QLocalServer *m_server;
};

/// Hands `files` to the Tavro running on `dataDirectory`. True once it confirmed them; false
/// when none answered within `patience` (it may still be starting: a desktop opening several
/// files at once starts one `tavro` for each, and the first is not yet listening). Blocks the
/// calling thread: the `tavro` handing over shows no window and ends as soon as this returns, so
/// there is nothing for its event loop to do meanwhile. Never call it on the thread of the
/// RunningInstance it is to reach.
bool handOverToRunningInstance(const QString &dataDirectory, const QStringList &files,
                               std::chrono::milliseconds patience);

} // namespace tavro
