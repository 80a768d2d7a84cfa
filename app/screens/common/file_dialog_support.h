#pragma once

#include <QObject>
#include <QQmlEngine>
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

    /// The modules the dialog needs, tried on `engine`: empty when all load, otherwise a message
    /// naming the first that did not.
    static QString problemWith(QQmlEngine &engine, const QStringList &modules);
    static const QStringList &requiredModules();

private:
    bool m_checked = false;
    QString m_problem;
};

} // namespace tavro
