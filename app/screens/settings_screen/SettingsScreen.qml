// The Settings tab. For now only the colour scheme; the full screen comes later.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavro.Theme
import Tavro.Screens

Item {
    objectName: "settingsScreen"
    readonly property var settings: App.displaySettings

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        TitleBar {
            Layout.fillWidth: true
            title: "Settings"
        }
        ColumnLayout {
            Layout.alignment: Qt.AlignHCenter | Qt.AlignTop
            Layout.topMargin: 32
            spacing: 12
            Text {
                text: "Appearance"
                color: Theme.palette.accent
                font: Theme.text.titleMedium
            }
            RowLayout {
                spacing: 8
                Repeater {
                    model: [
                        { label: "System", mode: DisplaySettings.System },
                        { label: "Light", mode: DisplaySettings.Light },
                        { label: "Dark", mode: DisplaySettings.Dark }
                    ]
                    delegate: Button {
                        required property var modelData
                        objectName: "themeMode" + modelData.label
                        text: modelData.label
                        checkable: true
                        checked: settings.themeMode === modelData.mode
                        onClicked: settings.themeMode = modelData.mode
                    }
                }
            }
        }
        Item { Layout.fillHeight: true }
    }
}
