import QtQuick
import Zelvo

// One tab of a page's tab bar, with an optional count badge.
Item {
    id: tab

    property string title
    property string symbol
    property bool active: false
    property string badge
    property int badgeTone: Kit.TagTone.neutral
    signal clicked()

    readonly property color textColor: tab.active ? (P.isDark ? "#FFFFFF" : P.textStrong) : P.ink(P.text, 0.6)

    implicitWidth: row.implicitWidth + 30
    implicitHeight: Math.max(row.implicitHeight, 20) + 16

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: tab.active ? P.alpha(P.primary, P.isDark ? 0.2 : 0.14) : (hover.hovered ? P.subtleFill : "transparent")
        border.width: 1
        border.color: tab.active ? P.alpha(P.lavender, 0.4) : "transparent"
    }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 7

        Icon {
            anchors.verticalCenter: parent.verticalCenter
            symbol: tab.symbol
            size: 13
            color: tab.textColor
        }
        KitText {
            anchors.verticalCenter: parent.verticalCenter
            text: tab.title
            size: 12.5
            weight: Font.DemiBold
            color: tab.textColor
        }
        Tag {
            anchors.verticalCenter: parent.verticalCenter
            visible: tab.badge !== ""
            text: tab.badge
            tone: tab.badgeTone
        }
    }

    HoverHandler {
        id: hover
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: tab.clicked()
    }
}
