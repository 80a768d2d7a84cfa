#include "screens/library_screen/bookshelf_model.h"

#include "models/library_entry.h"
#include "screens/common/app_context.h"
#include "screens/common/shell_services.h"
#include "screens/library_screen/cover_image_provider.h"
#include "services/library/book_import.h"
#include "services/library/library_service.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>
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
            model->importFailed(message); // each message is a sentence for the reader as it stands
    };
    const QString name = baseFileName(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcBookshelf) << "cannot read" << path << file.errorString();
        fail(u"Tavro could not open \u201C%1\u201D. Check that the file is still there and that you may read it, "
             u"then import it again."_s.arg(name));
        co_return;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    if (bytes.isEmpty()) {
        fail(emptyFileMessage());
        co_return;
    }
    const auto mime = mimeTypeForExtension(fileExtension(name));

    const auto reply = co_await documents.importDocument(bytes, name, mime);
    if (!reply) {
        fail(reply.error().message);
        co_return;
    }
    const LibraryEntry entry = toLibraryEntry(*reply, library.getSummaries().size());
    const auto saved = co_await library.save(entry);
    if (!saved) {
        // The store's message names its file and the system error: for the log, not the reader.
        qCWarning(lcBookshelf).noquote() << "imported book not saved:" << saved.error().message;
        fail(u"The book was read but could not be kept in your library. Check that the disk has free space, "
             u"then import it again."_s);
        co_return;
    }
    if (model)
        model->importFinished(entry.id);
}

} // namespace

BookshelfModel::BookshelfModel(QObject *parent) : QAbstractListModel(parent)
{
    refresh();
    if (AppContext *app = AppContext::instance()) {
        connect(app, &AppContext::filesWaiting, this, &BookshelfModel::importWaitingFile);
        // Files handed over before the tab was made; queued, so that QML has connected to it.
        QMetaObject::invokeMethod(this, &BookshelfModel::importWaitingFile, Qt::QueuedConnection);
    }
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
        {HasCoverImageRole, "hasCoverImage"},
        {ProgressFractionRole, "progressFraction"},
        {ShowsProgressRole, "showsProgress"},
        {ProgressTextRole, "progressText"},
        {SpokenNameRole, "spokenName"},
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
        return coverImageOf(book);
    case HasCoverImageRole:
        return !coverImageOf(book).isEmpty();
    case ProgressFractionRole:
        return progressFraction(book.percentage);
    case ShowsProgressRole:
        return showsProgress(book.percentage);
    case ProgressTextRole:
        return progressText(book.percentage, book.pages);
    case SpokenNameRole:
        return spokenName(book.title, book.author, book.percentage, book.pages);
    default:
        return {};
    }
}

bool BookshelfModel::showsProgress(double percentage)
{
    return std::round(percentage * 100) >= 1; // halves away from zero
}

double BookshelfModel::progressFraction(double percentage)
{
    return std::clamp(percentage, 0.0, 1.0);
}

QString BookshelfModel::progressText(double percentage, qint64 pages)
{
    const QString length = pages == 1 ? u"1 page"_s : u"%1 pages"_s.arg(pages);
    if (!showsProgress(percentage))
        return length;
    return u"%1% · %2"_s.arg(qint64(std::round(percentage * 100))).arg(length);
}

// A screen reader reads the card as one line: the cover's lettering and the line under it are
// drawn, not text it can reach. Read aloud, "·" means nothing, so the parts are spelt out.
QString BookshelfModel::spokenName(const QString &title, const QString &author, double percentage, qint64 pages)
{
    QStringList parts{title};
    if (!author.isEmpty())
        parts.append(author);
    if (showsProgress(percentage))
        parts.append(u"%1% read"_s.arg(qint64(std::round(percentage * 100))));
    parts.append(pages == 1 ? u"1 page"_s : u"%1 pages"_s.arg(pages));
    return parts.join(u", "_s);
}

BookshelfModel::Book BookshelfModel::bookOf(const LibraryEntrySummary &summary, double percentage)
{
    Book book;
    book.id = summary.id;
    book.title = summary.title;
    book.author = summary.author.value_or(QString());
    book.pages = summary.pages;
    book.coverColor = QColor::fromRgba(QRgb(quint32(summary.coverColor)));
    book.percentage = percentage;
    return book;
}

// Only the cards on screen ask, so a large library reads the covers of a screenful at a time.
// The image itself is decoded and scaled by the provider, off the interface thread.
QUrl BookshelfModel::coverImageOf(const Book &book) const
{
    CoverImageCache &covers = *context().coverImages();
    if (book.coverKey && !book.coverKey->isEmpty() && !covers.contains(*book.coverKey))
        book.coverKey.reset(); // dropped from the cache since: put it back
    if (!book.coverKey) {
        book.coverKey = QString();
        const auto base64 = context().library().coverImageBase64(book.id);
        const auto bytes = base64 ? CoverImageProvider::decodeCover(*base64) : std::nullopt;
        if (bytes) {
            book.coverKey = CoverImageProvider::coverKey(book.id, *base64);
            covers.insert(*book.coverKey, *bytes);
        }
    }
    if (book.coverKey->isEmpty())
        return {};
    return QUrl(u"image://%1/%2"_s.arg(QLatin1String(CoverImageProvider::providerId), *book.coverKey));
}

void BookshelfModel::refresh()
{
    const int before = count();
    beginResetModel();
    m_books.clear();
    for (const LibraryEntrySummary &summary : context().library().getSummaries())
        m_books.append(bookOf(summary, percentageOf(summary.id)));
    endResetModel();
    if (count() != before)
        Q_EMIT countChanged();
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
    if (!importing)
        m_importingName.clear();
    if (m_importing == importing)
        return;
    m_importing = importing;
    Q_EMIT importingChanged();
}

QString BookshelfModel::importStatus() const
{
    return m_importingName.isEmpty() ? QString() : u"Adding \u201C%1\u201D\u2026"_s.arg(m_importingName);
}

void BookshelfModel::setImportError(const QString &error)
{
    if (m_importError == error)
        return;
    m_importError = error;
    Q_EMIT importErrorChanged();
}

void BookshelfModel::beginImport()
{
    setImporting(true);
    setImportError({});
}

void BookshelfModel::cancelImport()
{
    setImporting(false);
    importWaitingFile(); // one handed over while the file dialog was open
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
    m_importingName = QFileInfo(path).fileName();
    setImporting(true);
    Q_EMIT importingChanged(); // the name, also when the dialog had already set importing
    runImport(this, path, context().services().documents, context().library());
}

void BookshelfModel::importWaitingFile()
{
    if (m_importing || !AppContext::instance())
        return;
    const QString file = AppContext::instance()->takeWaitingFile();
    if (file.isEmpty())
        return;
    m_importIsHandedOver = true;
    importFile(QUrl::fromLocalFile(file));
}

void BookshelfModel::importFinished(const QString &bookId)
{
    refresh();
    setImporting(false);
    const bool handedOver = std::exchange(m_importIsHandedOver, false);
    // Of several files handed over together, only the last one opens.
    if (handedOver && !(AppContext::instance() && AppContext::instance()->hasWaitingFiles()))
        Q_EMIT openRequested(bookId);
    importWaitingFile();
}

void BookshelfModel::importFailed(const QString &text)
{
    setImportError(text);
    setImporting(false);
    m_importIsHandedOver = false;
    importWaitingFile();
}

} // namespace tavro
