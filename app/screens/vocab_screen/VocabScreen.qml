// The Vocabulary tab: the saved words newest first, a search over word, meaning and book title,
// deletion by a swipe (or the Delete key, or the tile's delete button) with a few seconds to undo
// it (the notice's button or Ctrl+Z), and the CSV export.
// The shell builds it afresh each time the tab is selected, so the search starts empty.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavro.Theme
import Tavro.Screens

FocusScope {
    id: screen
    objectName: "vocabScreen"

    VocabularyModel {
        id: words
        objectName: "vocabularyModel"
        onExportFinished: message => notice.show(message)
        onWordRemoved: word => notice.show("\u201C" + word + "\u201D deleted.", "Undo")
    }

    // The keyboard's way back while the notice offers it, wherever the focus is in the tab.
    Keys.onPressed: event => {
        if (event.matches(StandardKey.Undo) && notice.visible && notice.actionText !== "") {
            notice.trigger()
            event.accepted = true
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        TitleBar {
            Layout.fillWidth: true
            title: "Vocabulary"

            ToolButton {
                objectName: "exportButton"
                visible: words.total >= 1
                ToolTip.visible: hovered
                ToolTip.text: "Export CSV"
                Accessible.name: "Export CSV"
                onClicked: exportChooser.open()
                Accessible.onPressAction: exportChooser.open()
                contentItem: Item {
                    implicitWidth: 24
                    implicitHeight: 24
                    Icon {
                        anchors.centerIn: parent
                        glyph: "download"
                        color: Theme.colors.iconButton
                    }
                }
            }
        }

        SearchField {
            id: search
            objectName: "searchField"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 8
            focus: true
            onTextChanged: words.searchText = text
            KeyNavigation.down: list
        }

        Text {
            objectName: "countLine"
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.topMargin: 10
            Layout.bottomMargin: 4
            visible: words.total >= 1
            text: words.countLine
            color: Theme.palette.muted
            font: Theme.text.bodySmall
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        ListView {
            id: list
            objectName: "vocabList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: words.count > 0
            clip: true
            model: words
            activeFocusOnTab: true
            keyNavigationEnabled: true
            highlightFollowsCurrentItem: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { Accessible.name: "Scroll the saved words" }
            Accessible.role: Accessible.List
            Accessible.name: "Saved words"

            Keys.onDeletePressed: {
                if (currentItem)
                    words.remove(currentItem.entryId)
            }

            delegate: VocabTile {
                width: ListView.view.width
                showsDivider: index < ListView.view.count - 1
                focused: ListView.isCurrentItem && ListView.view.activeFocus
                onRemoveRequested: words.remove(entryId)
            }
        }

        EmptyVocab {
            objectName: "emptyVocab"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: words.count === 0
            searching: words.searchText !== ""
        }
    }

    FileChooser {
        id: exportChooser
        objectName: "exportChooser"
        title: "Export CSV"
        saving: true
        defaultFileName: "tavro-vocabulary.csv"
        fileSuffix: ".csv"
        nameFilters: ["CSV files (*.csv)"]
        onChosen: file => words.exportTo(file)
    }

    Notice {
        id: notice
        durationMs: 6000
        onActionTriggered: words.undoRemove()
    }
}
