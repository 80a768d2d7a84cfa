// The style's round button with the flat tint of FlatToolButton: a flat round button (the
// reader's page and sample buttons) is an icon button too, and the style raised it through a
// layer effect on hover and drew a focus disc of its own beside the window's focus ring.
// A filled round button keeps its colour.
import QtQuick
import QtQuick.Templates as T
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import Tavro.Screens

T.RoundButton {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)

    topInset: 6
    leftInset: 6
    rightInset: 6
    bottomInset: 6
    padding: 12
    spacing: 6

    icon.width: 24
    icon.height: 24
    icon.color: !enabled ? Material.hintTextColor
              : flat && highlighted ? Material.accentColor
              : highlighted ? Material.primaryHighlightedTextColor : Material.foreground

    contentItem: IconLabel {
        spacing: control.spacing
        mirrored: control.mirrored
        display: control.display

        icon: control.icon
        text: control.text
        font: control.font
        color: control.icon.color
    }

    background: Rectangle {
        implicitWidth: control.Material.buttonHeight
        implicitHeight: control.Material.buttonHeight
        radius: control.radius
        color: control.flat ? "transparent"
             : !control.enabled ? control.Material.buttonDisabledColor
             : control.checked || control.highlighted ? control.Material.highlightedButtonColor
             : control.Material.buttonColor

        FlatButtonTint {
            anchors.fill: parent
            button: control
        }
    }
}
