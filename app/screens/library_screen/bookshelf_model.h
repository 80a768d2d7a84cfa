#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QQmlEngine>
#include <QUrl>

#include <optional>

namespace tavro {

struct LibraryEntrySummary;

/// The Library tab's view model: the books newest first with their reading progress, removal,
/// and the import of a chosen file. Lives as long as the tab is shown; an import under way when
/// the tab goes still saves its book but reports to nobody. Files handed to the program are
/// imported here too, the last of them opened.
class BookshelfModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(bool importing READ importing NOTIFY importingChanged)
    /// "Adding “hund.txt”…" while a chosen file is on its way to the shelf; empty otherwise.
    Q_PROPERTY(QString importStatus READ importStatus NOTIFY importingChanged)
    Q_PROPERTY(QString importError READ importError NOTIFY importErrorChanged)

public:
    enum Role {
        BookIdRole = Qt::UserRole + 1,
        TitleRole,
        AuthorRole,
        PagesRole,
        CoverColorRole,
        CoverImageRole,    ///< image URL, empty for a drawn cover; read when a card first asks
        HasCoverImageRole, ///< the stored cover decodes: the card shows it, else a drawn cover
        ProgressFractionRole, ///< the part read, 0 to 1, as the progress bar fills
        ShowsProgressRole,
        ProgressTextRole,
        SpokenNameRole, ///< the card as a screen reader names it: title, author, progress, pages
    };

    explicit BookshelfModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_books.size()); }
    bool importing() const { return m_importing; }
    QString importStatus() const;
    QString importError() const { return m_importError; }

    /// Reads the library and the progress records afresh.
    Q_INVOKABLE void refresh();
    /// Removes the book (after the user confirmed) and then refreshes.
    Q_INVOKABLE void removeBook(const QString &id);
    Q_INVOKABLE QString titleOf(const QString &id) const;

    /// Import, step by step: begin before the file dialog opens; then either the chosen file
    /// or the cancellation.
    Q_INVOKABLE void beginImport();
    Q_INVOKABLE void importFile(const QUrl &file);
    Q_INVOKABLE void cancelImport();
    Q_INVOKABLE void clearImportError();

    /// How a running import ends: the book saved, or the text of its failure.
    void importFinished(const QString &bookId);
    void importFailed(const QString &text);

    /// "{pages} pages", or "{pct}% · {pages} pages" once at least 1 % is read.
    static QString progressText(double percentage, qint64 pages);
    /// "{title}, {author}, {pct}% read, {pages} pages": author and progress only where there are.
    static QString spokenName(const QString &title, const QString &author, double percentage, qint64 pages);
    static bool showsProgress(double percentage);
    static double progressFraction(double percentage);

Q_SIGNALS:
    void countChanged();
    void importingChanged();
    void importErrorChanged();
    /// A book handed to the program (AppContext::openFiles) is on the shelf and opens in the reader.
    void openRequested(const QString &bookId);

private:
    struct Book {
        QString id, title, author;
        qint64 pages = 0;
        QColor coverColor;
        double percentage = 0;
        // The cover is read when a card first shows the book: empty when it has none.
        mutable std::optional<QString> coverKey;
    };

    /// Imports the next file handed to the program, unless an import is under way.
    void importWaitingFile();
    void setImporting(bool importing);
    void setImportError(const QString &error);
    static Book bookOf(const LibraryEntrySummary &summary, double percentage);
    QUrl coverImageOf(const Book &book) const;

    QList<Book> m_books;
    bool m_importing = false;
    QString m_importingName; ///< the file's name while it is imported
    QString m_importError;
    bool m_importIsHandedOver = false; ///< the running import is of a file handed to the program
};

} // namespace tavro
