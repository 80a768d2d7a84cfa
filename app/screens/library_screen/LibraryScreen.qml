// The shell: only the selected tab's screen exists; switching tabs builds it afresh.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavro.Screens

Item {
    id: shell
    objectName: "libraryScreen"
    property int selectedTab: 0
    /// What the window's title names: the tab shown.
    readonly property string windowPlace: navigation.destinations[selectedTab].label
    /// A book of the shelf is to be opened in the reader.
    signal openBookRequested(string bookId)

    Component.onCompleted: App.startVocabularySync()
    // Back from the reader: the shelf shows the progress it saved.
    StackView.onActivated: {
        if (body.item && body.item.refresh)
            body.item.refresh()
        body.forceActiveFocus()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Loader {
            id: body
            objectName: "tabBody"
            Layout.fillWidth: true
            Layout.fillHeight: true
            focus: true
            // By file, so that a tab is compiled when it is first shown, not before the first frame.
            source: ["BookshelfTab.qml", "../vocab_screen/VocabScreen.qml",
                     "../settings_screen/SettingsScreen.qml"][shell.selectedTab]
        }
        NavigationBar {
            id: navigation
            objectName: "navigationBar"
            Layout.fillWidth: true
            selectedIndex: shell.selectedTab
            onSelected: index => shell.selectedTab = index
        }
    }

    // The tabs from the keyboard, as desktop programs switch theirs; not while the reader is over
    // the shell.
    readonly property bool keysEnabled: StackView.status === StackView.Active || StackView.view === null
    function showTab(index) {
        shell.selectedTab = (index + 3) % 3
    }
    Shortcut {
        sequences: ["Ctrl+1"]
        enabled: shell.keysEnabled
        onActivated: shell.showTab(0)
    }
    Shortcut {
        sequences: ["Ctrl+2"]
        enabled: shell.keysEnabled
        onActivated: shell.showTab(1)
    }
    Shortcut {
        sequences: ["Ctrl+3"]
        enabled: shell.keysEnabled
        onActivated: shell.showTab(2)
    }
    Shortcut {
        sequences: ["Ctrl+Tab", "Ctrl+PgDown"]
        enabled: shell.keysEnabled
        onActivated: shell.showTab(shell.selectedTab + 1)
    }
    Shortcut {
        sequences: ["Ctrl+Shift+Tab", "Ctrl+Backtab", "Ctrl+PgUp"]
        enabled: shell.keysEnabled
        onActivated: shell.showTab(shell.selectedTab - 1)
    }

    // The shelf's request to open a book.
    Connections {
        target: body.item
        ignoreUnknownSignals: true
        function onOpenRequested(bookId) {
            shell.openBookRequested(bookId)
        }
    }
}
