// The conjugation of a verb: a heading with the infinitive, then each tense with its forms side
// by side. The form met in the book stands out, so the learner sees its person and tense.
import QtQuick
import QtQuick.Controls.impl
import QtQuick.Layouts
import Tavro.Theme

ColumnLayout {
    id: section
    property string heading
    property var tenses: []

    spacing: 14

    RowLayout {
        spacing: 8
        IconImage {
            sourceSize: Qt.size(18, 18)
            source: "qrc:/assets/icons/conjugation.svg"
            color: Theme.palette.accent
        }
        Text {
            objectName: "conjugationHeading"
            Layout.fillWidth: true
            text: section.heading
            color: Theme.colors.text
            font: Theme.text.titleMedium
            wrapMode: Text.Wrap
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
    }

    Repeater {
        model: section.tenses
        delegate: ColumnLayout {
            id: tense
            required property var modelData
            required property int index
            objectName: "tense" + index
            Layout.fillWidth: true
            spacing: 6

            Text {
                objectName: "tenseName"
                Layout.fillWidth: true
                text: tense.modelData.name
                color: Theme.palette.muted
                font.family: Theme.text.labelMedium.family
                font.pixelSize: 12
                font.weight: Font.DemiBold
                wrapMode: Text.Wrap
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Flow {
                Layout.fillWidth: true
                spacing: 8
                Repeater {
                    model: tense.modelData.forms
                    delegate: Rectangle {
                        id: form
                        required property var modelData
                        objectName: modelData.tapped ? "tappedForm" : "form"
                        readonly property bool tapped: modelData.tapped
                        implicitWidth: formText.implicitWidth + 20
                        implicitHeight: formText.implicitHeight + 10
                        radius: 8
                        color: tapped ? Qt.rgba(Theme.palette.accent.r, Theme.palette.accent.g, Theme.palette.accent.b, 0.18) : Theme.palette.panel
                        border.width: tapped ? 1.5 : 0
                        border.color: Theme.palette.accent
                        Accessible.role: Accessible.StaticText
                        Accessible.name: tapped ? formText.text + ", the form in the book" : formText.text
                        Text {
                            id: formText
                            anchors.centerIn: parent
                            text: form.modelData.text
                            color: form.tapped ? Theme.palette.accent : Theme.colors.text
                            font.family: Theme.text.bodyMedium.family
                            font.pixelSize: 14
                            font.weight: form.tapped ? Font.DemiBold : Font.Normal
                        }
                    }
                }
            }
        }
    }
}
