#pragma once

#include "models/vocab_entry.h"
#include "services/backend/backend_client.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

namespace tavro {

/// The user's saved words: the "vocab" store, with a copy kept by the backend. Holds no data:
/// the store is looked up on every call. No backend failure ever reaches the caller.
class VocabService {
public:
    /// The store refuses keys longer than this many UTF-8 bytes.
    static constexpr qsizetype maxKeyBytes = 255;

    explicit VocabService(BackendClient client = BackendClient::fromEnvironment());

    /// Every saved word, newest first; records that are not readable words are skipped.
    QList<VocabEntry> getAll() const;
    /// Whether a word is saved for that book language (exact comparison of both).
    bool contains(const QString &word, const QString &bookLanguage) const;

    /// Sends the word with its id and time to the backend (any outcome ignored), then stores it.
    /// Fails only when the store write fails.
    QCoro::Task<Result<VocabEntry>> add(QString word, QString context, QString meaning, QString bookLanguage,
                                        QString nativeLanguage, QString sourceTitle) const;
    /// Removes the word locally, then asks the backend to remove it. A removal the backend did not
    /// confirm stays noted in the store under the word's id (no word to any reader) and is sent
    /// again by the next syncFromServer. Fails only when the store write fails, and then the
    /// backend is not asked.
    QCoro::Task<Result<void>> remove(QString id) const;
    /// Puts a removed word back exactly as it was (same id and time), then sends it to the backend
    /// (any outcome ignored; the backend keeps one copy per id). Fails only when the store write fails.
    QCoro::Task<Result<void>> restore(VocabEntry entry) const;

    /// First sends the removals the backend has not confirmed yet; then merges words stored twice
    /// (same word and book language) into the earliest, removing the others as `remove` does; then
    /// adds the backend's words that are missing locally: neither their id (a word, or a removal
    /// still to be sent) nor their word and book language is stored. Local records always win.
    /// Stops quietly at the first failure, keeping what was stored before it.
    QCoro::Task<> syncFromServer() const;

    /// The identifier of a word saved now: word, locale and time in milliseconds, joined by "_";
    /// the word part is shortened at a character boundary when the whole would not fit the store.
    static QString makeId(const QString &word, const QString &bookLanguage, qint64 msecsSinceEpoch);

private:
    bool isSavedAlready(const ValueMap &pulled) const;
    static QCoro::Task<> mergeDuplicates(BackendClient client);
    static QCoro::Task<> sendEntry(BackendClient client, VocabEntry entry);
    static bool canBeSent(const QString &id);
    static QCoro::Task<Result<void>> removeEverywhere(BackendClient client, QString id);
    static QCoro::Task<> sendPendingRemovals(BackendClient client);
    /// Whether the backend confirmed the removal; when it did, the note of it is cleared.
    static QCoro::Task<bool> sendRemoval(BackendClient client, QString id);

    BackendClient m_client;
};

} // namespace tavro
