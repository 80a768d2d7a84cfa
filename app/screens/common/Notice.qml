// A transient notice at the bottom of the window, read out by screen readers as it appears. It may
// carry one action ("Undo"): the button takes Tab focus, and the notice stays while it has focus.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavro.Theme

Popup {
    id: notice
    objectName: "notice"
    property alias text: label.text
    property int durationMs: 4000
    /// The action button's text; no button when empty.
    property string actionText
    signal actionTriggered()

    function show(message, action) {
        label.text = message
        notice.actionText = action === undefined ? "" : action
        open()
        timer.restart()
    }

    function trigger() {
        timer.stop()
        close()
        actionTriggered()
    }

    parent: Overlay.overlay
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height - 96 : 0
    width: Math.min(row.implicitWidth + leftPadding + rightPadding, parent ? parent.width - 32 : 480)
    padding: 14
    leftPadding: 20
    rightPadding: 20
    closePolicy: Popup.CloseOnEscape
    modal: false
    focus: false

    background: Rectangle {
        radius: 10
        color: Theme.colors.text
    }
    contentItem: RowLayout {
        id: row
        spacing: 16
        Label {
            id: label
            objectName: "noticeText"
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            color: Theme.colors.surface
            font: Theme.text.bodyMedium
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
        Button {
            id: action
            objectName: "noticeAction"
            visible: notice.actionText !== ""
            text: notice.actionText
            flat: true
            focusPolicy: Qt.StrongFocus
            // The notice is drawn in the text colour: the style's own button text would vanish on it.
            contentItem: Label {
                text: action.text
                color: Theme.colors.surface
                font.family: Theme.text.bodyMedium.family
                font.pixelSize: Theme.text.bodyMedium.pixelSize
                font.weight: Font.Bold
                font.underline: action.visualFocus
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            Accessible.name: notice.actionText
            onClicked: notice.trigger()
            Accessible.onPressAction: notice.trigger()
            Keys.onReturnPressed: notice.trigger()
            Keys.onEnterPressed: notice.trigger()
            // Someone on the keyboard is reading it: do not take it away under them.
            onActiveFocusChanged: {
                if (activeFocus)
                    timer.stop()
                else if (notice.visible)
                    timer.restart()
            }
        }
    }

    Timer {
        id: timer
        interval: notice.durationMs
        onTriggered: notice.close()
    }
}
