// A section title of the Settings tab.
import QtQuick
import QtQuick.Layouts
import Tavro.Theme

Text {
    property string title
    Layout.fillWidth: true
    Layout.leftMargin: 16
    Layout.topMargin: 20
    Layout.bottomMargin: 8
    text: title
    color: Theme.palette.accent
    font.family: Theme.text.labelLarge.family
    font.pixelSize: Theme.text.labelLarge.pixelSize
    font.weight: Theme.text.labelLarge.weight
    font.letterSpacing: 1.2
    Accessible.role: Accessible.Heading
    Accessible.name: text
}
