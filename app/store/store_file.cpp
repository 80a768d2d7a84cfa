#include "store/store_file.h"
#include "store/store_codec.h"
#include "store/store_format.h"
#include "store/little_endian.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcStore, "tavro.store")

namespace tavro {

namespace {

// The buffer through which the file is read and checked at open: large enough that a read costs
// little per byte, small enough to stay in the processor's caches while it is checked.
constexpr qint64 kCheckWindow = 1 << 20;

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

int openFile(const QString &path, int flags)
{
    int fd;
    do
        fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC, 0644);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Writes everything or fails with errno set (a short write is retried for the remainder).
bool writeAll(int fd, const char *data, qsizetype size, qint64 offset)
{
    while (size > 0) {
        const ssize_t n = offset < 0 ? ::write(fd, data, size_t(size)) : ::pwrite(fd, data, size_t(size), offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
        if (offset >= 0)
            offset += n;
    }
    return true;
}

bool readAll(int fd, QByteArray &out, qsizetype size)
{
    out = QByteArray(size, Qt::Uninitialized);
    qsizetype done = 0;
    while (done < out.size()) {
        const ssize_t n = ::pread(fd, out.data() + done, size_t(out.size() - done), done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        done += n;
    }
    out.truncate(done);
    return true;
}

// Fills data with size bytes of the file from offset on; a file that ends before them is an error
// (EIO), as is any failed read.
bool readAt(int fd, char *data, qsizetype size, qint64 offset)
{
    while (size > 0) {
        const ssize_t n = ::pread(fd, data, size_t(size), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        data += n;
        size -= n;
        offset += n;
    }
    return true;
}

// Makes a rename durable: the directory entry itself must reach the disk.
void syncDirectory(const QString &path)
{
    const int fd = openFile(QFileInfo(path).absolutePath(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

Error cannotRead(const QString &path)
{
    return Error{QStringLiteral("Cannot read the store file %1: %2").arg(path, systemError(errno))};
}

// Frames are checked in a window that readAt() fills, while the records keep views into the
// opened bytes: the window's address is swapped for the opened bytes' at the same offset.
struct CheckWindow {
    QByteArrayView opened;
    const char *data; // the window's bytes, which start at offset `start` of the opened bytes
    qint64 start = 0;

    QByteArrayView inOpened(QByteArrayView piece) const
    {
        return QByteArrayView(opened.data() + start + (piece.data() - data), piece.size());
    }
};

// Scans the file through a window that readAt() refills from where the last whole frame ended;
// nothing when a read fails (errno says why).
std::optional<codec::ScanEnd> scanThroughBuffer(int fd, CheckWindow &window,
                                                const std::function<void(codec::Frame &&)> &onFrame)
{
    const qint64 size = window.opened.size();
    QByteArray buffer(qsizetype(std::min<qint64>(kCheckWindow, size)), Qt::Uninitialized);
    for (;;) {
        const qsizetype want = qsizetype(std::min<qint64>(buffer.size(), size - window.start));
        if (!readAt(fd, buffer.data(), want, window.start))
            return std::nullopt;
        window.data = buffer.constData();
        const codec::ScanEnd end = codec::scanWindow(QByteArrayView(window.data, want), window.start, size, onFrame, false);
        if (end.kind != codec::ScanEnd::Incomplete)
            return end;
        // A frame larger than the window: the window grows until it holds the frame whole.
        if (end.offset == window.start)
            buffer.resize(buffer.size() * 2);
        window.start = end.offset;
    }
}

} // namespace

Result<std::unique_ptr<StoreFile>> StoreFile::open(const QString &directory, const QString &name)
{
    std::unique_ptr<StoreFile> file(new StoreFile(directory, name));
    auto lock = StoreLock::acquire(file->m_lockPath, file->m_name);
    if (!lock)
        return lock.error();
    file->m_lock = std::move(lock.value());
    if (auto settled = file->settleCompaction(); !settled)
        return settled.error();
    if (auto loaded = file->load(); !loaded)
        return loaded.error();
    return file;
}

StoreFile::StoreFile(const QString &directory, const QString &name)
    : m_name(name.toLower())
{
    const QString base = QDir(directory).filePath(m_name);
    m_storePath = base + QLatin1String(format::kStoreExtension);
    m_compactionPath = base + QLatin1String(format::kCompactionExtension);
    m_lockPath = base + QLatin1String(format::kLockExtension);
}

// Settle what an interrupted compaction left behind. The compaction file is complete
// whenever the store file is missing, because the rename is the compaction's last step.
Result<void> StoreFile::settleCompaction()
{
    if (QFile::exists(m_storePath)) {
        QFile::remove(m_compactionPath);
        return {};
    }
    if (!QFile::exists(m_compactionPath))
        return {};
    if (::rename(QFile::encodeName(m_compactionPath).constData(), QFile::encodeName(m_storePath).constData()) != 0)
        return Error{QStringLiteral("Cannot restore the compacted file of store \"%1\": %2")
                         .arg(m_name, systemError(errno))};
    qCInfo(lcStore) << "restored the compacted file of store" << m_name;
    return {};
}

Result<void> StoreFile::load()
{
    // Without O_NONBLOCK a FIFO put in the store's place would hold the open until a writer came.
    m_fd = openFile(m_storePath, O_RDWR | O_CREAT | O_NONBLOCK);
    if (m_fd < 0)
        return cannotRead(m_storePath);
    // Checked on what was opened, so a symbolic link is judged by its target: anything but a
    // regular file (a device, a FIFO, a directory) is not a store and must be neither read nor cut.
    struct stat st;
    if (::fstat(m_fd, &st) != 0)
        return cannotRead(m_storePath);
    if (!S_ISREG(st.st_mode))
        return Error{QStringLiteral("The store file %1 is not a regular file.").arg(m_storePath)};
    if (!m_opened.load(m_fd))
        return cannotRead(m_storePath);
    const auto end = scanFile();
    if (!end)
        return end.error();
    m_end = end->offset;
    if (auto settled = settleTail(*end); !settled)
        return settled;
    m_undecoded = qsizetype(m_records.size());
    if (m_undecoded == 0)
        m_opened.release();
    return {};
}

Result<codec::ScanEnd> StoreFile::scanFile()
{
    const QByteArrayView bytes = m_opened.view();
    CheckWindow window{bytes, bytes.data()};
    const auto onFrame = [this, &window](codec::Frame &&frame) {
        if (frame.isDeletion()) {
            m_superseded += std::uint32_t(m_records.erase(frame.key));
            return;
        }
        const QByteArrayView encoded = window.inOpened(frame.encodedValue);
        keepRecord(std::move(frame), encoded);
    };
    if (!m_opened.isMapped())
        return codec::scanFrames(bytes, onFrame, false);
    // Reading the file through one reused buffer costs no page faults, where checking it in
    // the mapping would fault in every page of a file that may be hundreds of megabytes; the
    // mapping's pages are then faulted only for the records that are read.
    const auto end = scanThroughBuffer(m_fd, window, onFrame);
    if (!end)
        return cannotRead(m_storePath);
    return *end;
}

void StoreFile::keepRecord(codec::Frame &&frame, QByteArrayView encoded)
{
    Record record{Value(), encoded, std::move(frame.outline), frame.offset, frame.length};
    // Keys often arrive in ascending order (identifiers that grow over time): appending
    // at the end then costs one comparison instead of a search.
    if (m_records.empty() || std::prev(m_records.end())->first < frame.key) {
        m_records.emplace_hint(m_records.end(), std::move(frame.key), std::move(record));
        return;
    }
    auto [it, inserted] = m_records.try_emplace(std::move(frame.key));
    m_superseded += inserted ? 0 : 1;
    it->second = std::move(record);
}

Result<void> StoreFile::settleTail(const codec::ScanEnd &end)
{
    if (end.kind == codec::ScanEnd::Undecodable)
        return Error{QStringLiteral("The store \"%1\" cannot be read: the frame at offset %2 is undecodable (%3).")
                         .arg(m_name)
                         .arg(end.offset)
                         .arg(end.reason)};
    if (end.kind != codec::ScanEnd::Damaged)
        return {};
    if (!isTornTail(end))
        return setAside(end);
    if (::ftruncate(m_fd, end.offset) != 0)
        return Error{QStringLiteral("Cannot cut the torn end of store \"%1\": %2").arg(m_name, systemError(errno))};
    qCInfo(lcStore).noquote() << QStringLiteral("cut the torn end of store \"%1\": %2 bytes at offset %3 (%4)")
                                     .arg(m_name)
                                     .arg(m_opened.view().size() - end.offset)
                                     .arg(end.offset)
                                     .arg(end.reason);
    return {};
}

// An append cut short by a crash leaves a last frame that the file ends inside of, and nothing
// intact after it: cutting it loses only what never finished being written. Damage that leaves the frame
// inside the file, or with an intact frame behind it, may hide the user's data.
bool StoreFile::isTornTail(const codec::ScanEnd &end) const
{
    const QByteArrayView bytes = m_opened.view();
    const qint64 left = bytes.size() - end.offset;
    if (left <= qint64(format::kLengthSize))
        return true;
    // What an append wrote before it stopped begins like a frame: a length, then a key kind.
    const char *frame = bytes.data() + end.offset;
    const auto kind = static_cast<std::uint8_t>(frame[format::kLengthSize]);
    const bool beginsLikeAFrame = kind == format::kIntegerKey || kind == format::kTextKey;
    return beginsLikeAFrame && qint64(le::readU32(frame)) > left && codec::nextIntactFrame(bytes, end.offset + 1) < 0;
}

// The damaged file is kept whole under a second name (a hard link: instant whatever its size, and
// a symbolic link's target is left as it is), then the frames before the damage are written to a
// new store file exactly as a compaction writes one.
Result<void> StoreFile::setAside(const codec::ScanEnd &end)
{
    const QString base = m_storePath + QLatin1String(format::kDamagedInfix)
                         + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString copy = base;
    int rc;
    for (int n = 2; (rc = ::link(QFile::encodeName(m_storePath).constData(), QFile::encodeName(copy).constData())) != 0
                    && errno == EEXIST;
         ++n)
        copy = base + u'-' + QString::number(n);
    if (rc != 0)
        return Error{QStringLiteral("The store \"%1\" is damaged, and a copy of it cannot be kept: %2")
                         .arg(m_name, systemError(errno))};
    if (auto rewritten = compact(); !rewritten)
        return rewritten;
    m_damage = StoreDamage{m_name, int(m_records.size()), copy};
    qCWarning(lcStore).noquote() << QStringLiteral("store \"%1\" is damaged at offset %2 (%3): kept %4 records, "
                                                   "the damaged file is at %5")
                                        .arg(m_name)
                                        .arg(end.offset)
                                        .arg(end.reason)
                                        .arg(m_records.size())
                                        .arg(copy);
    return {};
}

bool StoreFile::OpenedBytes::load(int fd)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return false;
    m_size = qsizetype(st.st_size);
    if (m_size == 0)
        return true;
    // Mapped, not copied: the copy into fresh memory costs far more than the checks that follow
    // (every page of a new buffer is a fault, and a store of a few hundred books is a few hundred
    // megabytes). The lock keeps other processes of ours from shortening the file meanwhile.
    // The checks read the file through a buffer of their own, so only the pages of records that
    // are read are ever faulted in; a compaction renames a new file over this one, which leaves
    // the mapped file intact for the records still pointing into it.
    void *mapped = ::mmap(nullptr, size_t(m_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped != MAP_FAILED) {
        m_map = static_cast<const char *>(mapped);
        return true;
    }
    return readAll(fd, m_copy, m_size);
}

void StoreFile::OpenedBytes::release()
{
    if (m_map)
        ::munmap(const_cast<char *>(m_map), size_t(m_size));
    m_map = nullptr;
    m_size = 0;
    m_copy = QByteArray();
}

StoreFile::~StoreFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

const Value &StoreFile::value(const Record &record) const
{
    if (!record.encoded.isEmpty()) {
        // Checked at open, so decoding cannot fail here.
        auto decoded = codec::decodeValue(record.encoded);
        record.decoded = decoded ? std::move(decoded.value()) : Value();
        record.encoded = {};
        if (--m_undecoded == 0)
            m_opened.release();
    }
    return record.decoded;
}

Result<void> StoreFile::write(const QList<Change> &changes)
{
    for (const auto &change : changes) {
        if (auto checked = codec::checkKey(change.first); !checked)
            return checked;
    }

    struct Undo {
        StoreKey key;
        std::optional<Record> previous;
    };
    std::vector<Undo> undo;
    undo.reserve(size_t(changes.size()));
    QByteArray frames;
    std::uint32_t superseded = 0;
    for (const auto &[key, value] : changes) {
        const auto it = m_records.find(key);
        if (!value && it == m_records.end())
            continue;
        const qint64 offset = m_end + frames.size();
        const std::uint32_t length = codec::appendFrame(frames, key, value ? &*value : nullptr);
        if (it == m_records.end()) {
            undo.push_back({key, std::nullopt});
            m_records.emplace(key, Record{*value, {}, {}, offset, length});
            continue;
        }
        undo.push_back({key, std::move(it->second)});
        ++superseded;
        if (value)
            it->second = Record{*value, {}, {}, offset, length};
        else
            m_records.erase(it);
    }
    if (frames.isEmpty())
        return {};

    if (auto appended = append(frames); !appended) {
        for (auto u = undo.rbegin(); u != undo.rend(); ++u) {
            if (u->previous)
                m_records.insert_or_assign(u->key, std::move(*u->previous));
            else
                m_records.erase(u->key);
        }
        return appended;
    }
    m_superseded += superseded;
    for (const Undo &u : undo) {
        if (u.previous && !u.previous->encoded.isEmpty())
            --m_undecoded;
    }
    if (m_undecoded == 0)
        m_opened.release();
    m_compactionFailure.reset();
    if (wantsCompaction()) {
        // The changes are in the file whatever happens to the compaction, which removes its own
        // file when it fails; the store goes on working uncompacted and tries again later.
        if (auto compacted = compact(); !compacted) {
            qCWarning(lcStore).noquote() << compacted.error().message;
            m_compactionFailure = compacted.error();
        }
    }
    return {};
}

Result<void> StoreFile::append(const QByteArray &frames)
{
    if (m_fd < 0)
        return Error{QStringLiteral("The file of store \"%1\" is not open.").arg(m_name)};
    if (writeAll(m_fd, frames.constData(), frames.size(), m_end)) {
        m_end += frames.size();
        return {};
    }
    const int error = errno;
    // Drop whatever part of the frames did reach the file; the next append starts at the old end.
    if (::ftruncate(m_fd, m_end) != 0)
        qCWarning(lcStore) << "cannot cut a failed append from store" << m_name << systemError(errno);
    return Error{QStringLiteral("Cannot write to store \"%1\": %2").arg(m_name, systemError(error))};
}

bool StoreFile::wantsCompaction() const
{
    if (m_superseded <= format::kCompactMinSuperseded)
        return false;
    return m_records.empty() || double(m_superseded) / double(m_records.size()) > format::kCompactMinRatio;
}

Result<void> StoreFile::compact()
{
    if (m_fd < 0)
        return Error{QStringLiteral("The file of store \"%1\" is not open.").arg(m_name)};
    std::vector<Record *> live;
    live.reserve(m_records.size());
    for (auto &entry : m_records)
        live.push_back(&entry.second);
    std::sort(live.begin(), live.end(), [](const Record *a, const Record *b) { return a->offset < b->offset; });

    const int target = openFile(m_compactionPath, O_WRONLY | O_CREAT | O_TRUNC);
    if (target < 0)
        return Error{QStringLiteral("Cannot create the compaction file of store \"%1\": %2").arg(m_name, systemError(errno))};
    auto copied = copyLiveFrames(target, live);
    // The new file must be on disk before it replaces the old one, or a power cut could leave
    // an empty store behind the rename.
    if (copied && ::fsync(target) != 0)
        copied = Error{QStringLiteral("Cannot flush the compaction file of store \"%1\": %2").arg(m_name, systemError(errno))};
    ::close(target);
    if (!copied) {
        QFile::remove(m_compactionPath);
        return copied;
    }
    if (::rename(QFile::encodeName(m_compactionPath).constData(), QFile::encodeName(m_storePath).constData()) != 0) {
        const int error = errno;
        QFile::remove(m_compactionPath);
        return Error{QStringLiteral("Cannot replace the file of store \"%1\": %2").arg(m_name, systemError(error))};
    }
    syncDirectory(m_storePath);

    qint64 offset = 0;
    for (Record *record : live) {
        record->offset = offset;
        offset += record->length;
    }
    m_end = offset;
    m_superseded = 0;
    ::close(m_fd);
    m_fd = openFile(m_storePath, O_RDWR);
    if (m_fd < 0)
        return Error{QStringLiteral("Cannot reopen the file of store \"%1\": %2").arg(m_name, systemError(errno))};
    return {};
}

Result<void> StoreFile::copyLiveFrames(int target, const std::vector<Record *> &live)
{
    // Frames are copied byte for byte through two chunk buffers: a window read from the store
    // file and an output buffer written whenever it is full.
    constexpr qsizetype chunk = qsizetype(format::kCopyChunk);
    std::vector<char> in(chunk), out(chunk);
    qint64 windowStart = 0;
    qsizetype windowSize = 0;
    qsizetype outSize = 0;
    const auto writeError = [&] {
        return Error{QStringLiteral("Cannot write the compaction file of store \"%1\": %2").arg(m_name, systemError(errno))};
    };
    for (const Record *record : live) {
        qint64 pos = record->offset;
        qint64 remaining = record->length;
        while (remaining > 0) {
            if (pos < windowStart || pos >= windowStart + windowSize) {
                ssize_t n;
                do
                    n = ::pread(m_fd, in.data(), size_t(chunk), pos);
                while (n < 0 && errno == EINTR);
                if (n < 0)
                    return Error{QStringLiteral("Cannot read store \"%1\": %2").arg(m_name, systemError(errno))};
                if (n == 0)
                    return Error{QStringLiteral("Cannot compact store \"%1\": unexpected end of file at offset %2.")
                                     .arg(m_name)
                                     .arg(pos)};
                windowStart = pos;
                windowSize = n;
            }
            qsizetype take = qsizetype(std::min<qint64>(remaining, windowStart + windowSize - pos));
            take = std::min(take, chunk - outSize);
            std::memcpy(out.data() + outSize, in.data() + (pos - windowStart), size_t(take));
            outSize += take;
            pos += take;
            remaining -= take;
            if (outSize == chunk) {
                if (!writeAll(target, out.data(), outSize, -1))
                    return writeError();
                outSize = 0;
            }
        }
    }
    if (outSize > 0 && !writeAll(target, out.data(), outSize, -1))
        return writeError();
    return {};
}

} // namespace tavro
