import QtQuick
import Zelvo

// A small desktop computer drawn in place of a photograph: a low aluminium box seen from the front
// and slightly above, with its shadow and a status light.
Item {
    id: picture

    implicitWidth: 62
    implicitHeight: 26

    // The body, lit from above.
    PaintedEffect {
        anchors.fill: parent
        anchors.margins: -6
        margin: 6
        radius: 7
        gradient: ["#F3F4F6", "#D1D5DB", "#9CA3AF"]
        start: Qt.point(0.5, 0)
        end: Qt.point(0.5, 1)
        borderColor: Qt.rgba(0, 0, 0, 0.18)
        borderWidth: 0.5
        shadowColor: Qt.rgba(0, 0, 0, 0.45)
        shadowRadius: 3
        shadowOffset: Qt.point(0, 2)
    }

    // The top face.
    Rectangle {
        x: 3
        y: 2
        width: parent.width - 6
        height: 9
        radius: 4
        gradient: Gradient {
            GradientStop { position: 0; color: "#FFFFFF" }
            GradientStop { position: 1; color: "#E5E7EB" }
        }
        opacity: 0.9
    }

    // The front edge and its light.
    Rectangle {
        x: 4
        y: parent.height - 7
        width: parent.width - 8
        height: 1
        color: Qt.rgba(0, 0, 0, 0.12)
    }

    Rectangle {
        x: parent.width - 10
        y: parent.height - 5
        width: 2.5
        height: 2.5
        radius: 1.25
        color: "#A7F3D0"
    }
}
