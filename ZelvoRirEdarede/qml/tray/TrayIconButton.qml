import QtQuick
import Zelvo

// The square icon button of the popup's footer.
Item {
    id: button

    property string symbol
    property string help
    readonly property bool hovering: mouse.containsMouse
    signal clicked()

    implicitWidth: 32
    implicitHeight: 32

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: button.hovering ? P.subtleFillHover : P.subtleFill
        border.width: 1
        border.color: P.stroke
    }

    Icon {
        anchors.centerIn: parent
        symbol: button.symbol
        size: 13
        font.weight: Font.Medium
        color: button.hovering ? P.textStrong : P.ink(P.text, 0.75)
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }

    KitToolTip {
        text: button.help
        shown: mouse.containsMouse
    }
}
