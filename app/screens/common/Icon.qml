// A bundled monochrome icon drawn in one colour.
import QtQuick
import QtQuick.Controls.impl

IconImage {
    property string glyph
    source: glyph ? "qrc:/assets/icons/" + glyph + ".svg" : ""
    sourceSize: Qt.size(24, 24)
}
