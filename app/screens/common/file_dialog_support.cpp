#include "screens/common/file_dialog_support.h"

#include <QLoggingCategory>
#include <QDir>
#include <QFileInfo>
#include <QQmlComponent>
#include <QQuickItem>
#include <QPointer>
#include <QQuickWindow>

#include <functional>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcFileDialog, "tavro.filedialog")

namespace tavro {

FileDialogSupport::FileDialogSupport(QObject *parent) : QObject(parent) {}

const QStringList &FileDialogSupport::requiredModules()
{
    static const QStringList modules{u"QtQuick.Dialogs"_s, u"QtQuick.Dialogs.quickimpl"_s,
                                     u"Qt.labs.folderlistmodel"_s};
    return modules;
}

QString FileDialogSupport::problemWith(QQmlEngine &engine, const QStringList &modules)
{
    for (const QString &module : modules) {
        QQmlComponent probe(&engine);
        probe.setData(("import QtQml\nimport " + module + "\nQtObject {}\n").toUtf8(), QUrl());
        if (probe.isError()) {
            qCWarning(lcFileDialog).noquote() << probe.errorString();
            return u"Files cannot be chosen: the Qt module %1 is not installed."_s.arg(module);
        }
    }
    return {};
}

QString FileDialogSupport::problem()
{
    // Installed modules do not change while the program runs.
    if (!m_checked) {
        QQmlEngine *engine = qmlEngine(this);
        m_problem = engine ? problemWith(*engine, requiredModules()) : u"Files cannot be chosen here."_s;
        m_checked = true;
    }
    return m_problem;
}

QUrl FileDialogSupport::documentsFolder() const
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    return QUrl::fromLocalFile(folder);
}

QUrl FileDialogSupport::fileIn(const QUrl &folder, const QString &fileName) const
{
    const QUrl base = folder.isEmpty() ? documentsFolder() : folder;
    return QUrl::fromLocalFile(QDir(base.toLocalFile()).filePath(fileName));
}

QUrl FileDialogSupport::saveTarget(const QUrl &folder, const QUrl &selected, const QString &suffix) const
{
    // Qt's own dialog hands back a typed name as a relative URL ("mywords.csv"), which is no
    // file until it is put in the folder the dialog was showing.
    QString name = selected.isLocalFile() ? selected.toLocalFile() : selected.toString(QUrl::PreferLocalFile);
    if (name.trimmed().isEmpty())
        return {};
    if (name.startsWith(u"~/"_s))
        name = QDir::homePath() + name.mid(1);
    const QDir base((folder.isEmpty() ? documentsFolder() : folder).toLocalFile());
    QString path = QDir::cleanPath(base.absoluteFilePath(name));
    if (!path.endsWith(suffix, Qt::CaseInsensitive))
        path += suffix;
    return QUrl::fromLocalFile(path);
}

namespace {

QQuickItem *findDescendant(QQuickItem *root, const std::function<bool(QQuickItem *)> &matches)
{
    if (!root)
        return nullptr;
    if (matches(root))
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findDescendant(child, matches))
            return found;
    }
    return nullptr;
}

// Enables Save whenever the name field changes to hold a name; lives as long as the field.
class SaveEnabler : public QObject {
    Q_OBJECT
public:
    SaveEnabler(QQuickItem *field, QQuickItem *save) : QObject(field), m_field(field), m_save(save) {}

public Q_SLOTS:
    void nameChanged()
    {
        if (m_save && !m_field->property("text").toString().trimmed().isEmpty())
            m_save->setEnabled(true);
    }

private:
    QQuickItem *m_field;
    QPointer<QQuickItem> m_save;
};

} // namespace

void FileDialogSupport::enableSaveWhileNamed(QQuickItem *item, const QString &saveLabel) const
{
    QQuickWindow *window = item ? item->window() : nullptr;
    if (!window)
        return;
    // The name field and the buttons of Qt's dialog, found as its QML names them; a platform
    // dialog has neither, and then nothing is changed.
    QQuickItem *field = findDescendant(window->contentItem(), [](QQuickItem *i) {
        return i->isVisible() && i->objectName() == u"fileNameTextField"_s;
    });
    QQuickItem *dialog = field;
    while (dialog && !dialog->inherits("QQuickPopupItem"))
        dialog = dialog->parentItem();
    QQuickItem *save = findDescendant(dialog, [&saveLabel](QQuickItem *i) {
        return i->inherits("QQuickAbstractButton") && i->property("text").toString() == saveLabel;
    });
    if (!field || !save || field->findChild<SaveEnabler *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    // The field's type is private to Qt, so its signal is named rather than taken by address.
    QObject::connect(field, SIGNAL(textChanged()), new SaveEnabler(field, save), SLOT(nameChanged()));
}

bool FileDialogSupport::exists(const QUrl &file) const
{
    return QFileInfo::exists(file.toLocalFile());
}

} // namespace tavro

#include "file_dialog_support.moc"
