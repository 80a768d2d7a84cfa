#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace tavro {

/// Whether a file dialog can be shown, for QML as the `FileDialogSupport` singleton.
///
/// Where the platform offers no native dialog, QtQuick.Dialogs draws its own in QML, and that
/// dialog needs modules of its own (Qt.labs.folderlistmodel among them). When one is missing the
/// dialog fails as it opens, and Qt 6.4 does not survive that: so the modules are tried first,
/// and a missing one becomes a message instead of a dialog.
class FileDialogSupport : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit FileDialogSupport(QObject *parent = nullptr);

    /// Empty when a file dialog can be shown; otherwise why not, for the user.
    Q_INVOKABLE QString problem();
    /// The user's documents folder (the home folder when there is none).
    Q_INVOKABLE QUrl documentsFolder() const;
    /// `fileName` inside `folder`, the documents folder when `folder` is empty.
    Q_INVOKABLE QUrl fileIn(const QUrl &folder, const QString &fileName) const;

    /// The file a save dialog's answer names: `selected` as the dialog gave it (a name typed in the
    /// name field comes back relative, or as a path), taken inside `folder` unless it is a whole
    /// path, with `suffix` (".csv") added when the name does not end in it. Empty for no name.
    Q_INVOKABLE QUrl saveTarget(const QUrl &folder, const QUrl &selected, const QString &suffix) const;
    /// The file's name with its folder, as the user knows it.
    Q_INVOKABLE QString displayName(const QUrl &file) const { return file.toLocalFile(); }
    /// Whether something already exists at that file's place.
    Q_INVOKABLE bool exists(const QUrl &file) const;

    /// Qt's own save dialog (drawn where the platform has none) takes a typed name only once the
    /// editing ends, by Enter or by the focus leaving the field; until then Save stays as it was,
    /// disabled in a folder with no file to propose. This enables Save as soon as the name field
    /// of the open dialog in `item`'s window holds a name; pressing Save then ends the editing.
    Q_INVOKABLE void enableSaveWhileNamed(QQuickItem *item, const QString &saveLabel) const;

    /// The modules the dialog needs, tried on `engine`: empty when all load, otherwise a message
    /// naming the first that did not.
    static QString problemWith(QQmlEngine &engine, const QStringList &modules);
    static const QStringList &requiredModules();

private:
    bool m_checked = false;
    QString m_problem;
};

} // namespace tavro
