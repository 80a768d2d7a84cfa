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

    leftMargin: spacing
    topMargin: spacing
    rightMargin: spacing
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

    delegate: BookCard {
        width: grid.cardWidth
        height: Theme.bookCardHeight
        focused: GridView.isCurrentItem && grid.activeFocus
        onOpenRequested: {
            grid.currentIndex = index
            grid.forceActiveFocus()
            grid.openRequested(bookId)
        }
        onRemoveRequested: grid.removeRequested(bookId)
    }
}
