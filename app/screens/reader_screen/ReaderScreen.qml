// The reader: one book as pages or two-page spreads, read aloud sentence by sentence with the
// spoken sentence highlighted and followed. All state and rules live in ReaderViewModel.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavro.Theme
import Tavro.Sheets
import Tavro.Screens

FocusScope {
    id: screen
    objectName: "readerScreen"

    required property string bookId
    /// The reader asks its stack to close it; the position is saved by then.
    signal leaveRequested()

    readonly property alias model: book
    readonly property bool keysEnabled: !languageDialog.visible && !sheet.visible
                                        && (StackView.status === StackView.Active || StackView.view === null)

    function leave() {
        book.close()
        screen.leaveRequested()
    }

    ReaderViewModel {
        id: book
        objectName: "readerViewModel"
        windowWidth: screen.Window.width
        onJumpToView: view => pages.jumpTo(view)
        onAnimateToView: (view, durationMs, easeInOut) => pages.animateTo(view, durationMs, easeInOut)
        onFollowSentence: (view, page, inPage) => Qt.callLater(pages.follow, view, page, inPage)
        onDefinitionRequested: (word, context) => sheet.openDefinition(word, context)
        onNoVoiceNotice: message => notice.show(message)
        onSpeechNotice: message => notice.show(message)
    }

    Component.onCompleted: {
        book.open(screen.bookId)
        screen.forceActiveFocus()
        // The saved page: shown without animation; its sentence is highlighted, not scrolled to.
        if (book.currentPage !== 0)
            Qt.callLater(() => pages.jumpTo(Math.floor(book.currentPage / book.pagesPerView)))
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.background
    }

    // Taps that no word, sentence or control takes; the mouse's back button leaves.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.BackButton
        onClicked: mouse => {
            if (mouse.button === Qt.BackButton)
                screen.leave()
            else
                book.userInteraction()
        }
        Accessible.role: Accessible.Button
        Accessible.name: qsTr("Show controls")
        Accessible.onPressAction: book.userInteraction()
    }

    Shortcut {
        sequences: ["Space"]
        enabled: screen.keysEnabled && book.sentenceCount > 0
        onActivated: book.playPause()
    }
    Shortcut {
        sequences: ["Right", "PgDown"]
        enabled: screen.keysEnabled
        onActivated: book.nextPage()
    }
    Shortcut {
        sequences: ["Left", "PgUp"]
        enabled: screen.keysEnabled
        onActivated: book.previousPage()
    }
    // Back: Escape, Alt+Left and the keyboard's back key. Open popups take their keys first.
    Keys.onPressed: event => {
        const back = event.key === Qt.Key_Escape || event.key === Qt.Key_Back
                     || (event.key === Qt.Key_Left && (event.modifiers & Qt.AltModifier))
        if (back && screen.keysEnabled) {
            event.accepted = true
            screen.leave()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ReaderTitleBar {
            Layout.fillWidth: true
            visible: book.controlsVisible
            title: book.title
            readFraction: book.readFraction
            languageText: book.languageButtonText
            onBack: screen.leave()
            onLanguageRequested: languageDialog.show()
        }

        Item {
            id: body
            Layout.fillWidth: true
            Layout.fillHeight: true

            Text {
                objectName: "noReadableText"
                anchors.centerIn: parent
                visible: book.sentenceCount === 0
                text: "No readable text found."
                color: Theme.colors.text
                font: Theme.text.bodyLarge
            }

            PageView {
                id: pages
                anchors.fill: parent
                visible: book.sentenceCount > 0
                reader: book
                bottomInset: book.controlsVisible ? playbackBar.height : 0
            }

            PlaybackBar {
                id: playbackBar
                visible: book.sentenceCount > 0
                enabled: book.controlsVisible
                anchors.left: parent.left
                anchors.right: parent.right
                y: parent.height - (book.controlsVisible ? height : 0)
                opacity: book.controlsVisible ? 1 : 0
                Behavior on y { NumberAnimation { duration: 250; easing.type: Easing.InOutCubic } }
                Behavior on opacity { NumberAnimation { duration: 200 } }

                readingState: book.readingState
                speed: book.speed
                speedText: book.speedText
                pageCounter: book.pageCounter
                pageCount: book.pageCount
                canGoPrevious: book.canGoPrevious
                canGoNext: book.canGoNext
                hint: book.hint
                onPlayPause: book.playPause()
                onStop: book.stop()
                onPrevious: book.previousPage()
                onNext: book.nextPage()
                onSpeedMoved: value => book.speed = value
            }
        }
    }

    WordDefinitionSheet {
        id: sheet
        dragMargin: 0
        bookLanguage: book.bookLocale
        nativeLanguage: book.nativeLanguage
        sourceTitle: book.title
    }

    LanguageDialog {
        id: languageDialog
        parent: Overlay.overlay
        reader: book
    }

    Popup {
        id: notice
        objectName: "noVoiceNotice"
        property string message
        function show(text) {
            message = text
            open()
            noticeTimer.restart()
        }
        parent: Overlay.overlay
        x: (parent.width - width) / 2
        y: parent.height - height - 24
        width: Math.min(parent.width - 32, 560)
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        padding: 14
        background: Rectangle {
            radius: 8
            color: Theme.dark ? "#EDE4D8" : "#2E2620"
        }
        contentItem: Text {
            text: notice.message
            wrapMode: Text.WordWrap
            color: Theme.dark ? "#1E1812" : "#F6EFE6"
            font: Theme.text.bodyMedium
        }
        Timer {
            id: noticeTimer
            interval: 8000
            onTriggered: notice.close()
        }
    }
}
