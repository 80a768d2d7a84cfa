#pragma once

#include "models/vocab_entry.h"

#include <QAbstractListModel>
#include <QQmlEngine>
#include <QSet>
#include <QUrl>

#include <optional>

namespace tavro {

/// The Vocabulary tab's view model: the saved words newest first, filtered by the search text,
/// their removal and the CSV export. Reads the "vocab" store afresh on every refresh; lives as
/// long as the tab is shown. A removal or export under way when the tab goes still finishes.
class VocabularyModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(int count READ count NOTIFY listChanged)
    Q_PROPERTY(int total READ total NOTIFY listChanged)
    Q_PROPERTY(QString countLine READ countLine NOTIFY listChanged)

public:
    enum Role {
        EntryIdRole = Qt::UserRole + 1,
        WordRole,
        BookLanguageRole,
        MeaningRole,
        SourceLineRole, ///< "From: {title}", empty without a title
    };

    explicit VocabularyModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString searchText() const { return m_search; }
    void setSearchText(const QString &text);
    int count() const { return int(m_shown.size()); }
    int total() const { return m_total; }
    QString countLine() const { return countLine(count(), m_total); }

    /// Reads the words afresh and applies the search.
    Q_INVOKABLE void refresh();
    /// Hides the word at once, removes it (locally, then at the backend) and refreshes after;
    /// wordRemoved offers the undo. Only the last removal can be undone.
    Q_INVOKABLE void remove(const QString &id);
    /// Puts the last removed word back as it was (same id and date, locally and at the backend),
    /// once its removal has finished. Nothing happens when there is nothing to undo.
    Q_INVOKABLE void undoRemove();
    /// Writes every saved word to the file; exportFinished tells how it went.
    Q_INVOKABLE void exportTo(const QUrl &file);

    /// "{shown} of {total} words" ("word" when the total is exactly 1).
    static QString countLine(int shown, int total);
    /// Whether a word matches a search: the search text inside its word, meaning or book title,
    /// in any letter case. The context is not searched.
    static bool matches(const VocabEntry &entry, const QString &search);

Q_SIGNALS:
    void searchTextChanged();
    void listChanged();
    /// A word was removed from the list, for the notice that offers to undo it.
    void wordRemoved(const QString &word);
    /// The notice to show once an export ended.
    void exportFinished(const QString &message);

private:
    void removalFinished(const QString &id);
    void restore(const VocabEntry &entry);

    QString m_search;
    QList<VocabEntry> m_shown;
    int m_total = 0;
    QSet<QString> m_removing;
    std::optional<VocabEntry> m_lastRemoved;
    bool m_undoWaiting = false; ///< undo asked while the last removal was still being written
};

} // namespace tavro
