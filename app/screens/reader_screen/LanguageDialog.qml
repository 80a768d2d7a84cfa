// "Language & Voice": the learner's language, the book language, and a voice for it with the
// gender chips and a sample. Nothing reaches the reader or the settings before "Save".
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tavro.Theme
import Tavro.Screens

Dialog {
    id: dialog
    objectName: "languageDialog"

    required property ReaderViewModel reader

    title: "Language & Voice"
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    Overlay.modal: Rectangle {
        color: Theme.colors.scrim
    }
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 32 : 420, 460)
    height: Math.min(implicitHeight, parent ? parent.height - 32 : implicitHeight)
    padding: 20

    function show() {
        choice.begin(reader.nativeLanguage, reader.bookLocale, reader.storedVoice(reader.bookLocale), reader.voices)
        open()
    }

    onClosed: choice.close()

    VoiceDialogModel {
        id: choice
        objectName: "voiceDialogModel"
    }

    ScrollView {
        id: scroller
        anchors.fill: parent
        contentWidth: availableWidth
        clip: true

        ColumnLayout {
            width: scroller.availableWidth
            spacing: 8

            Label {
                text: "Your language (definitions in):"
                color: Theme.palette.muted
            }
            ComboBox {
                objectName: "nativeLanguageBox"
                Layout.fillWidth: true
                model: choice.nativeLanguages
                currentIndex: choice.nativeIndex
                Accessible.name: "Your language"
                onActivated: index => choice.chooseNativeLanguage(index)
            }

            Label {
                Layout.topMargin: 8
                text: "This book's language:"
                color: Theme.palette.muted
            }
            ComboBox {
                objectName: "bookLanguageBox"
                Layout.fillWidth: true
                model: choice.bookLanguages
                currentIndex: choice.bookLanguageIndex
                Accessible.name: "Book language"
                Accessible.description: "The language this book is written in: it is read aloud, looked up and saved in it"
                onActivated: index => choice.chooseBookLanguage(index)
            }

            ColumnLayout {
                objectName: "voiceSection"
                visible: choice.voices.length > 0
                Layout.fillWidth: true
                Layout.topMargin: 8
                spacing: 8

                Label {
                    text: "Voice:"
                    color: Theme.palette.muted
                }
                RowLayout {
                    objectName: "genderRow"
                    visible: choice.hasFemale || choice.hasMale
                    spacing: 8
                    Button {
                        objectName: "femaleChip"
                        visible: choice.hasFemale
                        text: "Female"
                        checkable: true
                        checked: choice.femaleSelected
                        flat: !checked
                        Accessible.name: "Female"
                        onClicked: choice.chooseGender(true)
                    }
                    Button {
                        objectName: "maleChip"
                        visible: choice.hasMale
                        text: "Male"
                        checkable: true
                        checked: choice.maleSelected
                        flat: !checked
                        Accessible.name: "Male"
                        onClicked: choice.chooseGender(false)
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    ComboBox {
                        id: voiceBox
                        objectName: "voiceBox"
                        Layout.fillWidth: true
                        model: choice.voiceLabels
                        currentIndex: choice.voiceIndex
                        displayText: choice.voiceText
                        Accessible.name: "Specific voice"
                        onActivated: index => choice.chooseVoice(index)
                        delegate: ItemDelegate {
                            required property string modelData
                            required property int index
                            objectName: "voiceOption_" + index
                            width: voiceBox.width
                            contentItem: Text {
                                text: parent.modelData
                                elide: Text.ElideRight
                                color: Theme.colors.text
                                font: voiceBox.font
                            }
                            highlighted: voiceBox.highlightedIndex === index
                        }
                        contentItem: Text {
                            leftPadding: 12
                            rightPadding: voiceBox.indicator.width
                            text: voiceBox.displayText
                            elide: Text.ElideRight
                            verticalAlignment: Text.AlignVCenter
                            color: Theme.colors.text
                            font: voiceBox.font
                        }
                    }
                    RoundButton {
                        objectName: "playSampleButton"
                        enabled: choice.voice !== ""
                        flat: true
                        Accessible.name: "Play sample"
                        ToolTip.visible: hovered
                        ToolTip.text: "Play sample"
                        onClicked: choice.playSample(dialog.reader)
                        contentItem: Item {
                            implicitWidth: 24
                            implicitHeight: 24
                            Icon {
                                anchors.centerIn: parent
                                glyph: "speaker"
                                color: Theme.colors.iconButton
                                opacity: parent.parent.enabled ? 1 : 0.35
                            }
                        }
                    }
                }
            }
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "cancelLanguageButton"
            text: "Cancel"
            flat: true
            Accessible.name: "Cancel"
            onClicked: dialog.close()
        }
        Button {
            objectName: "saveLanguageButton"
            text: "Save"
            flat: true
            Accessible.name: "Save"
            onClicked: {
                choice.save(dialog.reader)
                dialog.close()
            }
        }
    }
}
