// The rule between two sections of the Settings tab.
import QtQuick
import QtQuick.Layouts
import Tavro.Theme

Rectangle {
    Layout.fillWidth: true
    Layout.topMargin: 8
    implicitHeight: 1
    color: Theme.colors.divider
}
