#pragma once
// What the backend keeps per deployment: the vocabulary list and reading positions. The routes see
// only this interface, so a multi-user store (PostgreSQL) can replace the SQLite one.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavro::server {

/// One saved word; all members are texts, as the desktop program reads them.
struct VocabItem {
    std::string id;
    std::string word;
    std::string context;
    std::string meaning;
    std::string bookLanguage;
    std::string nativeLanguage;
    std::string sourceTitle;
    std::string createdAt;
};

/// The last reported reading position of one document.
struct ProgressItem {
    std::string docId;
    long long sentenceIdx = 0;
    long long pageIdx = 0;
    long long totalPages = 0;
    double percentage = 0.0;
};

/// Thrown when the store cannot do what was asked (disk full, corrupt file...).
class StorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Vocabulary and progress storage. Implementations are safe to call from several threads.
class Storage {
public:
    virtual ~Storage() = default;

    /// Every item, newest `createdAt` first.
    virtual std::vector<VocabItem> vocabulary() = 0;
    /// Stores `item` unless an item already has its id; true when it was stored.
    virtual bool addVocab(const VocabItem &item) = 0;
    virtual std::optional<VocabItem> vocabItem(const std::string &id) = 0;
    /// False when no item has that id.
    virtual bool removeVocab(const std::string &id) = 0;

    /// Inserts or replaces the record of `item.docId`.
    virtual void saveProgress(const ProgressItem &item) = 0;
    virtual std::optional<ProgressItem> progress(const std::string &docId) = 0;
};

} // namespace tavro::server
