// The theme's filled button: radius 14, 16 px vertical padding, optional icon or busy spinner.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavro.Theme
import Tavro.Screens

Button {
    id: button
    property string iconName
    property bool busy: false

    topPadding: 16
    bottomPadding: 16
    leftPadding: 24
    rightPadding: 24

    background: Rectangle {
        radius: Theme.buttonRadius
        color: Theme.colors.filledButtonBackground
        opacity: button.enabled ? 1 : 0.6
    }
    contentItem: RowLayout {
        spacing: 8
        BusyIndicator {
            visible: button.busy
            running: button.busy
            implicitWidth: 20
            implicitHeight: 20
        }
        Icon {
            visible: !button.busy && button.iconName !== ""
            glyph: button.iconName
            color: Theme.colors.filledButtonContent
            sourceSize: Qt.size(20, 20)
        }
        Text {
            text: button.text
            color: Theme.colors.filledButtonContent
            font: Theme.text.labelLarge
        }
    }
}
