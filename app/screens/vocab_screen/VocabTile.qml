// One saved word: the word with its book-language tag, its meaning and the book it came from.
// Swiping it from the end edge towards the start uncovers the delete band; a swipe past 40 % of
// the width removes the word, a shorter one springs back, and the other way does nothing.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavro.Theme
import Tavro.Screens

FocusScope {
    id: tile
    objectName: "vocabTile_" + entryId

    required property int index
    required property string entryId
    required property string word
    required property string bookLanguage
    required property string meaning
    required property string sourceLine
    property bool showsDivider: true
    property bool focused: false

    signal removeRequested()

    implicitHeight: row.implicitHeight + 28
    // The focused row takes the window's focus ring.
    readonly property Item focusRingTarget: tile
    Accessible.role: Accessible.ListItem
    Accessible.name: word
    Accessible.description: meaning
    // Pressed, a row takes the focus, from where its keys (and its delete button) act on it.
    Accessible.onPressAction: tile.forceActiveFocus()

    Rectangle {
        objectName: "deleteBand"
        anchors.fill: parent
        visible: face.x < 0
        color: "#C62828"
        Icon {
            anchors.right: parent.right
            anchors.rightMargin: 24
            anchors.verticalCenter: parent.verticalCenter
            glyph: "delete"
            color: "white"
        }
    }

    Item {
        id: face
        objectName: "tileFace"
        width: tile.width
        height: tile.height

        Behavior on x {
            enabled: !swipe.active
            NumberAnimation { duration: 150; easing.type: Easing.OutCubic }
        }

        DragHandler {
            id: swipe
            objectName: "swipeHandler"
            target: face
            yAxis.enabled: false
            xAxis.minimum: -tile.width
            xAxis.maximum: 0
            onActiveChanged: {
                if (active)
                    return
                if (face.x < -tile.width * 0.4) {
                    face.x = -tile.width
                    tile.removeRequested()
                } else {
                    face.x = 0
                }
            }
        }

        Rectangle {
            anchors.fill: parent
            color: tile.focused ? Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g, Theme.colors.primary.b, 0.08)
                                : Theme.colors.background
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.leftMargin: 20
                anchors.rightMargin: 20
                height: 1
                visible: tile.showsDivider
                color: Theme.colors.divider
            }
        }

        RowLayout {
                id: row
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: 20
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    Text {
                        objectName: "tileWord"
                        Layout.fillWidth: true
                        text: tile.word
                        textFormat: Text.PlainText
                        color: Theme.colors.text
                        font.family: Theme.text.titleMedium.family
                        font.pixelSize: 16
                        font.weight: Font.Bold
                        wrapMode: Text.Wrap
                    }
                    Rectangle {
                        visible: tile.bookLanguage !== ""
                        implicitWidth: tag.implicitWidth + 14
                        implicitHeight: tag.implicitHeight + 6
                        radius: 8
                        color: Theme.palette.panel
                        border.width: 1
                        border.color: Theme.palette.line
                        Text {
                            id: tag
                            objectName: "tileLanguage"
                            anchors.centerIn: parent
                            text: tile.bookLanguage
                            color: Theme.palette.muted
                            font: Theme.text.labelSmall
                        }
                    }
                }
                Text {
                    objectName: "tileMeaning"
                    Layout.fillWidth: true
                    visible: tile.meaning !== ""
                    text: tile.meaning
                    textFormat: Text.PlainText
                    color: Theme.colors.text
                    font: Theme.text.bodyMedium
                    wrapMode: Text.Wrap
                }
                Text {
                    objectName: "tileSource"
                    Layout.fillWidth: true
                    visible: tile.sourceLine !== ""
                    text: tile.sourceLine
                    textFormat: Text.PlainText
                    color: Theme.palette.muted
                    font: Theme.text.bodySmall
                    wrapMode: Text.Wrap
                }
            }
            ToolButton {
                objectName: "deleteWordButton"
                Layout.alignment: Qt.AlignVCenter
                // Reached with Tab after its row; a click leaves the focus on the list.
                focusPolicy: Qt.TabFocus
                // Shift+Tab goes back to the row. Were the button left holding the row's focus, the
                // list would hand the focus straight back to it, and the walk would pass over the list.
                Keys.onBacktabPressed: focus = false
                ToolTip.visible: hovered
                ToolTip.text: "Delete"
                Accessible.name: "Delete " + tile.word
                onClicked: tile.removeRequested()
                Accessible.onPressAction: tile.removeRequested()
                contentItem: Item {
                    implicitWidth: 20
                    implicitHeight: 20
                    Icon {
                        anchors.centerIn: parent
                        glyph: "delete"
                        sourceSize: Qt.size(20, 20)
                        color: Theme.colors.iconButton
                    }
                }
            }
        }
    }
}
