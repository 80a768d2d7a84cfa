// The application root: follows the display settings (theme mode) and shows the shell, with
// the reader pushed over it while a book is open.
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

    // The shell at the bottom; a book opens as a full-window page over it.
    StackView {
        id: stack
        objectName: "pageStack"
        anchors.fill: parent
        focus: true
        initialItem: shell

        // The reader slides in from the right over the shell and out again.
        pushEnter: Transition {
            XAnimator { from: stack.width; to: 0; duration: 220; easing.type: Easing.OutCubic }
        }
        pushExit: Transition {
            OpacityAnimator { from: 1; to: 1; duration: 220 }
        }
        popEnter: Transition {
            OpacityAnimator { from: 1; to: 1; duration: 220 }
        }
        popExit: Transition {
            XAnimator { from: 0; to: stack.width; duration: 220; easing.type: Easing.InCubic }
        }
    }

    Component {
        id: shell
        LibraryScreen {
            onOpenBookRequested: bookId => root.openBook(bookId)
        }
    }

    // The reader is named by its file, not used as a type here, so that it is compiled when a book
    // is first opened rather than before the first frame.
    function openBook(bookId) {
        const readerScreen = stack.push(Qt.resolvedUrl("reader_screen/ReaderScreen.qml"), {bookId: bookId})
        if (readerScreen)
            readerScreen.leaveRequested.connect(() => stack.pop())
    }
}
