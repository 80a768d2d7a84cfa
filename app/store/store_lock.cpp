#include "store_lock.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tavro {

Result<std::unique_ptr<StoreLock>> StoreLock::acquire(const QString &lockPath, const QString &storeName)
{
    int fd;
    do
        fd = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return Error{QStringLiteral("Cannot create the lock file %1: %2")
                         .arg(lockPath, QString::fromLocal8Bit(std::strerror(errno)))};
    // flock belongs to the open file description, so even a second open in this process is refused.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return Error{QStringLiteral("The store \"%1\" is in use by another process.").arg(storeName)};
        return Error{QStringLiteral("Cannot lock the store \"%1\": %2")
                         .arg(storeName, QString::fromLocal8Bit(std::strerror(error)))};
    }
    return std::unique_ptr<StoreLock>(new StoreLock(lockPath, fd));
}

StoreLock::~StoreLock()
{
    // Removed while still held, so the name never points at a lock another process just took.
    QFile::remove(m_path);
    ::close(m_fd);
}

} // namespace tavro
