import QtQuick
import Zelvo

// An icon on a rounded tile; every colour comes from the caller.
Item {
    id: badge

    property string symbol
    property color tint: P.lavender
    property color fill: "transparent"
    property color border: "transparent"
    property real size: 38
    property real radius: 12
    property real iconSize: 17

    implicitWidth: badge.size
    implicitHeight: badge.size

    Rectangle {
        anchors.fill: parent
        radius: badge.radius
        color: badge.fill
        border.width: 1
        border.color: badge.border
    }

    Icon {
        anchors.centerIn: parent
        symbol: badge.symbol
        size: badge.iconSize
        color: badge.tint
    }
}
