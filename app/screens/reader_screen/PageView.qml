// The swipeable row of views: one page each, or two side by side with a 1-pixel divider. Only the
// views in sight exist. The view in the middle is reported to the reader whenever the view comes
// to rest after a swipe, a jump or an animation.
import QtQuick
import Tavro.Theme
import Tavro.Screens

ListView {
    id: view
    objectName: "pageView"

    required property ReaderViewModel reader
    property real bottomInset: 0
    /// The view in the middle of the page view.
    readonly property int middleView: width > 0 ? Math.floor((contentX - originX + width / 2) / width) : 0

    orientation: ListView.Horizontal
    snapMode: ListView.SnapOneItem
    boundsBehavior: Flickable.StopAtBounds
    flickDeceleration: 4000
    clip: true
    cacheBuffer: 0
    model: reader.viewCount
    onMovementEnded: reader.viewShown(middleView)
    // A new width leaves the content where it was: put the current page's view back in place.
    onWidthChanged: Qt.callLater(view.keepCurrentPage)

    function keepCurrentPage() {
        if (!turn.running)
            positionViewAtIndex(Math.floor(reader.currentPage / reader.pagesPerView), ListView.Beginning)
    }
    function jumpTo(target) {
        turn.stop()
        positionViewAtIndex(target, ListView.Beginning)
        reader.viewShown(target)
    }
    function animateTo(target, duration, easeInOut, then) {
        turn.stop()
        turn.then = then || null
        turn.from = contentX
        turn.to = originX + target * width
        turn.duration = duration
        turn.easing.type = easeInOut ? Easing.InOutCubic : Easing.OutCubic
        turn.start()
    }
    /// Brings a sentence into sight: its view (animated when another view is shown), then the
    /// sentence inside its page's list.
    function follow(target, page, inPage) {
        if (Math.round((contentX - originX) / width) !== target)
            animateTo(target, 350, true,
                      () => scrollToSentence(page, inPage))
        else
            scrollToSentence(page, inPage)
    }
    function scrollToSentence(page, inPage) {
        const shown = itemAtIndex(Math.floor(page / reader.pagesPerView))
        if (!shown)
            return
        const pageItem = shown.pageItem(page)
        if (pageItem)
            pageItem.scrollToSentence(inPage)
    }

    // A tap on the page that no sentence took.
    TapHandler {
        onTapped: view.reader.userInteraction()
    }
    // The text is one stop of the Tab order: there the arrow keys move the word cursor (Up and
    // Down by sentence), Enter opens the word, and Escape puts the cursor away.
    activeFocusOnTab: true
    keyNavigationEnabled: false
    // The word under the cursor draws its own frame.
    readonly property Item focusRingTarget: null
    // The cursor stays where it was while a word's sheet is open over the text.
    onActiveFocusChanged: if (activeFocus && reader.cursorSentence < 0) reader.moveWordCursor(0)
    Keys.onPressed: event => {
        const plain = (event.modifiers & ~Qt.KeypadModifier) === Qt.NoModifier
        if (!plain)
            return
        if (event.key === Qt.Key_Right)
            reader.moveWordCursor(1)
        else if (event.key === Qt.Key_Left)
            reader.moveWordCursor(-1)
        else if (event.key === Qt.Key_Down)
            reader.moveSentenceCursor(1)
        else if (event.key === Qt.Key_Up)
            reader.moveSentenceCursor(-1)
        else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
            reader.openWordAtCursor()
        else if (event.key === Qt.Key_Escape) {
            reader.clearWordCursor()
            view.parent.forceActiveFocus()
        }
        else
            return
        event.accepted = true
    }
    Accessible.role: Accessible.Pane
    Accessible.name: qsTr("Pages")
    Accessible.onPressAction: view.reader.userInteraction()

    NumberAnimation {
        id: turn
        objectName: "pageTurnAnimation"
        property var then: null
        target: view
        property: "contentX"
        onFinished: {
            view.reader.viewShown(view.middleView)
            const next = turn.then
            turn.then = null
            if (next)
                next()
        }
    }

    delegate: Item {
        id: spread
        required property int index
        readonly property int firstPage: index * view.reader.pagesPerView
        readonly property bool twoPages: view.reader.pagesPerView === 2
        readonly property bool hasSecond: twoPages && firstPage + 1 < view.reader.pageCount
        width: view.width
        height: view.height

        function pageItem(page) {
            if (page === firstPage)
                return left
            if (hasSecond && page === firstPage + 1)
                return rightLoader.item
            return null
        }

        PageContent {
            id: left
            x: 0
            width: spread.twoPages ? (parent.width - 1) / 2 : parent.width
            height: parent.height
            page: spread.firstPage
            reader: view.reader
            bottomInset: view.bottomInset
        }
        Rectangle {
            visible: spread.twoPages
            x: left.width
            width: 1
            height: parent.height
            color: Theme.palette.line
        }
        Loader {
            id: rightLoader
            active: spread.hasSecond
            x: left.width + 1
            width: left.width
            height: parent.height
            sourceComponent: PageContent {
                page: spread.firstPage + 1
                reader: view.reader
                bottomInset: view.bottomInset
            }
        }
    }
}
