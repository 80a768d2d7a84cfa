// The reader's title bar: back, the book's title over a 2-pixel reading-progress line, and the
// language button "{native} / {book}".
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavro.Theme
import Tavro.Screens

Rectangle {
    id: bar
    objectName: "readerTitleBar"

    required property string title
    required property double readFraction
    required property string languageText

    signal back()
    signal languageRequested()

    implicitHeight: 60
    color: Theme.colors.appBarBackground

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 4
        anchors.rightMargin: 8
        spacing: 4

        ToolButton {
            objectName: "backButton"
            Accessible.name: "Back"
            ToolTip.visible: hovered
            ToolTip.text: "Back (Esc)"
            onClicked: bar.back()
            contentItem: Item {
                implicitWidth: 24
                implicitHeight: 24
                Icon {
                    anchors.centerIn: parent
                    glyph: "arrow_back"
                    color: Theme.colors.appBarForeground
                }
            }
        }

        // The title is centred on the bar, level with the back arrow; the progress line hangs
        // under it without pushing it up.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Text {
                id: titleText
                objectName: "readerTitle"
                width: parent.width
                anchors.verticalCenter: parent.verticalCenter
                text: bar.title
                elide: Text.ElideRight
                maximumLineCount: 1
                color: Theme.colors.appBarForeground
                font: Theme.text.titleMedium
            }
            Item {
                objectName: "readProgress"
                anchors.top: titleText.bottom
                anchors.topMargin: 6
                width: parent.width
                height: 2
                Rectangle {
                    width: parent.width * Math.max(0, Math.min(1, bar.readFraction))
                    height: 2
                    color: Theme.palette.accent
                }
            }
        }

        ToolButton {
            objectName: "languageButton"
            text: bar.languageText
            Accessible.name: "Language and voice"
            ToolTip.visible: hovered
            ToolTip.text: "Language and voice (Ctrl+L)"
            onClicked: bar.languageRequested()
            contentItem: RowLayout {
                spacing: 6
                Icon {
                    glyph: "language"
                    color: Theme.colors.appBarForeground
                    sourceSize: Qt.size(20, 20)
                }
                Text {
                    text: bar.languageText
                    color: Theme.colors.appBarForeground
                    font: Theme.text.labelLarge
                }
            }
        }
    }
}
