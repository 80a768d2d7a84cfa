// The Settings tab: colour scheme, reading font, size and line spacing with a live preview, the
// two languages, and the support links. Every value is read from the display settings and every
// change written there at once; the whole program follows.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavro.Theme
import Tavro.Screens

FocusScope {
    id: screen
    objectName: "settingsScreen"
    readonly property var settings: App.displaySettings

    // The row the keyboard moves to is scrolled into sight.
    Connections {
        target: screen.Window.window
        function onActiveFocusItemChanged() {
            const focused = screen.Window.activeFocusItem
            let inRows = focused
            while (inRows && inRows !== rows)
                inRows = inRows.parent
            if (!inRows)
                return
            const top = focused.mapToItem(rows, 0, 0).y + rows.y
            const bottom = top + focused.height
            if (top < scroller.contentY)
                scroller.contentY = Math.max(0, top - 8)
            else if (bottom > scroller.contentY + scroller.height)
                scroller.contentY = Math.min(scroller.contentHeight - scroller.height, bottom - scroller.height + 8)
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        TitleBar {
            Layout.fillWidth: true
            title: "Settings"
        }

        Flickable {
            id: scroller
            objectName: "settingsList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentHeight: rows.implicitHeight + 32
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { Accessible.name: "Scroll the settings" }

            ColumnLayout {
                id: rows
                width: Math.min(scroller.width - 32, 720)
                x: (scroller.width - width) / 2
                y: 8
                spacing: 0

                SectionHeader { title: "Appearance" }
                ThemeModeTile {
                    Layout.fillWidth: true
                    mode: screen.settings.themeMode
                    onChosen: mode => screen.settings.themeMode = mode
                }
                SectionDivider {}

                SectionHeader { title: "Reading" }
                SettingsTile {
                    objectName: "fontRow"
                    Layout.fillWidth: true
                    glyph: "font"
                    title: "Font"
                    value: screen.settings.fontFamily
                    onActivated: fontPicker.open()
                }
                SliderTile {
                    objectName: "fontSizeRow"
                    Layout.fillWidth: true
                    glyph: "font_size"
                    title: "Font size"
                    valueLabel: SettingsChoices.fontSizeLabel(screen.settings.fontSize)
                    from: 13
                    to: 24
                    divisions: 11
                    value: screen.settings.fontSize
                    onMoved: newValue => screen.settings.fontSize = newValue
                }
                SliderTile {
                    objectName: "lineHeightRow"
                    Layout.fillWidth: true
                    glyph: "line_spacing"
                    title: "Line spacing"
                    valueLabel: SettingsChoices.lineHeightLabel(screen.settings.lineHeight)
                    from: 1.3
                    to: 2.2
                    divisions: 9
                    value: screen.settings.lineHeight
                    onMoved: newValue => screen.settings.lineHeight = newValue
                }
                Rectangle {
                    objectName: "previewBox"
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    Layout.topMargin: 8
                    Layout.bottomMargin: 16
                    implicitHeight: preview.implicitHeight + 32
                    radius: 12
                    color: Theme.palette.panel
                    border.width: 1
                    border.color: Theme.palette.line
                    Text {
                        id: preview
                        objectName: "previewText"
                        x: 16
                        y: 16
                        width: parent.width - 32
                        text: "Das war der Anfang. Die Geschichte begann an einem ruhigen Morgen im Herbst."
                        wrapMode: Text.Wrap
                        color: Theme.colors.text
                        opacity: 0.85
                        font.family: Theme.fontFamily(screen.settings.bodyStyle.family)
                        font.pixelSize: screen.settings.bodyStyle.size
                        lineHeightMode: Text.ProportionalHeight
                        lineHeight: screen.settings.bodyStyle.lineHeight
                        Accessible.role: Accessible.StaticText
                        Accessible.name: "Preview: " + text
                    }
                }
                SectionDivider {}

                SectionHeader { title: "Language defaults" }
                SettingsTile {
                    objectName: "nativeLanguageRow"
                    Layout.fillWidth: true
                    glyph: "translate"
                    title: "My language"
                    value: screen.settings.nativeLanguage
                    onActivated: nativePicker.open()
                }
                SettingsTile {
                    objectName: "bookLanguageRow"
                    Layout.fillWidth: true
                    glyph: "voice"
                    title: "Default book language"
                    value: SettingsChoices.bookLanguageName(screen.settings.bookLanguageTTS)
                    help: "For books whose language Tavro could not tell. Change a book's own language in the reader, under Language & Voice."
                    onActivated: bookLanguagePicker.open()
                }
                SectionDivider {}

                SectionHeader { title: "Support" }
                SettingsTile {
                    objectName: "supportRow"
                    Layout.fillWidth: true
                    glyph: "mail"
                    title: "Contact support"
                    value: SettingsChoices.supportEmailAddress
                    onActivated: linkNotice.show(SettingsChoices.openSupportMail())
                }
                SettingsTile {
                    objectName: "privacyRow"
                    Layout.fillWidth: true
                    glyph: "privacy"
                    title: "Privacy policy"
                    value: "How your data is used"
                    onActivated: linkNotice.show(SettingsChoices.openPrivacyPage())
                }

                Text {
                    objectName: "settingsFooter"
                    Layout.fillWidth: true
                    Layout.topMargin: 40
                    Layout.bottomMargin: 16
                    horizontalAlignment: Text.AlignHCenter
                    text: "TAVRO · Read. Understand. Listen. Progress."
                    color: Theme.palette.muted
                    font: Theme.text.bodySmall
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }
    }

    // What became of a support link: handed on, or where to go without a program for it.
    Notice {
        id: linkNotice
        objectName: "linkNotice"
        durationMs: 8000
    }

    OptionPicker {
        id: fontPicker
        objectName: "fontPicker"
        title: "Choose font"
        options: SettingsChoices.fontFamilies.map(name => ({ value: name, label: "The quick brown fox — " + name,
                                                             family: Theme.fontFamily(SettingsChoices.readingFamilyFor(name)),
                                                             pixelSize: 15 }))
        onPicked: value => screen.settings.fontFamily = value
    }
    OptionPicker {
        id: nativePicker
        objectName: "nativeLanguagePicker"
        title: "Your language"
        options: SettingsChoices.nativeLanguages.map(name => ({ value: name, label: name }))
        onPicked: value => screen.settings.nativeLanguage = value
    }
    OptionPicker {
        id: bookLanguagePicker
        objectName: "bookLanguagePicker"
        title: "Default book language"
        options: SettingsChoices.bookLanguages.map(language => ({ value: language.locale, label: language.name }))
        onPicked: value => screen.settings.bookLanguageTTS = value
    }
}
