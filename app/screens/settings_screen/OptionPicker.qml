// A simple picker: a title and one option per line. Choosing an option closes it with that
// option; closing it any other way chooses nothing. The current value is not marked.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavro.Theme

Dialog {
    id: picker
    /// Each option {value, label} with an optional {family, pixelSize} to draw the label in.
    property var options: []
    signal picked(string value)

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(400, parent ? parent.width - 48 : 400)
    height: Math.min(implicitHeight, parent ? parent.height - 48 : implicitHeight)
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    Overlay.modal: Rectangle {
        color: Theme.colors.scrim
    }
    padding: 0
    topPadding: 8
    bottomPadding: 8
    background: Rectangle {
        radius: Theme.dialogRadius
        color: Theme.colors.dialogBackground
    }
    header: Label {
        text: picker.title
        padding: 24
        bottomPadding: 8
        color: Theme.colors.text
        font: Theme.text.headlineSmall
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    onOpened: list.forceActiveFocus()

    contentItem: ListView {
        id: list
        objectName: "pickerList"
        implicitHeight: contentHeight
        clip: true
        model: picker.options
        keyNavigationEnabled: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { Accessible.name: "Scroll the choices" }
        delegate: ItemDelegate {
            required property var modelData
            required property int index
            objectName: "option_" + modelData.value
            width: ListView.view.width
            leftPadding: 24
            rightPadding: 24
            text: modelData.label
            font.family: modelData.family !== undefined ? modelData.family : Theme.uiFamily
            font.pixelSize: modelData.pixelSize !== undefined ? modelData.pixelSize : 15
            highlighted: ListView.isCurrentItem && list.activeFocus
            Accessible.name: modelData.label
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            onClicked: choose()
            Accessible.onPressAction: choose()
            function choose() {
                picker.close()
                picker.picked(modelData.value)
            }
        }
        Keys.onReturnPressed: if (currentItem) currentItem.clicked()
        Keys.onEnterPressed: if (currentItem) currentItem.clicked()
    }
}
