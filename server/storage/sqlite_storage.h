#pragma once

#include "storage/storage.h"

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

struct sqlite3;

namespace tavro::server {

/// Storage in one SQLite file (WAL journal), reached through prepared statements only. One
/// connection serialised by a mutex: requests are short and the file is local. A background thread
/// with its own connection copies the journal into the file (a checkpoint, with its disk syncs),
/// so no request waits for one.
class SqliteStorage final : public Storage {
public:
    /// Opens or creates the database file and proves it can be written; throws StorageError, with
    /// a message that says what is wrong and where (read-only file or folder, full disk), when not.
    explicit SqliteStorage(const std::filesystem::path &file);
    ~SqliteStorage() override;

    SqliteStorage(const SqliteStorage &) = delete;
    SqliteStorage &operator=(const SqliteStorage &) = delete;

    std::vector<VocabItem> vocabulary() override;
    bool addVocab(const VocabItem &item) override;
    std::optional<VocabItem> vocabItem(const std::string &id) override;
    bool removeVocab(const std::string &id) override;
    void saveProgress(const ProgressItem &item) override;
    std::optional<ProgressItem> progress(const std::string &docId) override;

private:
    void prepare();
    void proveWritable();
    void exec(const char *sql);
    void markWritten();
    void checkpointLoop();

    sqlite3 *m_db = nullptr;
    std::mutex m_mutex;

    sqlite3 *m_checkpointDb = nullptr;
    std::mutex m_checkpointMutex;
    std::condition_variable m_checkpointWake;
    bool m_stopping = false;
    std::atomic<bool> m_written{false};
    std::thread m_checkpointer;
};

} // namespace tavro::server
