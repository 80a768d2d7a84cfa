// The control bar under the pages: speed, stop, play/pause, page turning with the counter, the
// listening drills, and a hint line that says what a tap does in the current state.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tavro.Theme
import Tavro.Screens

Rectangle {
    id: bar
    objectName: "playbackBar"

    required property int readingState
    required property double speed
    required property string speedText
    required property string pageCounter
    required property int pageCount
    required property bool canGoPrevious
    required property bool canGoNext
    required property string hint
    required property bool looping
    required property bool pauseAfterSentence
    required property bool shadowingGap

    signal playPause()
    signal stop()
    signal previous()
    signal next()
    signal speedMoved(real value)
    signal replay()
    signal replaySlower()
    signal toggleLooping()
    signal togglePauseAfterSentence()
    signal toggleShadowingGap()

    readonly property bool playing: readingState === ReaderViewModel.Playing

    implicitHeight: column.implicitHeight + 20
    color: Theme.colors.surface

    Rectangle {
        width: parent.width
        height: 1
        color: Theme.palette.line
    }

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 10
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        spacing: 4

        RowLayout {
            Layout.fillWidth: true
            Layout.maximumWidth: 640
            Layout.alignment: Qt.AlignHCenter
            spacing: 8
            Text {
                text: "Speed"
                color: Theme.palette.muted
                font: Theme.text.bodySmall
            }
            Slider {
                id: slider
                objectName: "speedSlider"
                Layout.fillWidth: true
                from: 0.5
                to: 2.0
                stepSize: 0.25
                snapMode: Slider.SnapAlways
                value: bar.speed
                Material.accent: Theme.palette.accent
                Accessible.name: "Reading speed"
                onMoved: bar.speedMoved(value)
            }
            Text {
                objectName: "speedLabel"
                Layout.preferredWidth: 48
                horizontalAlignment: Text.AlignRight
                text: bar.speedText
                color: Theme.colors.text
                font.family: Theme.uiFamily
                font.pixelSize: 14
                font.weight: Font.DemiBold
            }
        }

        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 12

            RoundButton {
                objectName: "stopButton"
                enabled: bar.readingState !== ReaderViewModel.Idle
                flat: true
                implicitWidth: 48
                implicitHeight: 48
                Accessible.name: "Stop"
                ToolTip.visible: hovered
                ToolTip.text: "Stop (S)"
                onClicked: bar.stop()
                background: Rectangle {
                    radius: width / 2
                    color: "transparent"
                    border.width: 1
                    border.color: Theme.colors.outlinedButtonBorder
                    opacity: parent.enabled ? 1 : 0.4
                }
                contentItem: Item {
                    Icon {
                        anchors.centerIn: parent
                        glyph: "stop"
                        color: Theme.colors.outlinedButtonContent
                        opacity: parent.parent.enabled ? 1 : 0.4
                    }
                }
            }

            Button {
                objectName: "playPauseButton"
                implicitWidth: 88
                implicitHeight: 52
                Accessible.name: bar.playing ? "Pause" : "Play"
                ToolTip.visible: hovered
                ToolTip.text: Accessible.name + " (Space)"
                onClicked: bar.playPause()
                background: Rectangle {
                    radius: height / 2
                    color: Theme.palette.accent
                }
                contentItem: Item {
                    Icon {
                        anchors.centerIn: parent
                        glyph: bar.playing ? "pause" : "play"
                        color: Theme.palette.onAccent
                        sourceSize: Qt.size(28, 28)
                    }
                }
            }

            RoundButton {
                objectName: "previousPageButton"
                visible: bar.pageCount > 1
                enabled: bar.canGoPrevious
                flat: true
                Accessible.name: "Previous page"
                ToolTip.visible: hovered
                ToolTip.text: "Previous page (Left arrow)"
                onClicked: bar.previous()
                contentItem: Item {
                    implicitWidth: 24
                    implicitHeight: 24
                    Icon {
                        anchors.centerIn: parent
                        glyph: "chevron_left"
                        color: Theme.colors.iconButton
                        opacity: parent.parent.enabled ? 1 : 0.35
                    }
                }
            }
            Text {
                objectName: "pageCounter"
                visible: bar.pageCount > 1
                text: bar.pageCounter
                color: Theme.palette.muted
                font: Theme.text.bodySmall
            }
            RoundButton {
                objectName: "nextPageButton"
                visible: bar.pageCount > 1
                enabled: bar.canGoNext
                flat: true
                Accessible.name: "Next page"
                ToolTip.visible: hovered
                ToolTip.text: "Next page (Right arrow)"
                onClicked: bar.next()
                contentItem: Item {
                    implicitWidth: 24
                    implicitHeight: 24
                    Icon {
                        anchors.centerIn: parent
                        glyph: "chevron_right"
                        color: Theme.colors.iconButton
                        opacity: parent.parent.enabled ? 1 : 0.35
                    }
                }
            }
        }

        RowLayout {
            objectName: "drillRow"
            Layout.alignment: Qt.AlignHCenter
            spacing: 4

            DrillButton {
                objectName: "replayButton"
                label: "Replay sentence"
                keyName: "R"
                onClicked: bar.replay()
            }
            DrillButton {
                objectName: "replaySlowerButton"
                label: "Replay slower"
                keyName: "Shift+R"
                onClicked: bar.replaySlower()
            }
            DrillButton {
                objectName: "loopButton"
                label: "Loop sentence"
                keyName: "L"
                checkable: true
                on: bar.looping
                onClicked: bar.toggleLooping()
            }
            DrillButton {
                objectName: "pauseAfterSentenceButton"
                label: "Pause after each sentence"
                keyName: "P"
                checkable: true
                on: bar.pauseAfterSentence
                onClicked: bar.togglePauseAfterSentence()
            }
            DrillButton {
                objectName: "shadowingGapButton"
                label: "Shadowing gap"
                keyName: "G"
                checkable: true
                on: bar.shadowingGap
                enabled: bar.pauseAfterSentence
                ToolTip.text: "Shadowing gap: after each sentence, time to say it back (G)"
                onClicked: bar.toggleShadowingGap()
            }
        }

        Text {
            objectName: "hintText"
            Layout.alignment: Qt.AlignHCenter
            text: bar.hint
            color: Theme.palette.muted
            font: Theme.text.labelSmall
        }
    }
}
