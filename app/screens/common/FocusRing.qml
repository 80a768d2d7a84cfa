// The window's one focus ring: drawn around whatever the keyboard has focused, over every screen,
// dialog and sheet, in the theme's accent so that it shows in both themes.
import QtQuick
import Tavro.Theme
import Tavro.Screens

Rectangle {
    id: ring
    required property KeyboardFocus keyboard
    readonly property int gap: 2

    visible: keyboard.ringVisible
    x: keyboard.ring.x - gap - border.width
    y: keyboard.ring.y - gap - border.width
    width: keyboard.ring.width + 2 * (gap + border.width)
    height: keyboard.ring.height + 2 * (gap + border.width)
    radius: keyboard.ringRadius > 0 ? keyboard.ringRadius + gap + border.width : 0
    color: "transparent"
    border.width: 2
    border.color: Theme.colors.primary
    enabled: false
}
