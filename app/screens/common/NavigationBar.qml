// The bottom navigation bar of the shell: three destinations with outlined / filled icons.
import QtQuick
import QtQuick.Layouts
import Tavro.Theme
import Tavro.Screens

Rectangle {
    id: bar
    property int selectedIndex: 0
    signal selected(int index)

    readonly property var destinations: [
        { label: "Library", icon: "books" },
        { label: "Vocabulary", icon: "bookmark" },
        { label: "Settings", icon: "gear" }
    ]

    implicitHeight: 80
    color: Theme.colors.navigationBackground

    RowLayout {
        anchors.fill: parent
        spacing: 0
        Repeater {
            model: bar.destinations
            delegate: Item {
                id: destination
                required property var modelData
                required property int index
                readonly property bool isSelected: index === bar.selectedIndex
                objectName: "nav" + modelData.label
                Layout.fillWidth: true
                Layout.fillHeight: true

                Accessible.role: Accessible.PageTab
                Accessible.name: modelData.label
                Accessible.selectable: true
                Accessible.selected: isSelected
                // What a screen reader's "press" does: the same as a click.
                Accessible.onPressAction: bar.selected(destination.index)
                activeFocusOnTab: true
                readonly property real focusRingRadius: 12
                Keys.onSpacePressed: bar.selected(destination.index)
                Keys.onReturnPressed: bar.selected(destination.index)
                Keys.onEnterPressed: bar.selected(destination.index)

                Rectangle {
                    id: indicator
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: 12
                    width: 64
                    height: 32
                    radius: 16
                    color: destination.isSelected ? Theme.colors.navigationIndicator : "transparent"
                    Icon {
                        anchors.centerIn: parent
                        glyph: destination.modelData.icon + (destination.isSelected ? "_filled" : "_outlined")
                        color: destination.isSelected ? Theme.colors.primary : Theme.colors.iconButton
                    }
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.top: indicator.bottom
                    anchors.topMargin: 4
                    text: destination.modelData.label
                    color: destination.isSelected ? Theme.colors.text : Theme.colors.iconButton
                    font: Theme.text.labelMedium
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: bar.selected(destination.index)
                }
            }
        }
    }
    Rectangle {
        anchors.top: parent.top
        width: parent.width
        height: 1
        color: Theme.colors.divider
    }
}
