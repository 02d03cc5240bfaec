import QtQuick
import Zelvo

// A plain icon button: the symbol in a 30 x 30 frame that lights up under the pointer, with a
// hover tooltip.
Item {
    id: button

    property string symbol
    property real size: 15
    property string help
    readonly property bool hovered: mouse.containsMouse
    signal clicked()

    implicitWidth: 30
    implicitHeight: 30

    Rectangle {
        anchors.fill: parent
        radius: 9
        color: button.hovered ? P.subtleFillHover : "transparent"
    }

    Icon {
        anchors.centerIn: parent
        symbol: button.symbol
        size: button.size
        color: button.hovered ? P.textStrong : P.textDim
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
