/*
 * Shows the saved words as a list model, filtered by the search text, with immediate removal and a
 * one-step undo. refresh() rebuilds the whole list from the vocab service and skips every id in
 * m_removing. remove() hides the row, marks its id and starts an asynchronous removal whose end
 * calls removalFinished(). An undo asked before that end is held in m_undoWaiting until then. Each
 * asynchronous step checks a QPointer so that a destroyed model is not touched.
 */
#include "screens/vocab_screen/vocabulary_model.h"

#include "screens/common/app_context.h"
#include "services/library/vocab_export.h"

#include <QFileInfo>
#include <QPointer>

#include <utility>

using namespace Qt::StringLiterals;

namespace tavro {

namespace {

const VocabService &vocabulary()
{
    // The context must exist before any model is built, because the constructor already reads
    // through it.
    Q_ASSERT(AppContext::instance());
    return AppContext::instance()->services().vocabulary;
}

} // namespace

VocabularyModel::VocabularyModel(QObject *parent) : QAbstractListModel(parent)
{
    refresh();
}

int VocabularyModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent has no children.
    return parent.isValid() ? 0 : int(m_shown.size());
}

QVariant VocabularyModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const VocabEntry &entry = m_shown.at(index.row());
    switch (role) {
    case EntryIdRole:
        return entry.id;
    case WordRole:
        return entry.word;
    case BookLanguageRole:
        return entry.bookLanguage;
    case MeaningRole:
        return entry.meaning;
    case SourceLineRole:
        // Stays empty without a title, so the view can leave the line out.
        return entry.sourceTitle.isEmpty() ? QString() : u"From: "_s + entry.sourceTitle;
    default:
        return {};
    }
}

QHash<int, QByteArray> VocabularyModel::roleNames() const
{
    return {{EntryIdRole, "entryId"},
            {WordRole, "word"},
            {BookLanguageRole, "bookLanguage"},
            {MeaningRole, "meaning"},
            {SourceLineRole, "sourceLine"}};
}

void VocabularyModel::setSearchText(const QString &text)
{
    // Unchanged text skips the reset and both signals.
    if (text == m_search)
        return;
    m_search = text;
    Q_EMIT searchTextChanged();
    refresh();
}

QString VocabularyModel::countLine(int shown, int total)
{
    // The plural follows the total only: countLine(1, 3) gives "1 of 3 words" and countLine(0, 1)
    // gives "0 of 1 word".
    return u"%1 of %2 word"_s.arg(shown).arg(total) + (total == 1 ? QString() : u"s"_s);
}

bool VocabularyModel::matches(const VocabEntry &entry, const QString &search)
{
    if (search.isEmpty())
        return true;
    // Lowercasing both sides makes "Haus" match "haus".
    const QString needle = search.toLower();
    return entry.word.toLower().contains(needle) || entry.meaning.toLower().contains(needle)
        || entry.sourceTitle.toLower().contains(needle);
}

void VocabularyModel::refresh()
{
    beginResetModel();
    m_shown.clear();
    m_total = 0;
    for (VocabEntry &entry : vocabulary().getAll()) {
        // A word being removed stays hidden until its removal has finished.
        if (m_removing.contains(entry.id))
            continue;
        // m_total counts every entry not being removed, while m_shown holds only those that match
        // the search.
        ++m_total;
        if (matches(entry, m_search))
            m_shown.append(std::move(entry));
    }
    endResetModel();
    Q_EMIT listChanged();
}

void VocabularyModel::remove(const QString &id)
{
    // A second remove for an id whose removal is pending does nothing.
    if (m_removing.contains(id))
        return;
    m_removing.insert(id);
    // A row hidden by the search still gets removed, but it records no undo entry and emits no
    // wordRemoved.
    for (qsizetype row = 0; row < m_shown.size(); ++row) {
        if (m_shown.at(row).id == id) {
            // Kept whole, so an undo brings back the same id and date.
            m_lastRemoved = m_shown.at(row);
            // A new removal replaces the previous undo candidate and cancels any undo pending for
            // it.
            m_undoWaiting = false;
            beginRemoveRows({}, int(row), int(row));
            m_shown.removeAt(row);
            endRemoveRows();
            // The counts change in place, so the count line updates before the service has
            // finished.
            --m_total;
            Q_EMIT listChanged();
            Q_EMIT wordRemoved(m_lastRemoved->word);
            break;
        }
    }
    QPointer<VocabularyModel> model(this);
    // The lambda takes its arguments by value, so the coroutine frame keeps them after remove()
    // returns. The QPointer becomes null if the model is destroyed first.
    [](QPointer<VocabularyModel> model, VocabService service, QString id) -> QCoro::Task<> {
        // Whatever the outcome, the list is read again: a failed local removal shows the word again.
        co_await service.remove(id);
        if (model)
            model->removalFinished(id);
    }(model, vocabulary(), id);
}

void VocabularyModel::removalFinished(const QString &id)
{
    // The mark is cleared first, so the refresh below shows the word again if its removal failed.
    m_removing.remove(id);
    // An undo asked during the removal runs now, and restore() refreshes once it has finished.
    if (m_undoWaiting && m_lastRemoved && m_lastRemoved->id == id) {
        m_undoWaiting = false;
        // std::exchange empties m_lastRemoved as it passes the entry on, so the same undo cannot
        // run twice.
        restore(*std::exchange(m_lastRemoved, std::nullopt));
        return;
    }
    refresh();
}

void VocabularyModel::undoRemove()
{
    if (!m_lastRemoved)
        return;
    // Put back only after the removal's own write, or that write would undo the undo.
    if (m_removing.contains(m_lastRemoved->id)) {
        // removalFinished() performs the restore once this id's removal ends.
        m_undoWaiting = true;
        return;
    }
    restore(*std::exchange(m_lastRemoved, std::nullopt));
}

void VocabularyModel::restore(const VocabEntry &entry)
{
    QPointer<VocabularyModel> model(this);
    [](QPointer<VocabularyModel> model, VocabService service, VocabEntry entry) -> QCoro::Task<> {
        // The list is read again only after the restore is written.
        co_await service.restore(entry);
        if (model)
            model->refresh();
    }(model, vocabulary(), entry);
}

void VocabularyModel::exportTo(const QUrl &file)
{
    const QString path = file.toLocalFile();
    // toLocalFile() is empty for a URL that is not a local file.
    if (path.isEmpty()) {
        Q_EMIT exportFinished(u"Export failed: %1 is not a file on this computer."_s.arg(file.toDisplayString()));
        return;
    }
    // Exports every stored word, regardless of the search text or any pending removals.
    const QList<VocabEntry> entries = vocabulary().getAll();
    const auto written = writeVocabularyCsv(path, entries);
    const QString name = QFileInfo(path).fileName();
    if (!written) {
        // On failure, the error's message goes into the notice.
        Q_EMIT exportFinished(u"Export failed: could not write %1 (%2)."_s.arg(name, written.error().message));
        return;
    }
    const qsizetype n = entries.size();
    // For example, two entries give "Exported 2 words to vocab.csv.".
    Q_EMIT exportFinished(u"Exported %1 %2 to %3."_s.arg(n).arg(n == 1 ? u"word"_s : u"words"_s, name));
}

} // namespace tavro
