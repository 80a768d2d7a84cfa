#include "store/store_lock.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavro {

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Whether fd is still the file that path names. The holder deletes its lock file when it closes
// the store; a process that opened the file just before that holds a lock on a nameless file
// once it gets it, while the next opener creates a new file under the name and locks that.
bool stillNamedBy(int fd, const QByteArray &path)
{
    struct stat held, named;
    if (::fstat(fd, &held) != 0 || ::stat(path.constData(), &named) != 0)
        return false;
    return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

} // namespace

Result<std::unique_ptr<StoreLock>> StoreLock::acquire(const QString &lockPath, const QString &storeName)
{
    const QByteArray path = QFile::encodeName(lockPath);
    // Each round that loses the file to a closing holder starts over with the file now under the
    // name; a handful of rounds is more than any real sequence of closes and opens takes.
    for (int attempt = 0; attempt < 64; ++attempt) {
        int fd;
        do
            fd = ::open(path.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        while (fd < 0 && errno == EINTR);
        if (fd < 0)
            return Error{QStringLiteral("Cannot create the lock file %1: %2").arg(lockPath, systemError(errno))};
        // flock belongs to the open file description, so even a second open in this process is refused.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK)
                return Error{QStringLiteral("The store \"%1\" is in use by another process.").arg(storeName)};
            return Error{QStringLiteral("Cannot lock the store \"%1\": %2").arg(storeName, systemError(error))};
        }
        if (stillNamedBy(fd, path))
            return std::unique_ptr<StoreLock>(new StoreLock(lockPath, fd));
        ::close(fd);
    }
    return Error{QStringLiteral("Cannot lock the store \"%1\": its lock file keeps being replaced.").arg(storeName)};
}

StoreLock::~StoreLock()
{
    // Removed while still held: an opener that got the file before the removal finds, once it
    // holds the lock, that the name no longer leads to it, and tries again.
    QFile::remove(m_path);
    ::close(m_fd);
}

} // namespace tavro
