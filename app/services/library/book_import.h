#pragma once

#include "models/document_import_result.h"
#include "models/library_entry.h"

#include <QString>

#include <optional>

namespace tavro {

/// The name of a chosen file without its directory.
QString baseFileName(const QString &path);

/// The text after the last "." of a file name; the whole name when it has none.
QString fileExtension(const QString &fileName);

/// The mime type sent for a file extension (any case): PDF, EPUB and plain text; nothing otherwise.
std::optional<QString> mimeTypeForExtension(const QString &extension);

/// The cover colour of an imported book, by the number of books in the library before it.
qint64 importCoverColor(qsizetype bookCount);

/// What an import of a file without a single byte says.
QString emptyFileMessage();

/// The library entry for an import reply; `bookCount` is the library's size before it is saved.
LibraryEntry toLibraryEntry(const DocumentImportResult &result, qsizetype bookCount);

} // namespace tavro
