import QtQuick
import QtQuick.Layouts
import Zelvo

// The first row of a modal card: icon tile, bold title, and an optional trailing item (usually
// a close button) put inside.
Item {
    id: header

    property string symbol
    property string title
    // The glyph's colour; none means lavender.
    property var tint: undefined
    default property alias trailing: trailingHolder.data

    implicitHeight: row.implicitHeight
    width: parent ? parent.width : implicitWidth

    RowLayout {
        id: row
        anchors.fill: parent
        spacing: 12

        IconBadge {
            symbol: header.symbol
            tint: header.tint !== undefined ? header.tint : P.lavender
            fill: P.alpha(P.primary, 0.2)
            border: P.alpha(P.lavender, 0.4)
            size: 38
            radius: 12
            iconSize: 17
        }
        KitText {
            Layout.fillWidth: true
            text: header.title
            size: 18
            weight: Font.Bold
            localizedBold: true
            elide: Text.ElideRight
        }
        Item {
            id: trailingHolder
            Layout.preferredWidth: childrenRect.width
            Layout.preferredHeight: childrenRect.height
        }
    }
}
