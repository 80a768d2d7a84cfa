#include "screens/common/file_dialog_support.h"

#include <QLoggingCategory>
#include <QDir>
#include <QFileInfo>
#include <QQmlComponent>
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

bool FileDialogSupport::exists(const QUrl &file) const
{
    return QFileInfo::exists(file.toLocalFile());
}

} // namespace tavro
