import QtQuick
import Zelvo

// A partial ring turning once a second while it is shown.
Item {
    id: spinner

    property real size: 16
    property color color: P.text
    property real lineWidth: 2

    implicitWidth: spinner.size
    implicitHeight: spinner.size

    PaintedEffect {
        id: ring
        anchors.fill: parent
        shape: PaintedEffect.Arc
        arcFrom: 0.1
        arcTo: 0.85
        borderColor: spinner.color
        borderWidth: spinner.lineWidth

        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
            running: spinner.visible
        }
    }
}
