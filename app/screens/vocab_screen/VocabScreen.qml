// The Vocabulary tab. Its list and search come with the vocabulary screen.
import QtQuick
import QtQuick.Layouts
import Tavro.Theme
import Tavro.Screens

Item {
    objectName: "vocabScreen"
    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        TitleBar {
            Layout.fillWidth: true
            title: "Vocabulary"
        }
        Text {
            Layout.fillWidth: true
            Layout.fillHeight: true
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            text: "Words you save while reading are listed here."
            color: Theme.palette.muted
            font: Theme.text.bodyMedium
        }
    }
}
