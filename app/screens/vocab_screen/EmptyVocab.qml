// What the Vocabulary tab shows without words to list: none saved yet, or none matching.
import QtQuick
import QtQuick.Layouts
import Tavro.Theme
import Tavro.Screens

Item {
    id: empty
    property bool searching: false

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        spacing: 10
        Icon {
            Layout.alignment: Qt.AlignHCenter
            glyph: "bookmark_outlined"
            sourceSize: Qt.size(64, 64)
            color: Theme.palette.muted
        }
        Text {
            objectName: "emptyTitle"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: empty.searching ? "No matches" : "No saved words yet"
            color: Theme.colors.text
            font: Theme.text.titleLarge
            wrapMode: Text.Wrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            objectName: "emptyHelp"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: empty.searching ? "Try a different search term."
                                  : "Tap the bookmark icon in a word definition to save it here."
            color: Theme.palette.muted
            font: Theme.text.bodyMedium
            wrapMode: Text.Wrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
