import QtQuick
import Zelvo

// A plain computer drawn by the application: a monitor on its stand with a lit screen, no maker's
// hardware in particular.
Item {
    id: picture

    implicitWidth: 62
    implicitHeight: 26

    Item {
        id: frame
        x: (parent.width - width) / 2
        y: 0
        width: 36
        height: 21
    }

    // The monitor's frame, with its shadow.
    PaintedEffect {
        anchors.fill: frame
        anchors.margins: -4
        margin: 4
        radius: 3
        gradient: ["#4B5563", "#374151", "#1F2937"]
        start: Qt.point(0.5, 0)
        end: Qt.point(0.5, 1)
        borderColor: Qt.rgba(1, 1, 1, 0.22)
        borderWidth: 0.5
        shadowColor: Qt.rgba(0, 0, 0, 0.4)
        shadowRadius: 3
        shadowOffset: Qt.point(0, 1.5)
    }

    // The lit screen inside the frame.
    Rectangle {
        x: frame.x + 2
        y: frame.y + 2
        width: frame.width - 4
        height: frame.height - 4
        radius: 1.5
        gradient: Gradient {
            GradientStop { position: 0; color: "#7DD3FC" }
            GradientStop { position: 1; color: "#6366F1" }
        }
    }

    // A window on the screen.
    Rectangle {
        x: frame.x + 7
        y: frame.y + 5
        width: 14
        height: 8
        radius: 1
        color: Qt.rgba(1, 1, 1, 0.55)
    }

    // The stand: neck and foot.
    Rectangle {
        x: (parent.width - width) / 2
        y: frame.y + frame.height
        width: 5
        height: 3
        color: "#9CA3AF"
    }

    Rectangle {
        x: (parent.width - width) / 2
        y: parent.height - 2
        width: 18
        height: 2
        radius: 1
        color: "#D1D5DB"
    }
}
