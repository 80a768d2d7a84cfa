// A settings row: icon, title with its current value below (and a line of help where the title
// alone does not say when the setting applies), a chevron; a press runs its action.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavro.Theme
import Tavro.Screens

ItemDelegate {
    id: tile
    property string glyph
    property string title
    property string value
    property string help
    signal activated()

    focusPolicy: Qt.StrongFocus
    leftPadding: 16
    rightPadding: 16
    topPadding: 12
    bottomPadding: 12
    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.description: help ? value + ". " + help : value
    onClicked: tile.activated()
    Accessible.onPressAction: tile.activated()

    // A flat tint rather than the style's ripple, which stays drawn as a grey disc when the link
    // hands off to another program and the pointer's leaving is never seen.
    background: Rectangle {
        color: Theme.colors.text
        opacity: tile.down ? 0.12 : tile.hovered ? 0.05 : 0
    }

    contentItem: RowLayout {
        spacing: 16
        Icon {
            glyph: tile.glyph
            color: Theme.palette.muted
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                Layout.fillWidth: true
                text: tile.title
                color: Theme.colors.text
                font: Theme.text.bodyLarge
                elide: Text.ElideRight
            }
            Text {
                objectName: "rowValue"
                Layout.fillWidth: true
                text: tile.value
                color: Theme.palette.accent
                font: Theme.text.bodyMedium
                elide: Text.ElideRight
            }
            Text {
                objectName: "rowHelp"
                Layout.fillWidth: true
                visible: tile.help
                text: tile.help
                color: Theme.palette.muted
                font: Theme.text.bodySmall
                wrapMode: Text.Wrap
            }
        }
        Icon {
            glyph: "chevron_right"
            sourceSize: Qt.size(20, 20)
            color: Theme.palette.muted
            opacity: 0.5
        }
    }
}
