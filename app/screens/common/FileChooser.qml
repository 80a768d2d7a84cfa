// Opens a file dialog to open or save one file. When no dialog can be shown (a module missing,
// the dialog failing to load), it says so in a message instead and reports a cancellation: a
// file dialog never takes the program down.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavro.Theme
import Tavro.Screens

Item {
    id: chooser

    property string title
    property var nameFilters: []
    /// Save instead of open; `defaultFileName` is proposed.
    property bool saving: false
    property string defaultFileName
    /// Saving: added to a name typed without it (".csv").
    property string fileSuffix
    /// Where the dialog starts; the user's documents when empty.
    property url folder

    signal chosen(url file)
    signal cancelled()

    function open() {
        const problem = FileDialogSupport.problem()
        if (problem !== "") {
            fail(problem)
            return
        }
        if (!loader.item) {
            loader.source = Qt.resolvedUrl("PlatformFileDialog.qml")
            if (loader.status !== Loader.Ready || !loader.item) {
                loader.source = ""
                fail("The file dialog could not be opened.")
                return
            }
        }
        const dialog = loader.item
        dialog.title = chooser.title
        dialog.nameFilters = chooser.nameFilters
        dialog.saving = chooser.saving
        dialog.currentFolder = chooser.folder.toString() !== "" ? chooser.folder : FileDialogSupport.documentsFolder()
        if (chooser.saving && chooser.defaultFileName !== "")
            dialog.selectedFile = FileDialogSupport.fileIn(chooser.folder, chooser.defaultFileName)
        dialog.open()
        if (chooser.saving)
            FileDialogSupport.enableSaveWhileNamed(chooser, dialog.acceptLabel)
    }

    function fail(message) {
        if (!chooser.failure)
            chooser.failure = failureDialog.createObject(chooser)
        chooser.failure.text = message
        chooser.failure.open()
        chooser.cancelled()
    }

    // An existing file is replaced only once the user has said so; otherwise nothing is written.
    function confirmReplacing(target) {
        if (!chooser.replacing)
            chooser.replacing = replaceDialog.createObject(chooser)
        chooser.replacing.target = target
        chooser.replacing.open()
    }

    // Keeping the existing file leads back to the dialog with the name the user typed, so that
    // another name can be typed instead of starting over.
    function chooseAgain(target) {
        const dialog = loader.item
        dialog.selectedFile = target
        dialog.open()
        FileDialogSupport.enableSaveWhileNamed(chooser, dialog.acceptLabel)
    }

    // Made when first needed, which is seldom.
    property Dialog failure: null
    property Dialog replacing: null

    Loader {
        id: loader
        objectName: "fileDialogLoader"
        Connections {
            target: loader.item
            function onAccepted() {
                if (!chooser.saving) {
                    chooser.chosen(loader.item.selectedFile)
                    return
                }
                const dialog = loader.item
                const target = FileDialogSupport.saveTarget(dialog.currentFolder, dialog.selectedFile, chooser.fileSuffix)
                if (target.toString() === "")
                    dialog.open()
                else if (FileDialogSupport.exists(target))
                    chooser.confirmReplacing(target)
                else
                    chooser.chosen(target)
            }
            function onRejected() {
                chooser.cancelled()
            }
        }
    }

    Component {
        id: replaceDialog
        Dialog {
            id: replace
            objectName: "replaceFileDialog"
            property url target
            parent: Overlay.overlay
            anchors.centerIn: parent
            width: Math.min(420, parent ? parent.width - 48 : 420)
            modal: true
            focus: true
            title: "Replace the file?"
            Overlay.modal: Rectangle {
                color: Theme.colors.scrim
            }
            onAccepted: chooser.chosen(replace.target)
            onRejected: chooser.chooseAgain(replace.target)
            footer: DialogButtonBox {
                Button {
                    objectName: "replaceFileButton"
                    text: "Replace"
                    Accessible.name: text
                    Accessible.onPressAction: replace.accept()
                    DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
                }
                Button {
                    objectName: "keepFileButton"
                    text: "Keep it"
                    Accessible.name: text
                    Accessible.onPressAction: replace.reject()
                    DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
                }
            }
            Label {
                objectName: "replaceFileText"
                width: parent.width
                wrapMode: Text.Wrap
                text: "\u201C" + FileDialogSupport.displayName(replace.target) + "\u201D already exists. Replacing it overwrites what it holds."
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }

    Component {
        id: failureDialog
        Dialog {
            objectName: "fileDialogFailure"
            property alias text: failureText.text
            parent: Overlay.overlay
            anchors.centerIn: parent
            width: Math.min(420, parent ? parent.width - 48 : 420)
            modal: true
            focus: true
            title: "No file dialog"
            Overlay.modal: Rectangle {
                color: Theme.colors.scrim
            }
            standardButtons: Dialog.Ok
            Label {
                id: failureText
                objectName: "fileDialogFailureText"
                width: parent.width
                wrapMode: Text.Wrap
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
}
