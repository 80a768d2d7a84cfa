// A cover drawn from the book's colour: a diagonal gradient to 60 % opacity with a soft
// shadow, a book icon at the top and the title and author at the bottom, in white.
import QtQuick
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Tavro.Theme
import Tavro.Screens

Item {
    id: drawn
    property color coverColor
    property string title
    property string author

    Rectangle {
        id: shape
        anchors.fill: parent
        radius: Theme.coverRadius
        visible: false
    }
    Item {
        id: painted
        anchors.fill: parent
        visible: false
        LinearGradient {
            anchors.fill: parent
            source: shape
            start: Qt.point(0, 0)
            end: Qt.point(width, height)
            gradient: Gradient {
                GradientStop { position: 0.0; color: drawn.coverColor }
                GradientStop {
                    position: 1.0
                    color: Qt.rgba(drawn.coverColor.r, drawn.coverColor.g, drawn.coverColor.b, 0.6)
                }
            }
        }
    }
    DropShadow {
        anchors.fill: painted
        source: painted
        transparentBorder: true
        horizontalOffset: 0
        verticalOffset: 4
        radius: 12
        samples: 25
        color: Qt.rgba(drawn.coverColor.r, drawn.coverColor.g, drawn.coverColor.b, 0.4)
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
            color: Qt.rgba(1, 1, 1, 0.85)
            font: Theme.text.bodySmall
            elide: Text.ElideRight
        }
    }
}
