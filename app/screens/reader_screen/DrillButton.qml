// A listening-drill control of the playback bar: a short flat text button, checkable for the
// toggles, whose tooltip names its key.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tavro.Theme

Button {
    id: button

    required property string label
    required property string keyName
    /// A toggle's state as the reader has it; a click asks the reader to change it.
    property bool on: false

    text: label
    flat: true
    focusPolicy: Qt.StrongFocus
    font: Theme.text.labelSmall
    Material.foreground: checked ? Theme.palette.accent : Theme.colors.text
    checked: on
    // A click flips `checked` by itself; the reader's state decides it, so the binding comes back.
    onToggled: checked = Qt.binding(() => button.on)
    Accessible.name: label
    Accessible.checkable: checkable
    Accessible.checked: checked
    ToolTip.visible: hovered || visualFocus
    ToolTip.text: label + " (" + keyName + ")"
}
