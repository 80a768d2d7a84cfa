// The word definition sheet: a modal sheet from the bottom edge for one word of the book, with
// its meaning in the sentence, its conjugation when it is a verb, and a control to save it.
// The reader keeps one instance and calls openDefinition(word, context) for a tapped word or a
// translated selection; reading goes on while the sheet is open.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Tavro.Theme
import Tavro.Sheets

Drawer {
    id: sheet
    objectName: "wordDefinitionSheet"

    /// The book's speech locale ("de-DE") and the learner's own language ("English").
    property string bookLanguage: "de-DE"
    property string nativeLanguage: "English"
    /// The title of the book the word comes from.
    property string sourceTitle
    /// The cleaned word and the sentence it was met in.
    property string word
    property string context

    readonly property alias definition: model

    function openDefinition(word: string, context: string) {
        sheet.word = word
        sheet.context = context
        model.open(word, context, sheet.bookLanguage, sheet.nativeLanguage, sheet.sourceTitle)
        open()
    }

    edge: Qt.BottomEdge
    modal: true
    focus: true
    interactive: opened
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: parent ? parent.width : 0
    height: Math.min(parent ? parent.height * 0.8 : 0, Math.max(content.implicitHeight + 8, 200))
    // From the moment it starts to go: a reply arriving during the closing slide is dropped too.
    onAboutToHide: model.close()
    // Escape reaches the sheet only with the focus in it.
    onOpened: forceActiveFocus()

    // A dark scrim in both themes: the style's own dims the dark page with a light veil.
    Overlay.modal: Rectangle {
        color: Theme.colors.scrim
    }

    WordDefinitionModel {
        id: model
        objectName: "definitionModel"
    }

    background: Item {
        // Round top corners, square bottom corners.
        Rectangle {
            anchors.fill: parent
            radius: Theme.sheetRadius
            color: Theme.colors.sheetBackground
        }
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: Theme.sheetRadius
            color: Theme.colors.sheetBackground
        }
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentHeight: content.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { Accessible.name: "Scroll the definition" }
        // The sheet itself is a popup, which cannot carry a name; its content names it.
        Accessible.role: Accessible.Dialog
        Accessible.name: "Definition of " + sheet.word

        ColumnLayout {
            id: content
            width: Math.min(scroller.width, 760)
            x: (scroller.width - width) / 2
            spacing: 0

            Rectangle {
                objectName: "dragHandle"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 10
                Layout.bottomMargin: 6
                implicitWidth: 40
                implicitHeight: 4
                radius: 2
                color: Theme.palette.line
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 12
                spacing: 4
                Text {
                    objectName: "definitionWord"
                    Layout.fillWidth: true
                    text: sheet.word
                    color: Theme.palette.accent
                    font.family: Theme.text.headlineSmall.family
                    font.pixelSize: 28
                    font.weight: Font.Bold
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.Heading
                    Accessible.name: sheet.word
                }
                ToolButton {
                    objectName: "saveWordButton"
                    enabled: !model.saved
                    ToolTip.visible: hovered
                    ToolTip.text: Accessible.name
                    Accessible.name: model.saved ? "Saved to vocabulary" : "Save to vocabulary"
                    onClicked: model.save()
                    Accessible.onPressAction: model.save()
                    contentItem: Item {
                        implicitWidth: 24
                        implicitHeight: 24
                        IconImage {
                            anchors.centerIn: parent
                            sourceSize: Qt.size(24, 24)
                            source: model.saved ? "qrc:/assets/icons/bookmark_filled.svg"
                                                : "qrc:/assets/icons/bookmark_outlined.svg"
                            color: model.saved ? Theme.palette.accent : Theme.colors.iconButton
                        }
                    }
                }
                ToolButton {
                    objectName: "closeSheetButton"
                    ToolTip.visible: hovered
                    ToolTip.text: "Close"
                    Accessible.name: "Close"
                    onClicked: sheet.close()
                    Accessible.onPressAction: sheet.close()
                    contentItem: Item {
                        implicitWidth: 24
                        implicitHeight: 24
                        IconImage {
                            anchors.centerIn: parent
                            sourceSize: Qt.size(24, 24)
                            source: "qrc:/assets/icons/close.svg"
                            color: Theme.colors.iconButton
                        }
                    }
                }
            }

            Text {
                objectName: "saveFailureText"
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                Layout.bottomMargin: 6
                visible: model.saveFailureText.length > 0
                text: model.saveFailureText
                wrapMode: Text.Wrap
                color: Theme.colors.error
                font: Theme.text.bodyMedium
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }

            Text {
                objectName: "nativeLanguageLine"
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                text: sheet.nativeLanguage
                color: Theme.palette.muted
                font.family: Theme.text.labelSmall.family
                font.pixelSize: 12
                font.letterSpacing: 1.2
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            Rectangle {
                Layout.fillWidth: true
                Layout.topMargin: 14
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                implicitHeight: 1
                color: Theme.colors.divider
            }

            BusyIndicator {
                objectName: "definitionLoading"
                Layout.alignment: Qt.AlignHCenter
                Layout.margins: 24
                visible: model.loading
                running: visible
                Accessible.name: "Loading the definition"
            }

            ErrorTile {
                objectName: "definitionError"
                Layout.fillWidth: true
                Layout.margins: 24
                visible: !model.loading && model.failed
                details: model.failureText
                onRetryRequested: model.retry()
            }

            Text {
                objectName: "definitionMeaning"
                Layout.fillWidth: true
                Layout.margins: 24
                visible: !model.loading && !model.failed
                text: model.meaning
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.colors.text
                font: Theme.text.bodyLarge
                lineHeightMode: Text.ProportionalHeight
                lineHeight: 1.65
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            Rectangle {
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                implicitHeight: 1
                visible: model.showsConjugation
                color: Theme.colors.divider
            }

            ConjugationSection {
                objectName: "conjugationSection"
                Layout.fillWidth: true
                Layout.margins: 24
                visible: model.showsConjugation
                heading: model.conjugationHeading
                tenses: model.tenses
            }
        }
    }
}
