// Why the definition could not be shown, with a way to ask again.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tavro.Theme

ColumnLayout {
    id: tile
    property string details
    signal retryRequested()

    spacing: 6

    Text {
        objectName: "errorTitle"
        Layout.fillWidth: true
        text: "Could not load definition."
        color: Theme.colors.error
        font: Theme.text.bodyLarge
        wrapMode: Text.Wrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Text {
        objectName: "errorDetails"
        Layout.fillWidth: true
        text: tile.details
        textFormat: Text.PlainText
        color: Theme.palette.muted
        font: Theme.text.bodySmall
        wrapMode: Text.Wrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Button {
        objectName: "tryAgainButton"
        flat: true
        text: "Try again"
        icon.source: "qrc:/assets/icons/refresh.svg"
        icon.color: Theme.colors.primary
        icon.width: 18
        icon.height: 18
        Material.foreground: Theme.colors.primary
        Accessible.name: text
        onClicked: tile.retryRequested()
        Accessible.onPressAction: tile.retryRequested()
    }
}
