// One sentence drawn word by word. While it is the current sentence every word carries the
// highlight; a tap on a word asks for its definition, a tap elsewhere on the tile reads from here.
// A drag selects words, also across sentences: the page keeps the selection, the tile reports the
// pointer and draws the words of it that fall on this sentence.
import QtQuick
import Tavro.Theme
import Tavro.Screens

Item {
    id: tile

    required property string text
    required property var words
    /// Per word, whether a space follows it; Chinese and Japanese words stand side by side.
    property var spaceAfter: []
    /// Arabic and Hebrew: the words run from the right edge leftwards.
    property bool rightToLeft: false
    required property bool isActive
    /// The reading style: family, size and line height.
    required property var readingStyle
    /// The selected words of this sentence, first to last; -1 when none is selected.
    property int selectedFrom: -1
    property int selectedTo: -1
    /// Words are selected somewhere on the page: a click then only clears the selection.
    property bool pageHasSelection: false
    /// A chapter heading: drawn larger and bold in the heading typeface.
    property bool heading: false
    /// The word the keyboard's word cursor stands on, framed; -1 for none.
    property int cursorWord: -1

    signal tapped()
    signal wordTapped(string word)
    /// A drag began at `from` and is now at `to` (both in this tile's coordinates).
    signal selecting(point from, point to)
    /// A plain click while words are selected, or a right click: the page decides.
    signal clickedWithButton(point at, int button)

    readonly property color baseColor: Theme.colors.text
    readonly property color highlight: withAlpha(Theme.palette.accent, Theme.dark ? 0.24 : 0.18)
    readonly property color selection: withAlpha(Theme.colors.primary, 0.38)
    readonly property string family: heading ? Theme.headingFamily : Theme.fontFamily(readingStyle.family)
    readonly property real bodySize: readingStyle.size > 0 ? readingStyle.size : 18

    implicitHeight: flow.implicitHeight

    function withAlpha(c, a) { return Qt.rgba(c.r, c.g, c.b, a) }

    /// The index of the word at a point of the tile, or -1 between and beside the words.
    function wordAt(x, y) {
        const word = flow.childAt(x, y)
        return word && word.isWord ? word.wordIndex : -1
    }
    /// The word nearest to a point: the word under it, else the last word of its line, else the
    /// first or last word of the sentence.
    function nearestWordAt(x, y) {
        if (y < 0)
            return 0
        if (y >= flow.height)
            return words.length - 1
        let nearest = 0
        for (let i = 0; i < repeater.count; ++i) {
            const word = repeater.itemAt(i)
            if (word.y <= y)
                nearest = i
            const pastPointer = tile.rightToLeft ? word.x < x : word.x + word.width > x
            if (word.y <= y && y < word.y + word.height && pastPointer)
                return i
        }
        return nearest
    }

    // A screen reader moves by sentence: a list item (a button would hide its words), pressed to
    // hear it. Only the sentence being read or focused offers its words, so that a spread is
    // some twenty sentences to move through rather than hundreds of words.
    readonly property bool wordsReachable: tile.isActive || tile.activeFocus
    Accessible.role: Accessible.ListItem
    Accessible.name: tile.text
    Accessible.onPressAction: tile.tapped()

    MouseArea {
        objectName: "sentenceArea"
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        cursorShape: Qt.PointingHandCursor
        preventStealing: true
        property point pressedAt
        property bool dragging: false

        onPressed: mouse => {
            pressedAt = Qt.point(mouse.x, mouse.y)
            dragging = false
        }
        onPositionChanged: mouse => {
            if (!pressed || !(pressedButtons & Qt.LeftButton))
                return
            if (!dragging && Math.abs(mouse.x - pressedAt.x) + Math.abs(mouse.y - pressedAt.y) > 6)
                dragging = true
            if (dragging)
                tile.selecting(pressedAt, Qt.point(mouse.x, mouse.y))
        }
        onClicked: mouse => {
            if (dragging)
                return
            if (mouse.button !== Qt.LeftButton || tile.pageHasSelection) {
                tile.clickedWithButton(Qt.point(mouse.x, mouse.y), mouse.button)
                return
            }
            const index = tile.wordAt(mouse.x, mouse.y)
            if (index >= 0)
                tile.wordTapped(tile.words[index])
            else
                tile.tapped()
        }
    }

    // The spoken sentence's highlight: one rounded shape behind all its lines, as wide as its
    // widest line, rather than a box per word with seams between them.
    Rectangle {
        objectName: "sentenceHighlight"
        x: -6
        y: -2
        width: flow.childrenRect.width + 8
        height: flow.height + 4
        radius: 6
        color: tile.highlight
        opacity: tile.isActive ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 200 } }
    }

    Flow {
        id: flow
        width: parent.width
        layoutDirection: tile.rightToLeft ? Qt.RightToLeft : Qt.LeftToRight

        Repeater {
            id: repeater
            model: tile.words
            delegate: Rectangle {
                required property string modelData
                required property int index
                readonly property bool isWord: true
                readonly property int wordIndex: index
                readonly property bool selected: index >= tile.selectedFrom && index <= tile.selectedTo

                // A word wider than the page (a long run the segmenter could not cut) wraps
                // inside itself rather than running across the gutter.
                width: Math.min(label.implicitWidth, flow.width)
                height: label.height
                radius: 3
                color: selected ? tile.selection : "transparent"
                border.width: index === tile.cursorWord ? 2 : 0
                border.color: Theme.colors.primary
                Behavior on color { ColorAnimation { duration: 200 } }

                Accessible.role: Accessible.Button
                Accessible.name: modelData
                Accessible.ignored: !tile.wordsReachable
                Accessible.onPressAction: tile.wordTapped(modelData)

                Text {
                    id: label
                    width: parent.width
                    text: parent.modelData + (tile.spaceAfter[parent.index] === false ? "" : " ")
                    wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                    font.family: tile.family
                    font.pixelSize: tile.heading ? Math.round(tile.bodySize * 1.4) : tile.bodySize
                    font.weight: tile.heading ? Font.Bold : tile.isActive ? Font.DemiBold : Font.Normal
                    lineHeight: tile.readingStyle.lineHeight > 0 ? tile.readingStyle.lineHeight : 1.0
                    color: tile.isActive || tile.heading ? tile.baseColor : tile.withAlpha(tile.baseColor, 0.72)
                    Behavior on color { ColorAnimation { duration: 200 } }
                }
            }
        }
    }
}
