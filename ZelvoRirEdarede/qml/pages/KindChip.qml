import QtQuick
import Zelvo

// One chip of the large-file kind filter.
Item {
    id: chip

    property string title
    property bool selected: false
    signal clicked()

    implicitWidth: label.implicitWidth + 20
    implicitHeight: label.implicitHeight + 10

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: chip.selected ? P.alpha(P.primary, 0.22) : P.subtleFill
        border.width: 1
        border.color: chip.selected ? P.alpha(P.primary, 0.5) : P.stroke
    }
    KitText {
        id: label
        anchors.centerIn: parent
        text: chip.title
        size: 11.5
        weight: chip.selected ? Font.DemiBold : Font.Normal
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: chip.clicked()
    }
}
