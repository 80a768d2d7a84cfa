// Stands in for the Material style's elevation effect where shader effects cannot be drawn (Qt
// Quick's software renderer): the raised surface itself over a soft shadow of a few translucent
// rounded rectangles, which spreads and falls further as the surface is raised higher.
import QtQuick

Item {
    id: effect
    // What the style sets on its elevation effect.
    property var source
    property int elevation: 0
    property bool fullWidth: false
    property bool fullHeight: false
    readonly property Item sourceItem: source ? source.sourceItem : null

    readonly property int rings: sourceItem ? Math.ceil(Math.min(Math.max(elevation, 0), 12) / 2) : 0
    readonly property real fall: Math.min(Math.max(elevation, 0), 24) / 4
    readonly property real surfaceWidth: sourceItem ? sourceItem.width : 0
    readonly property real surfaceHeight: sourceItem ? sourceItem.height : 0
    readonly property real surfaceRadius: sourceItem && sourceItem.radius ? sourceItem.radius : 0

    Repeater {
        model: effect.rings
        Rectangle {
            required property int index
            readonly property real spread: effect.rings - index
            x: (effect.width - effect.surfaceWidth) / 2 - spread
            y: (effect.height - effect.surfaceHeight) / 2 - spread + effect.fall
            width: effect.surfaceWidth + 2 * spread
            height: effect.surfaceHeight + 2 * spread
            radius: effect.surfaceRadius + spread
            // Each ring lies over the wider ones: the shadow darkens towards the surface.
            color: Qt.rgba(0, 0, 0, 0.28 / effect.rings)
        }
    }
    ShaderEffectSource {
        x: (effect.width - width) / 2
        y: (effect.height - height) / 2
        width: effect.surfaceWidth
        height: effect.surfaceHeight
        sourceItem: effect.sourceItem
    }
}
