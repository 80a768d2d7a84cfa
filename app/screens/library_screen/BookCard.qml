// One book: its cover (image or drawn), the menu with "Remove", and the reading progress.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavro.Theme
import Tavro.Screens

Item {
    id: card
    objectName: "bookCard_" + bookId

    required property int index
    required property string bookId
    required property string title
    required property string author
    required property int pages
    required property color coverColor
    required property url coverImage
    required property bool hasCoverImage
    required property real progressFraction
    required property bool showsProgress
    required property string progressText
    // The window's focus ring goes round the whole card, with the cover's corners.
    readonly property Item focusRingTarget: card
    readonly property real focusRingRadius: Theme.coverRadius
    required property string spokenName
    property bool focused: false
    property Menu menu: null

    signal openRequested()
    signal removeRequested()

    /// Opens the card's menu under its "⋮" button; from the keyboard with its first item current.
    function openMenu(fromKeyboard) {
        if (!card.menu)
            card.menu = cardMenu.createObject(menuButton)
        card.menu.popup(menuButton, 0, menuButton.height)
        if (fromKeyboard) {
            // The menu keeps its current item from one opening to the next, so setting the index
            // again moves nothing: the item is handed the focus itself, or it stays on the card.
            card.menu.currentIndex = 0
            card.menu.itemAt(0).forceActiveFocus(Qt.MenuBarFocusReason)
        }
    }

    // A list item, not a button: a button hides its children, and the card's menu button is one.
    Accessible.role: Accessible.ListItem
    Accessible.name: spokenName
    Accessible.onPressAction: card.openRequested()

    MouseArea {
        objectName: "cardArea"
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: card.openRequested()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 8

        Item {
            id: cover
            Layout.fillWidth: true
            Layout.fillHeight: true

            // Only the kind of cover the book has is made.
            Loader {
                anchors.fill: parent
                sourceComponent: card.hasCoverImage ? imageCover : drawnCover
            }
            Component {
                id: drawnCover
                DrawnCover {
                    coverColor: card.coverColor
                    title: card.title
                    author: card.author
                }
            }
            Component {
                id: imageCover
                ImageCover {
                    cover: card.coverImage
                    title: card.title
                    author: card.author
                }
            }

            Rectangle {
                id: menuButton
                objectName: "cardMenuButton"
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.margins: 8
                width: 32
                height: 32
                radius: 16
                color: Qt.rgba(0, 0, 0, 0.45)
                Accessible.role: Accessible.Button
                Accessible.name: "More options for " + card.title
                Accessible.onPressAction: card.openMenu()
                Icon {
                    anchors.centerIn: parent
                    glyph: "more"
                    color: "white"
                    sourceSize: Qt.size(20, 20)
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: card.openMenu(false)
                }
                // Made when first opened: a menu per card would double what a card costs to make.
                Component {
                    id: cardMenu
                    Menu {
                        objectName: "cardMenu"
                        title: "Options for " + card.title
                        MenuItem {
                            objectName: "removeMenuItem"
                            text: "Remove"
                            icon.source: "qrc:/assets/icons/delete.svg"
                            onTriggered: card.removeRequested()
                        }
                    }
                }
            }
        }

        // The bar's room is kept on every card, so that covers are of one height along a row.
        Item {
            Layout.fillWidth: true
            implicitHeight: 4
            Rectangle {
                objectName: "progressBar"
                visible: card.showsProgress
                anchors.fill: parent
                radius: 2
                color: Theme.colors.divider
                Rectangle {
                    width: parent.width * card.progressFraction
                    height: parent.height
                    radius: 2
                    color: card.coverColor
                }
            }
        }
        Text {
            objectName: "progressText"
            Layout.fillWidth: true
            text: card.progressText
            color: Theme.palette.muted
            font: Theme.text.bodySmall
            elide: Text.ElideRight
        }
    }
}
