// Shown instead of the shell when start-up fails; the program exits once it is closed.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavro.Theme

ApplicationWindow {
    id: window
    objectName: "startupError"
    required property string message

    width: 440
    height: 180
    visible: true
    title: "Tavro"
    color: Theme.colors.surface
    font.family: Theme.uiFamily

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 16

        Label {
            objectName: "startupErrorMessage"
            Layout.fillWidth: true
            Layout.fillHeight: true
            text: window.message
            wrapMode: Text.Wrap
            color: Theme.colors.text
            font: Theme.text.bodyLarge
        }
        Button {
            Layout.alignment: Qt.AlignRight
            text: "OK"
            focus: true
            onClicked: window.close()
            Keys.onReturnPressed: window.close()
            Keys.onEscapePressed: window.close()
        }
    }
}
