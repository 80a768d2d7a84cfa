#pragma once

#include "storage.h"

#include <filesystem>
#include <memory>
#include <mutex>

struct sqlite3;

namespace tavro::server {

/// Storage in one SQLite file (WAL journal), reached through prepared statements only. One
/// connection serialised by a mutex: requests are short and the file is local.
class SqliteStorage final : public Storage {
public:
    /// Opens or creates the database file; throws StorageError when it cannot.
    explicit SqliteStorage(const std::filesystem::path &file);
    ~SqliteStorage() override;

    SqliteStorage(const SqliteStorage &) = delete;
    SqliteStorage &operator=(const SqliteStorage &) = delete;

    std::vector<VocabItem> vocabulary() override;
    void addVocab(const VocabItem &item) override;
    bool removeVocab(const std::string &id) override;
    void saveProgress(const ProgressItem &item) override;
    std::optional<ProgressItem> progress(const std::string &docId) override;

private:
    void exec(const char *sql);

    sqlite3 *m_db = nullptr;
    std::mutex m_mutex;
};

} // namespace tavro::server
