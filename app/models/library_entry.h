#pragma once

#include "core/result.h"
#include "store/value.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tavro {

/// One book of the library, as kept in the "library" store under its id. Immutable once built.
struct LibraryEntry {
    static constexpr qint64 defaultCoverColor = 0xFF008B8F;

    QString id;
    QString title = QStringLiteral("Untitled");
    QString fileName;
    QString fileType = QStringLiteral("pdf");
    qint64 pages = 0;
    QString importedAt; ///< local ISO-8601 without zone; orders the library
    QStringList pageTexts;
    QString text;
    qint64 coverColor = defaultCoverColor; ///< ARGB, alpha in the top byte
    std::optional<QString> author;
    std::optional<QString> coverImageBase64;
    /// The speech locale of the book's language ("fr-FR"); absent when it was never found (books
    /// stored by earlier versions, text in no language Tavro offers): the global setting stands in.
    std::optional<QString> language;

    /// Reads a stored map: absent fields take their defaults; a field of another kind fails the read.
    static Result<LibraryEntry> fromMap(const ValueMap &map);
    /// All twelve keys, in field order; null under "author" / "coverImageBase64" / "language" when absent.
    ValueMap toMap() const;

    friend bool operator==(const LibraryEntry &, const LibraryEntry &) = default;
};

/// What a shelf card shows of a book: the fields of its entry without the texts and the cover
/// image, which make up nearly all of a stored entry. Read with the same defaults and kind
/// checks as LibraryEntry::fromMap.
struct LibraryEntrySummary {
    QString id;
    QString title = QStringLiteral("Untitled");
    std::optional<QString> author;
    qint64 pages = 0;
    QString importedAt;
    qint64 coverColor = LibraryEntry::defaultCoverColor;

    /// The stored keys a summary reads, for reading only those fields of a record.
    static const QStringList &storedKeys();
    static Result<LibraryEntrySummary> fromMap(const ValueMap &map);

    friend bool operator==(const LibraryEntrySummary &, const LibraryEntrySummary &) = default;
};

} // namespace tavro
