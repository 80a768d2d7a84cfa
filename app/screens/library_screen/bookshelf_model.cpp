#include "bookshelf_model.h"

#include "app_context.h"
#include "cover_image_provider.h"
#include "library_entry.h"
#include "library_service.h"
#include "shell_services.h"

#include <QFile>
#include <QLoggingCategory>
#include <QPointer>

#include <cmath>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcBookshelf, "tavro.bookshelf")

namespace tavro {

namespace {

const AppContext &context()
{
    Q_ASSERT(AppContext::instance());
    return *AppContext::instance();
}

double percentageOf(const QString &id)
{
    return context().services().progress.getLocal(id).percentage;
}

// The whole import after the file was chosen. Runs to its end even when the tab is gone
// meanwhile (the book is still saved); only the reporting needs the model.
QCoro::Task<> runImport(QPointer<BookshelfModel> model, QString path, DocumentService documents,
                        LibraryService library)
{
    const auto fail = [&](const QString &message) {
        if (model)
            model->importFailed(failureText(Error{message}));
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(file.errorString());
        co_return;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    if (bytes.isEmpty()) {
        fail(u"Could not read file bytes."_s);
        co_return;
    }
    const QString name = baseFileName(path);
    const auto mime = mimeTypeForExtension(fileExtension(name));

    const auto reply = co_await documents.importDocument(bytes, name, mime);
    if (!reply) {
        fail(reply.error().message);
        co_return;
    }
    const LibraryEntry entry = toLibraryEntry(*reply, library.getAll().size());
    const auto saved = co_await library.save(entry);
    if (!saved) {
        fail(saved.error().message);
        co_return;
    }
    if (model)
        model->importFinished();
}

} // namespace

BookshelfModel::BookshelfModel(QObject *parent) : QAbstractListModel(parent)
{
    refresh();
}

int BookshelfModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_books.size());
}

QHash<int, QByteArray> BookshelfModel::roleNames() const
{
    return {
        {BookIdRole, "bookId"},
        {TitleRole, "title"},
        {AuthorRole, "author"},
        {PagesRole, "pages"},
        {CoverColorRole, "coverColor"},
        {CoverImageRole, "coverImage"},
        {PercentageRole, "percentage"},
        {ShowsProgressRole, "showsProgress"},
        {ProgressTextRole, "progressText"},
    };
}

QVariant BookshelfModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Book &book = m_books[index.row()];
    switch (role) {
    case BookIdRole:
        return book.id;
    case TitleRole:
        return book.title;
    case AuthorRole:
        return book.author;
    case PagesRole:
        return book.pages;
    case CoverColorRole:
        return book.coverColor;
    case CoverImageRole:
        return book.coverImage;
    case PercentageRole:
        return book.percentage;
    case ShowsProgressRole:
        return showsProgress(book.percentage);
    case ProgressTextRole:
        return progressText(book.percentage, book.pages);
    default:
        return {};
    }
}

bool BookshelfModel::showsProgress(double percentage)
{
    return std::round(percentage * 100) >= 1; // halves away from zero
}

QString BookshelfModel::progressText(double percentage, qint64 pages)
{
    if (!showsProgress(percentage))
        return u"%1 pages"_s.arg(pages);
    return u"%1% · %2 pages"_s.arg(qint64(std::round(percentage * 100))).arg(pages);
}

BookshelfModel::Book BookshelfModel::bookOf(const LibraryEntry &entry, double percentage)
{
    Book book;
    book.id = entry.id;
    book.title = entry.title;
    book.author = entry.author.value_or(QString());
    book.pages = entry.pages;
    book.coverColor = QColor::fromRgba(QRgb(quint32(entry.coverColor)));
    if (entry.coverImageBase64 && CoverImageProvider::decodeCover(*entry.coverImageBase64)) {
        // The stamp changes when the entry is replaced, so a cached image is not shown for it.
        const QString stamp = QString::number(qHash(entry.importedAt + *entry.coverImageBase64), 16);
        book.coverImage = QUrl(u"image://%1/%2/%3"_s.arg(QLatin1String(CoverImageProvider::providerId),
                                                          QString::fromLatin1(QUrl::toPercentEncoding(entry.id)),
                                                          stamp));
    }
    book.percentage = percentage;
    return book;
}

void BookshelfModel::refresh()
{
    const int before = count();
    beginResetModel();
    m_books.clear();
    for (const LibraryEntry &entry : context().library().getAll())
        m_books.append(bookOf(entry, percentageOf(entry.id)));
    endResetModel();
    if (count() != before)
        emit countChanged();
}

QString BookshelfModel::titleOf(const QString &id) const
{
    for (const Book &book : m_books) {
        if (book.id == id)
            return book.title;
    }
    return {};
}

void BookshelfModel::removeBook(const QString &id)
{
    [](QPointer<BookshelfModel> model, LibraryService library, QString id) -> QCoro::Task<> {
        const auto removed = co_await library.remove(id);
        if (!removed)
            qCWarning(lcBookshelf) << "removing" << id << "failed:" << removed.error().message;
        if (model)
            model->refresh();
    }(this, context().library(), id);
}

void BookshelfModel::setImporting(bool importing)
{
    if (m_importing == importing)
        return;
    m_importing = importing;
    emit importingChanged();
}

void BookshelfModel::setImportError(const QString &error)
{
    if (m_importError == error)
        return;
    m_importError = error;
    emit importErrorChanged();
}

void BookshelfModel::beginImport()
{
    setImporting(true);
    setImportError({});
}

void BookshelfModel::cancelImport()
{
    setImporting(false);
}

void BookshelfModel::clearImportError()
{
    setImportError({});
}

void BookshelfModel::importFile(const QUrl &file)
{
    const QString path = file.isLocalFile() ? file.toLocalFile() : file.toString();
    if (path.isEmpty()) {
        cancelImport();
        return;
    }
    setImporting(true);
    runImport(this, path, context().services().documents, context().library());
}

void BookshelfModel::importFinished()
{
    refresh();
    setImporting(false);
}

void BookshelfModel::importFailed(const QString &text)
{
    setImportError(text);
    setImporting(false);
}

} // namespace tavro
