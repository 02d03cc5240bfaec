import QtQuick
import Zelvo

// An icon named like an SF Symbol ("gearshape"), drawn from the icon font at about the size the
// symbol would have at the font size `size`.
Text {
    id: icon

    property string symbol
    property real size: 15

    text: Icons.glyph(icon.symbol)
    color: P.text
    textFormat: Text.PlainText
    font.family: Icons.family
    font.pixelSize: Math.max(1, Math.round(icon.size * 1.22))
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
}
