#pragma once

#include "core/result.h"

#include <QString>

#include <memory>

namespace tavro {

/// The exclusive, non-blocking lock that keeps a second process away from an open store. The
/// lock file is created (or emptied) when taken and deleted when released; a lock is only held
/// on the file that the lock path names at the moment it was taken, so a holder that deletes the
/// file on closing can never leave two processes holding one store.
class StoreLock {
public:
    /// Fails at once when another process holds the lock; its lock file is then left alone.
    static Result<std::unique_ptr<StoreLock>> acquire(const QString &lockPath, const QString &storeName);
    ~StoreLock();
    StoreLock(const StoreLock &) = delete;
    StoreLock &operator=(const StoreLock &) = delete;

private:
    StoreLock(QString path, int fd) : m_path(std::move(path)), m_fd(fd) {}
    QString m_path;
    int m_fd;
};

} // namespace tavro
