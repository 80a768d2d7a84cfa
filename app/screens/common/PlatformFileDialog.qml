// The platform's file dialog, or QtQuick.Dialogs' own where the platform has none. Loaded only
// through FileChooser, which checks first that it can be shown.
import QtQuick
import QtQuick.Dialogs

FileDialog {
    property bool saving: false
    fileMode: saving ? FileDialog.SaveFile : FileDialog.OpenFile
    modality: Qt.ApplicationModal
}
