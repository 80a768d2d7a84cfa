// The invitation to import, shown instead of the grid when the library is empty.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavro.Theme
import Tavro.Screens

Item {
    id: empty
    property bool importing: false
    property string importError
    signal importRequested()

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        spacing: 12

        Icon {
            Layout.alignment: Qt.AlignHCenter
            glyph: "library"
            color: Theme.palette.muted
            sourceSize: Qt.size(96, 96)
        }
        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: "Your library is empty"
            color: Theme.colors.text
            font: Theme.text.headlineSmall
            wrapMode: Text.Wrap
        }
        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: "Import an EPUB, PDF or TXT book to get started."
            color: Theme.palette.muted
            font: Theme.text.bodyMedium
            wrapMode: Text.Wrap
        }
        Text {
            objectName: "emptyImportError"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Layout.fillWidth: true
            visible: empty.importError !== ""
            horizontalAlignment: Text.AlignHCenter
            text: empty.importError
            color: Theme.colors.error
            font: Theme.text.bodyMedium
            wrapMode: Text.Wrap
        }
        FilledButton {
            objectName: "importBookButton"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 8
            enabled: !empty.importing
            busy: empty.importing
            iconName: "upload"
            text: empty.importing ? "Importing…" : "Import Book"
            onClicked: empty.importRequested()
        }
    }
}
