// A cover drawn from the book's colour: a diagonal gradient to 60 % opacity with a soft
// shadow, a book icon at the top and the title and author at the bottom, in white.
import QtQuick
import QtQuick.Layouts
import Tavro.Theme
import Tavro.Screens

Item {
    id: drawn
    property color coverColor
    property string title
    property string author

    // Gradient and shadow come as one picture per colour and size, painted once and shared by
    // every card of that colour.
    Image {
        readonly property int shadowMargin: 16 // for the shadow: its blur radius and how far it falls
        objectName: "drawnBackdrop"
        x: -shadowMargin
        y: -shadowMargin
        width: drawn.width + 2 * shadowMargin
        height: drawn.height + 2 * shadowMargin
        source: DrawnCovers.source(drawn.coverColor, Qt.size(drawn.width, drawn.height), shadowMargin,
                                   Screen.devicePixelRatio)
    }

    // Darkens the foot of the cover under the lettering: white on the lighter cover colours (gold,
    // green) would otherwise fall well below a readable contrast.
    Rectangle {
        objectName: "coverTextScrim"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: parent.height * 0.6
        radius: Theme.coverRadius
        gradient: Gradient {
            GradientStop { position: 0.0; color: "transparent" }
            GradientStop { position: 0.45; color: Qt.rgba(0, 0, 0, Theme.coverTextScrim) }
            GradientStop { position: 1.0; color: Qt.rgba(0, 0, 0, Theme.coverTextScrim) }
        }
    }

    Icon {
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: 14
        glyph: "book"
        color: "white"
        sourceSize: Qt.size(30, 30)
    }
    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 14
        spacing: 4
        Text {
            Layout.fillWidth: true
            text: drawn.title
            color: "white"
            font.family: Theme.uiFamily
            font.pixelSize: 16
            font.bold: true
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
        }
        Text {
            Layout.fillWidth: true
            visible: drawn.author !== ""
            text: drawn.author
            color: "white"
            font: Theme.text.bodySmall
            elide: Text.ElideRight
        }
    }
}
