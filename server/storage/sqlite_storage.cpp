#include "storage/sqlite_storage.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

namespace tavro::server {

namespace {

/// A prepared statement that finalises itself.
class Statement {
public:
    Statement(sqlite3 *db, const char *sql) : m_db(db)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            throw StorageError(std::string("Could not prepare a statement: ") + sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    Statement &bind(int index, const std::string &text)
    {
        check(sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()),
                                SQLITE_TRANSIENT));
        return *this;
    }
    Statement &bind(int index, long long value)
    {
        check(sqlite3_bind_int64(m_stmt, index, value));
        return *this;
    }
    Statement &bind(int index, double value)
    {
        check(sqlite3_bind_double(m_stmt, index, value));
        return *this;
    }
    /// True while a row is available.
    bool step()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            throw StorageError(std::string("Database error: ") + sqlite3_errmsg(m_db));
        return false;
    }
    std::string text(int column) const
    {
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
        return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column)))
                 : std::string();
    }
    long long integer(int column) const { return sqlite3_column_int64(m_stmt, column); }
    double real(int column) const { return sqlite3_column_double(m_stmt, column); }

private:
    void check(int rc)
    {
        if (rc != SQLITE_OK)
            throw StorageError(std::string("Could not bind a value: ") + sqlite3_errmsg(m_db));
    }

    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

} // namespace

namespace {

/// How often the journal is copied into the database file while writes arrive.
constexpr std::chrono::milliseconds checkpointInterval{500};

/// What stops the database in `file` from being written, in words that tell where to look; after
/// a failure of a statement on `db`.
std::string unwritableReason(sqlite3 *db, const std::filesystem::path &file)
{
    const int code = sqlite3_extended_errcode(db);
    const int error = sqlite3_system_errno(db);
    if ((code & 0xff) == SQLITE_FULL || error == ENOSPC || error == EDQUOT)
        return "there is no space left on the disk for the database " + file.string();
    // Not a matter of rights or room: the file must be mended or moved aside, not its folder fixed.
    if ((code & 0xff) == SQLITE_NOTADB || (code & 0xff) == SQLITE_CORRUPT)
        return "the database " + file.string() + " is damaged (" + sqlite3_errmsg(db) + ")";
    if (sqlite3_db_readonly(db, "main") == 1)
        return "the database " + file.string() + " is read-only";
    // The file could be opened for writing, but its journal beside it could not be made.
    const bool folderRefuses = (code & 0xff) == SQLITE_CANTOPEN && ::access(file.parent_path().c_str(), W_OK) != 0;
    if (error == EACCES || error == EPERM || error == EROFS || (code & 0xff) == SQLITE_READONLY || folderRefuses)
        return "the data directory " + file.parent_path().string() + " is read-only";
    return "cannot write the database " + file.string() + ": " + sqlite3_errmsg(db);
}

sqlite3 *openConnection(const std::filesystem::path &file)
{
    sqlite3 *db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(file.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        const std::string message = db ? unwritableReason(db, file) : "out of memory";
        sqlite3_close(db);
        throw StorageError(message);
    }
    sqlite3_busy_timeout(db, 2000);
    return db;
}

} // namespace

SqliteStorage::SqliteStorage(const std::filesystem::path &file)
{
    m_db = openConnection(file);
    try {
        prepare();
        // SQLite opens a file it may not write read-only without a word, and creating tables that
        // exist writes nothing: only a real write shows now, not at the first saved word, that
        // the database cannot keep anything.
        if (sqlite3_db_readonly(m_db, "main") == 1)
            throw StorageError("");
        proveWritable();
    } catch (const StorageError &) {
        const std::string reason = unwritableReason(m_db, file);
        sqlite3_close(m_db);
        throw StorageError(reason);
    }
    try {
        m_checkpointDb = openConnection(file);
    } catch (const StorageError &) {
        sqlite3_close(m_db);
        throw;
    }
    m_checkpointer = std::thread([this] { checkpointLoop(); });
}

