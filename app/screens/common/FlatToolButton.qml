// The style's tool button with a flat tint behind it, used for every ToolButton in the program
// (Qt's own dialogs' included). The style's ripple painted a grey disc for keyboard focus, beside
// the window's own focus ring, and at times at the window's top-left corner instead of the
// button; a tint that follows only the pointer and the press has neither fault.
import QtQuick
import QtQuick.Templates as T
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import Tavro.Screens

T.ToolButton {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)

    padding: 6
    spacing: 6

    icon.width: 24
    icon.height: 24
    icon.color: !enabled ? Material.hintTextColor : checked || highlighted ? Material.accent : Material.foreground

    contentItem: IconLabel {
        spacing: control.spacing
        mirrored: control.mirrored
        display: control.display

        icon: control.icon
        text: control.text
        font: control.font
        color: !control.enabled ? control.Material.hintTextColor
             : control.checked || control.highlighted ? control.Material.accent : control.Material.foreground
    }

    background: FlatButtonTint {
        implicitWidth: control.Material.touchTarget
        implicitHeight: control.Material.touchTarget
        button: control
    }
}
