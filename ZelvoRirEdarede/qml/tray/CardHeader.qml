import QtQuick
import Zelvo

// A card's heading: the symbol on a tinted tile, then the title.
Row {
    id: header

    property string symbol
    property color iconColor
    property color fill
    property color stroke
    property string title
    // The title's room; a long title (a disk's model name) takes a second line inside it.
    property real titleWidth: -1

    spacing: 8

    Item {
        width: 24
        height: 24

        Rectangle {
            anchors.fill: parent
            radius: 8
            color: Qt.rgba(header.fill.r, header.fill.g, header.fill.b, 0.2)
            border.width: 1
            border.color: Qt.rgba(header.stroke.r, header.stroke.g, header.stroke.b, 0.3)
        }

        Icon {
            anchors.centerIn: parent
            symbol: header.symbol
            size: 11
            font.weight: Font.Medium
            color: header.iconColor
        }
    }

    KitText {
        anchors.verticalCenter: parent.verticalCenter
        text: header.title
        size: 11.5
        weight: Font.DemiBold
        color: P.text
        elide: Text.ElideRight
        wrapMode: header.titleWidth >= 0 ? Text.Wrap : Text.NoWrap
        maximumLineCount: 2
        width: header.titleWidth >= 0 ? Math.min(implicitWidth, header.titleWidth) : implicitWidth
    }
}
