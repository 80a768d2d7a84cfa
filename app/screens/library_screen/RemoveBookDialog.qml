// "Remove book?": Cancel answers no, Remove (in the error colour) answers yes; dismissing
// the dialog otherwise gives no answer.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavro.Theme
import Tavro.Screens

Dialog {
    id: dialog
    objectName: "removeBookDialog"
    property string bookId
    property string bookTitle
    signal confirmed(string bookId)

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(400, parent ? parent.width - 48 : 400)
    modal: true
    focus: true
    title: "Remove book?"
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    // The theme's dim: the style's own lays a light veil over the dark theme.
    Overlay.modal: Rectangle {
        color: Theme.colors.scrim
    }

    background: Rectangle {
        color: Theme.colors.dialogBackground
        radius: Theme.dialogRadius
    }
    header: Text {
        text: dialog.title
        color: Theme.colors.text
        font: Theme.text.headlineSmall
        leftPadding: 24
        rightPadding: 24
        topPadding: 24
    }
    contentItem: Text {
        objectName: "removeBookText"
        text: "Remove \"" + dialog.bookTitle + "\" from your library?"
        color: Theme.colors.text
        font: Theme.text.bodyMedium
        wrapMode: Text.Wrap
    }
    footer: RowLayout {
        spacing: 8
        Item { Layout.fillWidth: true }
        Button {
            objectName: "removeCancelButton"
            text: "Cancel"
            flat: true
            // The keyboard starts on the answer that loses nothing.
            focus: true
            Layout.bottomMargin: 16
            onClicked: dialog.close()
        }
        Button {
            id: confirmButton
            objectName: "removeConfirmButton"
            text: "Remove"
            flat: true
            Layout.rightMargin: 16
            Layout.bottomMargin: 16
            contentItem: Text {
                text: confirmButton.text
                color: Theme.colors.error
                // The style's button lettering, as on "Cancel" beside it; only the colour differs.
                font: confirmButton.font
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            onClicked: {
                dialog.close()
                dialog.confirmed(dialog.bookId)
            }
        }
    }
}
