// The application root: follows the display settings (theme mode) and shows the shell.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tavro.Theme
import Tavro.Screens

ApplicationWindow {
    id: root
    objectName: "tavroApp"
    width: 1120
    height: 780
    minimumWidth: 420
    minimumHeight: 480
    visible: true
    title: App.title
    color: Theme.colors.background

    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.primary: Theme.colors.primary
    Material.accent: Theme.colors.primary
    Material.background: Theme.colors.surface
    Material.foreground: Theme.colors.text
    font.family: Theme.uiFamily
    font.pixelSize: 14

    LibraryScreen {
        anchors.fill: parent
    }
}
