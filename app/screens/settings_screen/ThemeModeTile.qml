// The colour-scheme selector: three segments, the current one filled.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavro.Theme
import Tavro.Screens

Item {
    id: tile
    property int mode
    signal chosen(int mode)

    implicitHeight: 64

    Rectangle {
        id: frame
        anchors.fill: parent
        anchors.margins: 8
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        radius: height / 2
        color: "transparent"
        border.width: 1
        border.color: Theme.palette.line

        RowLayout {
            anchors.fill: parent
            anchors.margins: 1
            spacing: 0
            Repeater {
                model: [
                    { label: "Light", glyph: "sun", mode: DisplaySettings.Light },
                    { label: "Dark", glyph: "moon", mode: DisplaySettings.Dark },
                    { label: "System", glyph: "brightness_auto", mode: DisplaySettings.System }
                ]
                delegate: AbstractButton {
                    id: segment
                    required property var modelData
                    required property int index
                    readonly property bool selected: tile.mode === modelData.mode
                    objectName: "themeMode" + modelData.label
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    text: modelData.label
                    Accessible.role: Accessible.RadioButton
                    Accessible.name: modelData.label
                    Accessible.checkable: true
                    Accessible.checked: selected
                    onClicked: tile.chosen(modelData.mode)
                    Accessible.onPressAction: tile.chosen(modelData.mode)

                    background: Item {
                        // Drawn opaque, faded as a whole: the two shapes of an end segment overlap.
                        Item {
                            anchors.fill: parent
                            visible: segment.selected
                            opacity: 0.16
                            // One layer, faded once: faded one by one, the overlap would show twice.
                            layer.enabled: true
                            Rectangle {
                                anchors.fill: parent
                                radius: segment.index === 1 ? 0 : height / 2
                                color: Theme.palette.accent
                            }
                            // Square off the inner side of an end segment.
                            Rectangle {
                                visible: segment.index !== 1
                                width: parent.width / 2
                                height: parent.height
                                x: segment.index === 0 ? parent.width / 2 : 0
                                color: Theme.palette.accent
                            }
                        }
                        Rectangle {
                            visible: segment.index > 0
                            width: 1
                            height: parent.height
                            color: Theme.palette.line
                        }
                    }
                    contentItem: Item {
                        Row {
                            anchors.centerIn: parent
                            spacing: 8
                            Icon {
                                anchors.verticalCenter: parent.verticalCenter
                                glyph: segment.modelData.glyph
                                sourceSize: Qt.size(18, 18)
                                color: segment.selected ? Theme.palette.accent : Theme.palette.muted
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: segment.text
                                color: segment.selected ? Theme.palette.accent : Theme.colors.text
                                font: Theme.text.labelLarge
                            }
                        }
                    }
                }
            }
        }
    }
}
