#pragma once

// The engine under one open Store: its records in memory, its append-only file, its lock.

#include "core/result.h"
#include "store/store.h"
#include "store/store_codec.h"
#include "store/store_fields.h"
#include "store/store_lock.h"
#include "store/value.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tavro {

/// One open store file. All work is synchronous and runs on the calling thread: each change is
/// applied in memory and appended before its call returns, so changes reach the file in the order
/// they were issued and a compaction can never interleave with an append.
class StoreFile {
public:
    /// A live record. Records read at open keep their encoded bytes (checked, not yet decoded)
    /// until first read; decoding every record up front would make opening a large store several
    /// times slower than reading its file.
    struct Record {
        mutable Value decoded;           // valid once encoded is empty
        mutable QByteArrayView encoded;  // points into the file's bytes as mapped at open
        codec::MapOutline outline;       // of encoded, when it holds a map with long entries
        qint64 offset = 0;               // of the frame that holds the record
        std::uint32_t length = 0;
    };
    /// A put (with a value) or a delete (without).
    using Change = std::pair<StoreKey, std::optional<Value>>;

    /// Takes the lock, settles an interrupted compaction and reads the file. A torn last frame (an
    /// append cut short, with nothing intact after it) is cut quietly; any other damage keeps the
    /// frames before it, keeps the damaged file whole beside the store and is reported by damage().
    /// Refuses anything but a regular file. Touches nothing but the store's own files, so it may
    /// run on any thread.
    static Result<std::unique_ptr<StoreFile>> open(const QString &directory, const QString &name);
    ~StoreFile();
    StoreFile(const StoreFile &) = delete;
    StoreFile &operator=(const StoreFile &) = delete;

    const QString &name() const { return m_name; }
    const std::map<StoreKey, Record> &records() const { return m_records; }
    /// The record's value, decoded on first use.
    const Value &value(const Record &record) const;
    std::uint32_t supersededFrames() const { return m_superseded; }
    qint64 fileSize() const { return m_end; }
    const std::optional<StoreDamage> &damage() const { return m_damage; }
    /// Why the compaction after the last write failed; empty when it did not run or succeeded.
    const std::optional<Error> &compactionFailure() const { return m_compactionFailure; }

    /// Applies the changes in memory, then appends their frames with one write; on failure the
    /// records and the end of the file are put back. Deletes of absent keys write nothing. May
    /// compact afterwards; a failed compaction leaves the changes stored and the store usable, so
    /// the write succeeds and the failure is kept in compactionFailure().
    Result<void> write(const QList<Change> &changes);
    Result<void> compact();

private:
    StoreFile(const QString &directory, const QString &name);
    Result<void> settleCompaction();
    /// Reads the file into records, its values checked and left encoded; cuts a torn tail.
    Result<void> load();
    Result<codec::ScanEnd> scanFile();
    void keepRecord(codec::Frame &&frame, QByteArrayView encoded);
    /// Fails at an undecodable frame; cuts a torn tail; sets a damaged file aside.
    Result<void> settleTail(const codec::ScanEnd &end);
    bool isTornTail(const codec::ScanEnd &end) const;
    Result<void> setAside(const codec::ScanEnd &end);
    Result<void> append(const QByteArray &frames);
    Result<void> copyLiveFrames(int target, const std::vector<Record *> &live);
    bool wantsCompaction() const;

    std::unique_ptr<StoreLock> m_lock; // released last: after the store file is closed
    QString m_name;
    QString m_storePath;
    QString m_compactionPath;
    QString m_lockPath;
    int m_fd = -1;
    qint64 m_end = 0;
    std::uint32_t m_superseded = 0;
    std::optional<StoreDamage> m_damage;
    std::optional<Error> m_compactionFailure;
    std::map<StoreKey, Record> m_records;
    // The file as read at open, while records still point into it: mapped, or copied where the
    // file cannot be mapped. Released once the last of those records is decoded or replaced.
    class OpenedBytes {
    public:
        OpenedBytes() = default;
        ~OpenedBytes() { release(); }
        OpenedBytes(const OpenedBytes &) = delete;
        OpenedBytes &operator=(const OpenedBytes &) = delete;
        bool load(int fd);
        bool isMapped() const { return m_map != nullptr; }
        QByteArrayView view() const { return m_map ? QByteArrayView(m_map, m_size) : QByteArrayView(m_copy); }
        void release();

    private:
        const char *m_map = nullptr;
        qsizetype m_size = 0;
        QByteArray m_copy;
    };
    mutable OpenedBytes m_opened;
    mutable qsizetype m_undecoded = 0;
};

} // namespace tavro
