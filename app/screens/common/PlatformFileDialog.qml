// The platform's file dialog, or QtQuick.Dialogs' own where the platform has none. Loaded only
// through FileChooser, which checks first that it can be shown.
import QtQuick
import QtQuick.Dialogs

FileDialog {
    property bool saving: false
    fileMode: saving ? FileDialog.SaveFile : FileDialog.OpenFile
    // Qt's own dialog labels its button "Open" whatever the mode.
    acceptLabel: saving ? qsTr("Save") : qsTr("Open")
    modality: Qt.ApplicationModal
}
