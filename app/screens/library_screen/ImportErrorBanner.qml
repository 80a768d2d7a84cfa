// The text of the last import failure across the top of the grid, until "OK" is pressed.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavro.Theme
import Tavro.Screens

Rectangle {
    id: banner
    property alias text: message.text
    signal dismissed()

    implicitHeight: row.implicitHeight + 24
    color: Qt.rgba(Theme.colors.error.r, Theme.colors.error.g, Theme.colors.error.b, 0.14)

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 8
        spacing: 12
        Text {
            id: message
            objectName: "importErrorText"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Layout.fillWidth: true
            color: Theme.colors.text
            font: Theme.text.bodyMedium
            wrapMode: Text.Wrap
        }
        Button {
            objectName: "importErrorOk"
            text: "OK"
            flat: true
            onClicked: banner.dismissed()
        }
    }
}
