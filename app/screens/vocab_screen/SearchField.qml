// The search field of the Vocabulary tab: a search icon in front, a clear control at the end
// while there is text.
import QtQuick
import QtQuick.Controls
import Tavro.Theme
import Tavro.Screens

TextField {
    id: field
    placeholderText: "Search words…"
    placeholderTextColor: Theme.colors.inputHint
    color: Theme.colors.text
    font: Theme.text.bodyLarge
    leftPadding: 44
    rightPadding: clearButton.visible ? 44 : 16
    topPadding: 14
    bottomPadding: 14
    selectByMouse: true
    Accessible.name: "Search words"

    background: Rectangle {
        radius: Theme.inputRadius
        color: Theme.colors.inputFill
        border.width: field.activeFocus ? 1.5 : 1
        border.color: field.activeFocus ? Theme.colors.inputFocusedBorder : Theme.colors.inputBorder
    }

    Icon {
        anchors.left: parent.left
        anchors.leftMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        glyph: "search"
        sourceSize: Qt.size(20, 20)
        color: Theme.colors.inputHint
    }

    ToolButton {
        id: clearButton
        objectName: "clearSearchButton"
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        visible: field.text !== ""
        focusPolicy: Qt.NoFocus
        ToolTip.visible: hovered
        ToolTip.text: "Clear search"
        Accessible.name: "Clear search"
        onClicked: clearSearch()
        Accessible.onPressAction: clearSearch()
        function clearSearch() {
            field.clear()
            field.forceActiveFocus()
        }
        contentItem: Item {
            implicitWidth: 20
            implicitHeight: 20
            Icon {
                anchors.centerIn: parent
                glyph: "close"
                sourceSize: Qt.size(18, 18)
                color: Theme.colors.iconButton
            }
        }
    }
}
