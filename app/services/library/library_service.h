#pragma once

#include "core/result.h"
#include "models/json_value.h"
#include "models/library_entry.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace tavro {

class Store;

/// The books of the "library" store: listing, saving, removing, and installing the sample books
/// of the asset bundle. Holds no data of its own; every call reads or writes the open store.
class LibraryService {
public:
    /// `assetRoot` is where "assets/sample_books/manifest.json" and the paths it names resolve:
    /// the program's resources by default, a plain directory in tests.
    explicit LibraryService(QString assetRoot = QStringLiteral(":/"));

    /// Every readable entry, newest first by `importedAt` (compared as text; empty sorts last).
    QList<LibraryEntry> getAll() const;
    /// What the shelf shows of every readable entry, in the order of getAll. Decodes neither the
    /// page texts nor the cover images, so it costs little more for a large library than for a
    /// small one.
    QList<LibraryEntrySummary> getSummaries() const;
    /// The stored cover image (Base64) of the entry, reading that field alone; nothing when the
    /// entry or its cover is absent.
    std::optional<QString> coverImageBase64(const QString &id) const;
    /// The whole entry under that id (page texts included), or nothing when there is none or it
    /// cannot be read. This is what the reader opens.
    std::optional<LibraryEntry> get(const QString &id) const;
    /// Stores the entry under its id, replacing an entry of the same id.
    QCoro::Task<Result<void>> save(const LibraryEntry &entry) const;
    /// Gives the entry under that id the language of this speech locale; fails when there is no
    /// such entry.
    QCoro::Task<Result<void>> setLanguage(QString id, QString locale) const;
    /// Removes the entry under that id, and nothing else (its reading progress stays).
    QCoro::Task<Result<void>> remove(const QString &id) const;

    /// Installs the manifest's books that were never installed before, and gives those installed
    /// by versions that kept no language the manifest's. Never fails: any fault but a missing
    /// cover ends the installation quietly, without recording what it installed.
    QCoro::Task<> seedSampleBooksIfNeeded() const;

    /// The drawn-cover colour of the sample book at manifest position `index`.
    static qint64 sampleCoverColor(qsizetype index);

    static inline const QString seededIdsKey = QStringLiteral("_sampleBooksSeededIds");
    static inline const QString seededV1Key = QStringLiteral("_sampleBooksSeededV1");
    static const QStringList &v1SampleIds();

private:
    static Store &box();
    QString assetPath(const QString &relative) const;

    // The installation's steps, in their order.
    std::optional<Json> readManifest() const;
    static QStringList installedSampleIds();
    std::optional<LibraryEntry> readSampleBook(const Json &element, qsizetype position, const QDateTime &installedAt) const;
    static QCoro::Task<Result<void>> recordInstalled(QStringList ids);
    QCoro::Task<> addMissingLanguage(const Json &element, QString id) const;

    QString m_assetRoot;
};

} // namespace tavro
