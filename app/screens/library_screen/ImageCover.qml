// A cover image filling the card, with a shade towards the bottom under the title and author.
import QtQuick
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Tavro.Theme
import Tavro.Screens

Item {
    id: imageCover
    property alias source: image.source
    property string title
    property string author

    Image {
        id: image
        objectName: "coverImage"
        anchors.fill: parent
        fillMode: Image.PreserveAspectCrop
        // Decoded off the interface thread at the largest size a card has.
        asynchronous: true
        sourceSize: Qt.size(Theme.bookCardMaxWidth, Theme.bookCardHeight)
        visible: false
    }
    Rectangle {
        id: mask
        anchors.fill: parent
        radius: Theme.coverRadius
        visible: false
    }
    OpacityMask {
        anchors.fill: parent
        source: image
        maskSource: mask
    }
    Rectangle {
        anchors.fill: parent
        radius: Theme.coverRadius
        gradient: Gradient {
            GradientStop { position: 0.0; color: "transparent" }
            GradientStop { position: 0.55; color: "transparent" }
            GradientStop { position: 1.0; color: Qt.rgba(0, 0, 0, 0.75) }
        }
    }
    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 14
        spacing: 2
        Text {
            Layout.fillWidth: true
            text: imageCover.title
            color: "white"
            font.family: Theme.uiFamily
            font.pixelSize: 15
            font.bold: true
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        Text {
            Layout.fillWidth: true
            visible: imageCover.author !== ""
            text: imageCover.author
            color: Qt.rgba(1, 1, 1, 0.85)
            font: Theme.text.bodySmall
            elide: Text.ElideRight
        }
    }
}
