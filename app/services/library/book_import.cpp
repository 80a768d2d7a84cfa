/*
 * Helpers that turn a chosen file and the importer's reply into a library entry. They cover the
 * file's base name and extension, the mime type sent for the three readable formats, and the
 * message for an empty file. toLibraryEntry copies the reply field by field, filling in a title
 * and a cover colour where needed.
 */
#include "services/library/book_import.h"

#include "core/languages.h"

#include <QFileInfo>

#include <array>

using namespace Qt::StringLiterals;

namespace tavro {

QString baseFileName(const QString &path)
{
    return QFileInfo(path).fileName();
}

QString fileExtension(const QString &fileName)
{
    // For "notes.tar.gz" this gives "gz"; for "README" there is no dot, so the whole name comes
    // back.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot < 0 ? fileName : fileName.mid(dot + 1);
}

std::optional<QString> mimeTypeForExtension(const QString &extension)
{
    const QString lower = extension.toLower();
    if (lower == u"pdf"_s)
        return u"application/pdf"_s;
    if (lower == u"txt"_s)
        return u"text/plain"_s;
    if (lower == u"epub"_s)
        return u"application/epub+zip"_s;
    return std::nullopt;
}

qint64 importCoverColor(qsizetype bookCount)
{
    static constexpr std::array<qint64, 6> colors{0xFF008B8F, 0xFF7B4FD6, 0xFFD4AF37,
                                                  0xFF2E86AB, 0xFFE05C6B, 0xFF4CAF50};
    // The colour cycles with the count: a library of 7 books gives index 7 % 6 = 1, the same
    // colour as a library of 1.
    return colors[std::size_t(bookCount % qsizetype(colors.size()))];
}

QString emptyFileMessage()
{
    return u"This file is empty: there is no text to read."_s;
}

LibraryEntry toLibraryEntry(const DocumentImportResult &result, qsizetype bookCount)
{
    LibraryEntry entry;
    entry.id = result.documentId;
    // A book whose metadata has an empty title is shelved under its file name.
    entry.title = result.metadata.title.isEmpty() ? result.fileName : result.metadata.title;
    entry.fileName = result.fileName;
    entry.fileType = result.fileType;
    entry.pages = result.pages;
    entry.importedAt = result.uploadedAt;
    entry.pageTexts = result.pageTexts;
    entry.text = result.text;
    entry.coverColor = importCoverColor(bookCount);
    entry.author = result.metadata.author;
    entry.coverImageBase64 = result.coverImageBase64;
    // A code the reader has no voice or dictionary for counts as not found.
    entry.language = result.language ? localeForLanguageCode(*result.language) : std::nullopt;
    return entry;
}

} // namespace tavro
