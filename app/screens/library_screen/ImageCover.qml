// A cover image filling the card, with a shade towards the bottom under the title and author.
import QtQuick
import QtQuick.Layouts
import Tavro.Theme
import Tavro.Screens

Item {
    id: imageCover
    /// The cover's address without the card's size.
    property url cover
    property string title
    property string author

    // Decoded off the interface thread, at the card's size and with its rounded corners.
    Image {
        id: image
        objectName: "coverImage"
        anchors.fill: parent
        asynchronous: true
        source: imageCover.cover.toString() !== "" && width > 0 && height > 0
                ? "%1/%2x%3@%4".arg(imageCover.cover).arg(Math.round(width)).arg(Math.round(height))
                      .arg(Screen.devicePixelRatio)
                : ""
    }
    Rectangle {
        anchors.fill: parent
        radius: Theme.coverRadius
        gradient: Gradient {
            // At least the theme's cover scrim wherever the lettering may stand (two title lines
            // and the author): white keeps its contrast even over a white picture.
            GradientStop { position: 0.0; color: "transparent" }
            GradientStop { position: 0.35; color: "transparent" }
            GradientStop { position: 0.6; color: Qt.rgba(0, 0, 0, Theme.coverTextScrim) }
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
            color: "white"
            font: Theme.text.bodySmall
            elide: Text.ElideRight
        }
    }
}
