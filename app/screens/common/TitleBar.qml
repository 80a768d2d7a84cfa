// A flat title bar with a centred Playfair title and optional actions on the right.
import QtQuick
import QtQuick.Layouts
import Tavro.Theme
import Tavro.Screens

Rectangle {
    id: bar
    property string title
    default property alias actions: actionRow.data

    implicitHeight: 64
    color: Theme.colors.appBarBackground

    Text {
        anchors.centerIn: parent
        text: bar.title
        color: Theme.colors.appBarForeground
        font: Theme.text.appBarTitle
    }
    RowLayout {
        id: actionRow
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
    }
}
