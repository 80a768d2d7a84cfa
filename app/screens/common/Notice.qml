// A transient notice at the bottom of the window, read out by screen readers as it appears.
import QtQuick
import QtQuick.Controls
import Tavro.Theme

Popup {
    id: notice
    objectName: "notice"
    property alias text: label.text
    property int durationMs: 4000

    function show(message) {
        label.text = message
        open()
        timer.restart()
    }

    parent: Overlay.overlay
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height - 96 : 0
    width: Math.min(label.implicitWidth + leftPadding + rightPadding, parent ? parent.width - 32 : 480)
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
    contentItem: Label {
        id: label
        objectName: "noticeText"
        wrapMode: Text.Wrap
        color: Theme.colors.surface
        font: Theme.text.bodyMedium
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }

    Timer {
        id: timer
        interval: notice.durationMs
        onTriggered: notice.close()
    }
}
