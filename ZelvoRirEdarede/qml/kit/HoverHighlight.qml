import QtQuick
import Zelvo

// Lays its children over a rounded background that shows while the pointer is anywhere over it.
Item {
    id: highlight

    property real radius: 0
    readonly property bool hovered: hover.hovered
    default property alias content: holder.data

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    HoverHandler {
        id: hover
    }

    Rectangle {
        anchors.fill: parent
        radius: highlight.radius
        color: highlight.hovered ? P.subtleFill : "transparent"
    }

    Item {
        id: holder
        anchors.fill: parent
    }
}
