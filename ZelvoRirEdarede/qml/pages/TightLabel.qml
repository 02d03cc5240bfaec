import QtQuick
import Zelvo

// An icon and a title set close together (the dashboard's metric labels, the popup's compact labels).
Row {
    id: tight

    property string symbol
    property string text
    property real size: 10.5
    property int weight: Font.Normal
    property color color: P.text

    spacing: 5

    Icon {
        anchors.verticalCenter: parent.verticalCenter
        symbol: tight.symbol
        size: 10.5
        color: tight.color
    }
    KitText {
        anchors.verticalCenter: parent.verticalCenter
        text: tight.text
        size: tight.size
        weight: tight.weight
        color: tight.color
    }
}
