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

    readonly property alias model: reader
    /// What the window's title names: the book.
    readonly property string windowPlace: reader.title
    readonly property bool keysEnabled: !languageDialog.visible && !sheet.visible
                                        && (StackView.status === StackView.Active || StackView.view === null)

    function leave() {
        reader.close()
        screen.leaveRequested()
    }

    ReaderViewModel {
        id: reader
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
        reader.open(screen.bookId)
        screen.forceActiveFocus()
        // The saved page: shown without animation; its sentence is highlighted, not scrolled to.
        if (reader.currentPage !== 0)
            Qt.callLater(() => pages.jumpTo(Math.floor(reader.currentPage / reader.pagesPerView)))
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
                reader.userInteraction()
        }
    }

    // The reader's keys arrive here only when the focused control has not used them: Space on a
    // focused button presses that button, Left and Right move a focused slider.
    // Back: Escape, Alt+Left and the keyboard's back key. Open popups take their keys first.
    Keys.onPressed: event => {
        if (!screen.keysEnabled)
            return
        const plain = (event.modifiers & ~Qt.KeypadModifier) === Qt.NoModifier
        const back = event.key === Qt.Key_Escape || event.key === Qt.Key_Back
                     || (event.key === Qt.Key_Left && (event.modifiers & Qt.AltModifier))
        if (back)
            screen.leave()
        else if (plain && (event.key === Qt.Key_Space || event.key === Qt.Key_MediaTogglePlayPause)
                 && reader.sentenceCount > 0)
            reader.playPause()
        else if (plain && (event.key === Qt.Key_S || event.key === Qt.Key_MediaStop) && reader.sentenceCount > 0)
            reader.stop()
        else if (drillKey(event))
            event.accepted = true
        else if (plain && (event.key === Qt.Key_Right || event.key === Qt.Key_PageDown))
            reader.nextPage()
        else if (plain && (event.key === Qt.Key_Left || event.key === Qt.Key_PageUp))
            reader.previousPage()
        else
            return
        event.accepted = true
    }
    // The listening drills' keys: R, Shift+R, L, P and G.
    function drillKey(event) {
        const mods = event.modifiers & ~Qt.KeypadModifier
        if (reader.sentenceCount === 0 || (mods !== Qt.NoModifier && mods !== Qt.ShiftModifier))
            return false
        const shifted = mods === Qt.ShiftModifier
        if (event.key === Qt.Key_R)
            shifted ? reader.replaySlower() : reader.replaySentence()
        else if (shifted)
            return false
        else if (event.key === Qt.Key_L)
            reader.toggleLooping()
        else if (event.key === Qt.Key_P)
            reader.togglePauseAfterSentence()
        else if (event.key === Qt.Key_G && reader.pauseAfterSentence)
            reader.toggleShadowingGap()
        else
            return false
        return true
    }
    Shortcut {
        sequences: ["Ctrl+L"]
        enabled: screen.keysEnabled
        onActivated: languageDialog.show()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ReaderTitleBar {
            Layout.fillWidth: true
            visible: reader.controlsVisible
            title: reader.title
            readFraction: reader.readFraction
            languageText: reader.languageButtonText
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
                visible: reader.sentenceCount === 0
                text: "No readable text found."
                color: Theme.colors.text
                font: Theme.text.bodyLarge
            }

            PageView {
                id: pages
                anchors.fill: parent
                visible: reader.sentenceCount > 0
                reader: reader
                bottomInset: reader.controlsVisible ? playbackBar.height : 0
            }

            PlaybackBar {
                id: playbackBar
                visible: reader.sentenceCount > 0
                enabled: reader.controlsVisible
                anchors.left: parent.left
                anchors.right: parent.right
                y: parent.height - (reader.controlsVisible ? height : 0)
                opacity: reader.controlsVisible ? 1 : 0
                Behavior on y { NumberAnimation { duration: 250; easing.type: Easing.InOutCubic } }
                Behavior on opacity { NumberAnimation { duration: 200 } }

                readingState: reader.readingState
                speed: reader.speed
                speedText: reader.speedText
                pageCounter: reader.pageCounter
                pageCount: reader.pageCount
                canGoPrevious: reader.canGoPrevious
                canGoNext: reader.canGoNext
                hint: reader.hint
                onPlayPause: reader.playPause()
                onStop: reader.stop()
                onPrevious: reader.previousPage()
                onNext: reader.nextPage()
                onSpeedMoved: value => reader.speed = value
                looping: reader.looping
                pauseAfterSentence: reader.pauseAfterSentence
                shadowingGap: reader.shadowingGap
                onReplay: reader.replaySentence()
                onReplaySlower: reader.replaySlower()
                onToggleLooping: reader.toggleLooping()
                onTogglePauseAfterSentence: reader.togglePauseAfterSentence()
                onToggleShadowingGap: reader.toggleShadowingGap()
            }
        }
    }

    WordDefinitionSheet {
        id: sheet
        dragMargin: 0
        bookLanguage: reader.bookLocale
        nativeLanguage: reader.nativeLanguage
        sourceTitle: reader.title
    }

    LanguageDialog {
        id: languageDialog
        parent: Overlay.overlay
        reader: reader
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
