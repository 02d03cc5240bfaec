import QtQuick
import Zelvo

// A key and its value on one row, with a divider below unless it is the group's last row.
Item {
    id: row

    property string key
    property bool last: false
    property string value
    property var valueColor: undefined

    implicitHeight: Math.max(keyText.implicitHeight, valueText.implicitHeight) + 16

    KitText {
        id: keyText
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        text: row.key
        size: 12.5
        color: P.ink(P.text, 0.6)
    }
    KitText {
        id: valueText
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        text: row.value
        size: 12.5
        weight: Font.DemiBold
        color: row.valueColor !== undefined ? row.valueColor : P.textStrong
    }
    Rectangle {
        visible: !row.last
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: P.rowDivider
    }
}
