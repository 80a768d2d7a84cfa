// The word definition sheet: a modal sheet from the bottom edge for one word of the book.
// The reader keeps one instance and calls openDefinition(word, context) for a tapped word or a
// translated selection.
import QtQuick
import QtQuick.Controls
import Tavro.Theme

Drawer {
    id: sheet
    objectName: "wordDefinitionSheet"

    /// The book's speech locale ("de-DE") and the learner's own language ("English").
    property string bookLanguage
    property string nativeLanguage
    /// The title of the book the word comes from.
    property string sourceTitle
    /// The cleaned word and the sentence it was met in.
    property string word
    property string context

    function openDefinition(word: string, context: string) {
        sheet.word = word
        sheet.context = context
        open()
    }

    edge: Qt.BottomEdge
    modal: true
    width: parent ? parent.width : 0
    height: Math.min(parent ? parent.height * 0.6 : 0, 420)

    Label {
        objectName: "definitionWord"
        anchors.centerIn: parent
        text: sheet.word
        font.pixelSize: 24
        font.bold: true
        Accessible.name: sheet.word
    }
}
