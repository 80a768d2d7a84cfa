// The tint behind an icon button while the pointer is over it or it is pressed: a disc of the
// style's ripple colour. Keyboard focus is shown by the window's focus ring alone.
import QtQuick
import QtQuick.Templates as T
import QtQuick.Controls.Material

Rectangle {
    required property T.AbstractButton button

    readonly property real side: Math.min(width, height)
    radius: side / 2
    color: button.Material.rippleColor
    visible: button.enabled && (button.down || button.hovered)
}
