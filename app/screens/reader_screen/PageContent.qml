// One page: its sentences in a vertically scrolling list (only the tiles in sight are built), with
// an 18-pixel gap before each paragraph but the first, or "No text on this page.". Words can be
// selected across sentences by dragging; the context menu copies or translates the selection.
import QtQuick
import QtQuick.Controls
import Tavro.Theme
import Tavro.Screens

Item {
    id: content
    objectName: "pageContent_" + page

    required property int page
    required property ReaderViewModel reader
    /// Room kept free under the last sentence for the playback bar.
    property real bottomInset: 0

    readonly property var rows: reader.pageRows(page)

    // The words selected by dragging, also across sentences.
    PageSelection {
        id: pageSelection
        rows: content.rows
    }

    /// Scrolls so that the page's sentence j stands a quarter of the height below the top.
    function scrollToSentence(j) {
        if (j < 0 || j >= list.count)
            return
        let tileItem = list.itemAtIndex(j)
        if (!tileItem) {
            // Not built yet (far below the part in sight): bring it in first.
            list.positionViewAtIndex(j, ListView.Center)
            tileItem = list.itemAtIndex(j)
            if (!tileItem)
                return
        }
        const top = list.originY - list.topMargin
        const bottom = Math.max(top, list.originY + list.contentHeight + list.bottomMargin - list.height)
        scroll.to = Math.min(bottom, Math.max(top, tileItem.y - list.height * 0.25))
        scroll.from = list.contentY
        scroll.restart()
    }

    // The sentence and word nearest to a point of the list.
    function wordNear(point) {
        let row = list.itemAt(point.x + list.contentX, point.y + list.contentY)
        if (!row) {
            // Above the first or below the last built tile: the nearest built one.
            const above = point.y + list.contentY < list.originY
            row = list.itemAtIndex(above ? 0 : list.count - 1)
            if (!row)
                return null
        }
        const local = row.tile.mapFromItem(list, point.x, point.y)
        return {sentence: row.index, word: row.tile.nearestWordAt(local.x, local.y)}
    }
    // A drag on a tile from one point to another: from the word pressed to the word nearest the
    // pointer, which may be in another sentence.
    function select(tileItem, sentence, from, to) {
        const start = tileItem.wordAt(from.x, from.y)
        const end = wordNear(tileItem.mapToItem(list, to.x, to.y))
        pageSelection.select(sentence, start >= 0 ? start : tileItem.nearestWordAt(from.x, from.y),
                             end ? end.sentence : -1, end ? end.word : -1)
    }
    function copySelection() {
        reader.copyText(pageSelection.selectedText())
    }

    Text {
        objectName: "emptyPageText_" + content.page
        anchors.centerIn: parent
        visible: content.rows.length === 0
        text: "No text on this page."
        color: Theme.palette.muted
        font: Theme.text.bodyMedium
    }

    Shortcut {
        sequences: [StandardKey.Copy]
        enabled: pageSelection.hasSelection
        onActivated: content.copySelection()
    }

    Menu {
        id: selectionMenu
        objectName: "selectionMenu"
        modal: true
        dim: false
        MenuItem {
            objectName: "copyMenuItem"
            text: "Copy"
            enabled: pageSelection.hasSelection
            onTriggered: content.copySelection()
        }
        MenuItem {
            objectName: "selectAllMenuItem"
            text: "Select all"
            onTriggered: pageSelection.selectAll()
        }
        MenuItem {
            objectName: "translateMenuItem"
            text: "Translate"
            enabled: pageSelection.hasSelection
            onTriggered: {
                // As the copy action would: the selection goes to the clipboard, which is read back.
                content.copySelection()
                selectionMenu.close()
                pageSelection.clear()
                content.reader.translateClipboardSoon()
            }
        }
    }

    // The reading font's measure, for the width of the column, which stands in the middle.
    FontMetrics {
        id: measure
        font.family: Theme.fontFamily(App.displaySettings.bodyStyle.family)
        font.pixelSize: App.displaySettings.bodyStyle.size > 0 ? App.displaySettings.bodyStyle.size : 18
    }

    ListView {
        id: list
        objectName: "sentenceList_" + content.page
        // Ends above the control bar while it shows: no line is hidden under it.
        anchors.fill: parent
        anchors.bottomMargin: content.bottomInset
        visible: content.rows.length > 0
        clip: true
        topMargin: 24
        bottomMargin: 24
        leftMargin: 28
        rightMargin: 28
        cacheBuffer: height
        boundsBehavior: Flickable.StopAtBounds
        model: content.rows
        // Always drawn while the page is longer than its room, so that it shows the page scrolls.
        ScrollBar.vertical: ScrollBar {
            policy: list.contentHeight > list.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
            Accessible.name: qsTr("Scroll page %1").arg(content.page + 1)
        }

        // A tap beside the sentences shows the controls; a screen reader presses the page instead.
        TapHandler {
            onTapped: content.reader.userInteraction()
        }
        Accessible.role: Accessible.List
        Accessible.name: qsTr("Page %1").arg(content.page + 1)
        Accessible.onPressAction: content.reader.userInteraction()

        NumberAnimation {
            id: scroll
            target: list
            property: "contentY"
            duration: 300
            easing.type: Easing.OutCubic
        }

        delegate: Item {
            id: row
            required property var modelData
            required property int index
            readonly property alias tile: sentence
            readonly property var range: pageSelection.ranges[index]
            width: list.width - list.leftMargin - list.rightMargin
            implicitHeight: sentence.implicitHeight + (modelData.gapBefore ? 18 : 0) + 6

            SentenceTile {
                id: sentence
                objectName: "sentence_" + row.modelData.index
                x: (parent.width - width) / 2
                y: row.modelData.gapBefore ? 18 : 0
                width: content.reader.columnWidth(parent.width, measure.averageCharacterWidth)
                text: row.modelData.text
                words: row.modelData.words
                spaceAfter: row.modelData.spaceAfter
                rightToLeft: row.modelData.rightToLeft
                isActive: row.modelData.index === content.reader.currentIndex
                heading: row.modelData.heading
                cursorWord: row.modelData.index === content.reader.cursorSentence ? content.reader.cursorWord : -1
                readingStyle: App.displaySettings.bodyStyle
                selectedFrom: row.range[0]
                selectedTo: row.range[1]
                pageHasSelection: pageSelection.hasSelection
                onTapped: content.reader.tapSentence(row.modelData.index)
                onWordTapped: word => content.reader.openDefinition(word, row.modelData.text)
                onSelecting: (from, to) => content.select(sentence, row.index, from, to)
                onClickedWithButton: (at, button) => {
                    if (button === Qt.RightButton) {
                        const point = sentence.mapToItem(content, at.x, at.y)
                        selectionMenu.popup(content, point.x, point.y)
                    } else {
                        pageSelection.clear()
                    }
                }
            }
        }
    }
}
