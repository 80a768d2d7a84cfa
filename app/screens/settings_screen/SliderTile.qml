// A settings row with a slider: every step the slider reaches is handed on at once.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavro.Theme
import Tavro.Screens

Item {
    id: tile
    property string glyph
    property string title
    property string valueLabel
    property real from
    property real to
    property int divisions
    property real value
    signal moved(real newValue)

    implicitHeight: column.implicitHeight + 16

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        y: 8
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            spacing: 16
            Icon {
                glyph: tile.glyph
                color: Theme.palette.muted
            }
            Text {
                Layout.fillWidth: true
                text: tile.title
                color: Theme.colors.text
                font.family: Theme.text.bodyLarge.family
                font.pixelSize: 14
            }
            Text {
                objectName: "sliderValue"
                text: tile.valueLabel
                color: Theme.palette.accent
                font.family: Theme.text.bodyLarge.family
                font.pixelSize: 13
                font.weight: Font.DemiBold
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        Slider {
            id: slider
            objectName: "slider"
            Layout.fillWidth: true
            from: tile.from
            to: tile.to
            stepSize: SettingsChoices.stepSize(tile.from, tile.to, tile.divisions)
            snapMode: Slider.SnapAlways
            value: tile.value
            Accessible.name: tile.title
            onMoved: tile.moved(SettingsChoices.snapToStep(value, tile.from, tile.to, tile.divisions))
        }
    }
}
