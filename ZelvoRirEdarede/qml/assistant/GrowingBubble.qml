import QtQuick
import Zelvo

// The assistant's bubble as the root view shows it: beside the assistant's button, growing from
// its bottom-left corner when it opens.
Item {
    AssistantBubble {
        id: bubble
        anchors.left: parent.left
        anchors.leftMargin: 116
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        transformOrigin: Item.BottomLeft
        scale: 0.9
        Component.onCompleted: grow.start()

        NumberAnimation {
            id: grow
            target: bubble
            property: "scale"
            to: 1
            duration: 300
            easing.type: Easing.OutBack
            easing.overshoot: 0.8
        }
    }
}
