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
    // The size it had when last closed, else the default, held inside the screen's free area: with
    // a large scale factor (QT_SCALE_FACTOR=2) the default alone would reach past the screen.
    readonly property size savedSize: App.displaySettings.windowSize()
    function fitted(wanted, fallback, available) {
        const size = wanted > 0 ? wanted : fallback
        return available > 0 ? Math.min(size, available) : size
    }
    width: fitted(savedSize.width, 1120, Screen.desktopAvailableWidth)
    height: fitted(savedSize.height, 780, Screen.desktopAvailableHeight - 40)
    onClosing: App.displaySettings.setWindowSize(Qt.size(width, height))
    minimumWidth: 420
    minimumHeight: 480
    visible: true
    title: App.windowTitle(stack.currentItem ? stack.currentItem.windowPlace : "")
    color: Theme.colors.background

    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.primary: Theme.colors.primary
    Material.accent: Theme.colors.primary
    Material.background: Theme.colors.surface
    Material.foreground: Theme.colors.text
    font.family: Theme.uiFamily
    font.pixelSize: 14

    KeyboardFocus {
        id: keyboard
        objectName: "keyboardFocus"
        window: root
    }
    // Above the popups' layer, so that it also rings the controls of a dialog or sheet.
    FocusRing {
        objectName: "focusRing"
        parent: root.contentItem.parent
        z: 2000000
        keyboard: keyboard
    }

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

    // Once after a start that found a store damaged: what was kept and where the damaged file is.
    Dialog {
        id: storageNotice
        objectName: "storageNotice"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(480, parent ? parent.width - 48 : 480)
        modal: true
        focus: true
        title: "Some of your data was damaged"
        closePolicy: Popup.CloseOnEscape
        Overlay.modal: Rectangle {
            color: Theme.colors.scrim
        }

        background: Rectangle {
            color: Theme.colors.dialogBackground
            radius: Theme.dialogRadius
        }
        header: Text {
            text: storageNotice.title
            color: Theme.colors.text
            font: Theme.text.headlineSmall
            leftPadding: 24
            rightPadding: 24
            topPadding: 24
        }
        contentItem: Text {
            objectName: "storageNoticeText"
            text: App.storageNotice
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            color: Theme.colors.text
            font: Theme.text.bodyMedium
            wrapMode: Text.Wrap
        }
        footer: DialogButtonBox {
            Button {
                objectName: "storageNoticeOkButton"
                text: "OK"
                flat: true
                focus: true
                Accessible.name: "OK, close this notice"
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
        onClosed: App.dismissStorageNotice()
        Component.onCompleted: if (App.storageNotice.length > 0) open()
    }

    // Books handed to the program (tavro FILE, "Open with Tavro"): the shelf imports them and
    // opens the last, so it is shown with nothing over it.
    Connections {
        target: App
        function onFilesWaiting() {
            stack.pop(null)
            stack.get(0).showTab(0)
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