void SqliteStorage::proveWritable()
{
    Statement read(m_db, "PRAGMA user_version");
    const long long version = read.step() ? read.integer(0) : 0;
    exec("BEGIN IMMEDIATE");
    try {
        // Setting the version it already has rewrites the header page: a write that changes nothing.
        exec(("PRAGMA user_version = " + std::to_string(version)).c_str());
        exec("COMMIT");
    } catch (const StorageError &) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void SqliteStorage::prepare()
{
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=NORMAL");
    // Left to itself, the committing request runs the checkpoint (and its syncs) every thousand
    // pages; the checkpoint thread does it instead.
    exec("PRAGMA wal_autocheckpoint=0");
    exec("CREATE TABLE IF NOT EXISTS vocab ("
         " id TEXT PRIMARY KEY, word TEXT NOT NULL, context TEXT NOT NULL, meaning TEXT NOT NULL,"
         " book_language TEXT NOT NULL, native_language TEXT NOT NULL, source_title TEXT NOT NULL,"
         " created_at TEXT NOT NULL)");
    exec("CREATE TABLE IF NOT EXISTS progress ("
         " doc_id TEXT PRIMARY KEY, sentence_idx INTEGER NOT NULL, page_idx INTEGER NOT NULL,"
         " total_pages INTEGER NOT NULL, percentage REAL NOT NULL, updated_at TEXT NOT NULL"
         " DEFAULT CURRENT_TIMESTAMP)");
}

SqliteStorage::~SqliteStorage()
{
    {
        std::lock_guard lock(m_checkpointMutex);
        m_stopping = true;
    }
    m_checkpointWake.notify_one();
    m_checkpointer.join();
    sqlite3_close(m_checkpointDb);
    sqlite3_close(m_db); // the last connection to close checkpoints what is left
}

void SqliteStorage::markWritten()
{
    m_written.store(true, std::memory_order_relaxed);
}

void SqliteStorage::checkpointLoop()
{
    std::unique_lock lock(m_checkpointMutex);
    while (!m_stopping) {
        m_checkpointWake.wait_for(lock, checkpointInterval, [this] { return m_stopping; });
        if (m_stopping || !m_written.exchange(false))
            continue;
        lock.unlock();
        // Passive: copies what no reader still needs and never makes a writer wait.
        sqlite3_wal_checkpoint_v2(m_checkpointDb, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        lock.lock();
    }
}

void SqliteStorage::exec(const char *sql)
{
    // Schema and pragmas only: fixed texts without outside input, still run as statements.
    Statement statement(m_db, sql);
    while (statement.step()) {
    }
}

namespace {

constexpr const char *vocabColumns = "SELECT id, word, context, meaning, book_language, native_language,"
                                     " source_title, created_at FROM vocab";

VocabItem vocabRow(Statement &query)
{
    return {query.text(0), query.text(1), query.text(2), query.text(3), query.text(4),
            query.text(5), query.text(6), query.text(7)};
}

} // namespace

std::vector<VocabItem> SqliteStorage::vocabulary()
{
    std::lock_guard lock(m_mutex);
    Statement query(m_db, (std::string(vocabColumns) + " ORDER BY created_at DESC, rowid DESC").c_str());
    std::vector<VocabItem> items;
    while (query.step())
        items.push_back(vocabRow(query));
    return items;
}

std::optional<VocabItem> SqliteStorage::vocabItem(const std::string &id)
{
    std::lock_guard lock(m_mutex);
    Statement query(m_db, (std::string(vocabColumns) + " WHERE id = ?1").c_str());
    query.bind(1, id);
    if (!query.step())
        return std::nullopt;
    return vocabRow(query);
}

bool SqliteStorage::addVocab(const VocabItem &item)
{
    std::lock_guard lock(m_mutex);
    Statement insert(m_db, "INSERT INTO vocab (id, word, context, meaning, book_language,"
                           " native_language, source_title, created_at)"
                           " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) ON CONFLICT(id) DO NOTHING");
    insert.bind(1, item.id).bind(2, item.word).bind(3, item.context).bind(4, item.meaning);
    insert.bind(5, item.bookLanguage).bind(6, item.nativeLanguage).bind(7, item.sourceTitle);
    insert.bind(8, item.createdAt);
    insert.step();
    markWritten();
    return sqlite3_changes(m_db) > 0;
}

bool SqliteStorage::removeVocab(const std::string &id)
{
    std::lock_guard lock(m_mutex);
    Statement remove(m_db, "DELETE FROM vocab WHERE id = ?1");
    remove.bind(1, id);
    remove.step();
    markWritten();
    return sqlite3_changes(m_db) > 0;
}

void SqliteStorage::saveProgress(const ProgressItem &item)
{
    std::lock_guard lock(m_mutex);
    Statement upsert(m_db, "INSERT INTO progress (doc_id, sentence_idx, page_idx, total_pages,"
                           " percentage) VALUES (?1, ?2, ?3, ?4, ?5)"
                           " ON CONFLICT(doc_id) DO UPDATE SET sentence_idx = excluded.sentence_idx,"
                           " page_idx = excluded.page_idx, total_pages = excluded.total_pages,"
                           " percentage = excluded.percentage, updated_at = CURRENT_TIMESTAMP");
    upsert.bind(1, item.docId).bind(2, item.sentenceIdx).bind(3, item.pageIdx);
    upsert.bind(4, item.totalPages).bind(5, item.percentage);
    upsert.step();
    markWritten();
}

std::optional<ProgressItem> SqliteStorage::progress(const std::string &docId)
{
    std::lock_guard lock(m_mutex);
    Statement query(m_db, "SELECT sentence_idx, page_idx, total_pages, percentage FROM progress"
                          " WHERE doc_id = ?1");
    query.bind(1, docId);
    if (!query.step())
        return std::nullopt;
    return ProgressItem{docId, query.integer(0), query.integer(1), query.integer(2), query.real(3)};
}

} // namespace tavro::server
