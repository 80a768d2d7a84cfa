// The Library tab: title bar with "Add book", the card grid or the empty view, the import
// banner, and the removal dialog. All state and rules live in BookshelfModel.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavro.Theme
import Tavro.Screens

FocusScope {
    id: tab
    objectName: "bookshelfTab"

    signal openRequested(string bookId)

    /// Reads the books and their progress afresh (after the reader was closed).
    function refresh() {
        shelf.refresh()
    }

    function importBook() {
        shelf.beginImport()
        fileDialog.open()
    }
    function askRemove(bookId) {
        if (!tab.removeDialog)
            tab.removeDialog = removeDialogComponent.createObject(tab)
        tab.removeDialog.bookId = bookId
        tab.removeDialog.bookTitle = shelf.titleOf(bookId)
        tab.removeDialog.open()
    }

    // Made when first needed: the shelf's first frame should not wait for a dialog.
    property RemoveBookDialog removeDialog: null

    BookshelfModel {
        id: shelf
        objectName: "bookshelfModel"
        onOpenRequested: bookId => tab.openRequested(bookId)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        TitleBar {
            Layout.fillWidth: true
            title: "TAVRO"

            ToolButton {
                objectName: "addBookButton"
                enabled: !shelf.importing
                ToolTip.visible: hovered
                ToolTip.text: "Add book"
                Accessible.name: "Add book"
                onClicked: tab.importBook()
                contentItem: Item {
                    implicitWidth: 24
                    implicitHeight: 24
                    Icon {
                        anchors.centerIn: parent
                        glyph: "plus"
                        visible: !shelf.importing
                        color: Theme.colors.iconButton
                    }
                    BusyIndicator {
                        anchors.centerIn: parent
                        width: 22
                        height: 22
                        running: shelf.importing
                        visible: shelf.importing
                    }
                }
            }
        }

        // The file on its way to the shelf: its name over a running bar.
        Rectangle {
            objectName: "importProgress"
            visible: shelf.importStatus !== ""
            Layout.fillWidth: true
            implicitHeight: importColumn.implicitHeight + 20
            color: Theme.palette.panel
            ColumnLayout {
                id: importColumn
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                spacing: 6
                Text {
                    objectName: "importProgressText"
                    Layout.fillWidth: true
                    text: shelf.importStatus
                    color: Theme.colors.text
                    font: Theme.text.bodyMedium
                    elide: Text.ElideMiddle
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                // The server reports no share of the work done: the bar runs until it is done.
                ProgressBar {
                    Layout.fillWidth: true
                    indeterminate: true
                    Accessible.name: shelf.importStatus
                }
            }
        }

        EmptyLibrary {
            objectName: "emptyLibrary"
            visible: shelf.count === 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            importing: shelf.importing
            importError: shelf.importError
            onImportRequested: tab.importBook()
        }

        ImportErrorBanner {
            objectName: "importErrorBanner"
            visible: shelf.count > 0 && shelf.importError !== ""
            Layout.fillWidth: true
            text: shelf.importError
            onDismissed: shelf.clearImportError()
        }

        BookGrid {
            id: grid
            objectName: "bookGrid"
            visible: shelf.count > 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            focus: true
            model: shelf
            onOpenRequested: bookId => tab.openRequested(bookId)
            onRemoveRequested: bookId => tab.askRemove(bookId)
        }
    }

    FileChooser {
        id: fileDialog
        objectName: "importChooser"
        title: "Add book"
        nameFilters: ["Books (*.epub *.pdf *.txt *.EPUB *.PDF *.TXT)"]
        onChosen: file => shelf.importFile(file)
        onCancelled: shelf.cancelImport()
    }

    Component {
        id: removeDialogComponent
        RemoveBookDialog {
            onConfirmed: bookId => shelf.removeBook(bookId)
        }
    }
}
