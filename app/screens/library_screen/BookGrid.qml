// The scrolling card grid: cards of the theme's size and spacing, as many per row as fit.
// Arrow keys move the focus, Enter opens and Delete asks to remove the focused book.
import QtQuick
import QtQuick.Controls
import Tavro.Theme
import Tavro.Screens

GridView {
    id: grid
    signal openRequested(string bookId)
    signal removeRequested(string bookId)

    readonly property int spacing: Theme.bookGridSpacing
    readonly property real cardWidth: Math.min(Theme.bookCardMaxWidth, width - 2 * spacing)
    // The grid counts its columns from its whole width; what the filled columns leave over is
    // shared between both sides, so that the rows (or a shelf's only row) stand in the middle.
    readonly property int columns: Math.max(1, Math.min(count, Math.floor(width / cellWidth)))
    readonly property real sideMargin: Math.max(0, (width - columns * cellWidth + spacing) / 2)

    leftMargin: sideMargin
    topMargin: spacing
    rightMargin: 0
    bottomMargin: spacing
    cellWidth: cardWidth + spacing
    cellHeight: Theme.bookCardHeight + spacing
    clip: true
    keyNavigationEnabled: true
    activeFocusOnTab: true
    currentIndex: 0
    highlightFollowsCurrentItem: false
    boundsBehavior: Flickable.StopAtBounds
    reuseItems: true
    ScrollBar.vertical: ScrollBar { Accessible.name: "Scroll the books" }
    Accessible.role: Accessible.List
    Accessible.name: "Books"

    Keys.onReturnPressed: if (currentItem) grid.openRequested(currentItem.bookId)
    Keys.onEnterPressed: if (currentItem) grid.openRequested(currentItem.bookId)
    Keys.onDeletePressed: if (currentItem) grid.removeRequested(currentItem.bookId)
    // The context-menu key and Shift+F10 open the focused card's menu, as on any desktop.
    Shortcut {
        sequences: ["Menu", "Shift+F10"]
        enabled: grid.activeFocus && grid.currentItem !== null
        onActivated: grid.currentItem.openMenu(true)
    }

    delegate: BookCard {
        width: grid.cardWidth
        height: Theme.bookCardHeight
        onOpenRequested: {
            grid.currentIndex = index
            grid.forceActiveFocus()
            grid.openRequested(bookId)
        }
        onRemoveRequested: grid.removeRequested(bookId)
    }
}
