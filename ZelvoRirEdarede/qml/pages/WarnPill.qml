import QtQuick
import Zelvo

// One note of the wizard's summary: a symbol and a text that wraps instead of being cut.
Item {
    id: pill

    property string symbol
    property string text
    property real maximumWidth: 760

    readonly property color ink: P.isDark ? Qt.rgba(1, 206 / 255, 107 / 255, 1) : P.gold

    implicitWidth: Math.min(pill.maximumWidth, row.implicitWidth + 28)
    implicitHeight: label.height + 14

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: P.alpha(P.amber, 0.12)
        border.width: 1
        border.color: P.alpha(P.amber, 0.3)
    }
    Row {
        id: row
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        spacing: 7
        Icon {
            id: icon
            anchors.verticalCenter: parent.verticalCenter
            symbol: pill.symbol
            size: 11
            color: pill.ink
        }
        KitText {
            id: label
            width: Math.min(implicitWidth, pill.maximumWidth - 28 - icon.width - 7)
            text: pill.text
            size: 11.5
            color: pill.ink
            wrapMode: Text.Wrap
        }
    }
}
