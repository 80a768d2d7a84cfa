// The shell: only the selected tab's screen exists; switching tabs builds it afresh.
import QtQuick
import QtQuick.Layouts
import Tavro.Screens

Item {
    id: shell
    objectName: "libraryScreen"
    property int selectedTab: 0

    Component.onCompleted: App.startVocabularySync()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Loader {
            id: body
            objectName: "tabBody"
            Layout.fillWidth: true
            Layout.fillHeight: true
            focus: true
            sourceComponent: [bookshelfTab, vocabScreen, settingsScreen][shell.selectedTab]
        }
        NavigationBar {
            objectName: "navigationBar"
            Layout.fillWidth: true
            selectedIndex: shell.selectedTab
            onSelected: index => shell.selectedTab = index
        }
    }

    Component {
        id: bookshelfTab
        BookshelfTab {}
    }
    Component {
        id: vocabScreen
        VocabScreen {}
    }
    Component {
        id: settingsScreen
        SettingsScreen {}
    }
}
