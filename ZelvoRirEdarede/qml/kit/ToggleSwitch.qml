import QtQuick
import Zelvo

// The switch. It shows `on` and holds no value of its own: a click only signals.
Item {
    id: toggle

    property bool on: false
    signal clicked()

    implicitWidth: 44
    implicitHeight: 25

    PaintedEffect {
        anchors.fill: parent
        anchors.margins: -14
        margin: 14
        radius: height
        gradient: toggle.on ? [P.primary, P.primaryDeep] : []
        start: Qt.point(0, 0.5)
        end: Qt.point(1, 0.5)
        color: P.isDark ? Qt.rgba(1, 1, 1, 0.14) : Qt.rgba(0x4B / 255, 0x2E / 255, 0x91 / 255, 0.14)
        borderColor: toggle.on ? P.alpha(P.lavender, 0.5) : P.stroke
        borderWidth: 1
        shadowColor: toggle.on ? P.alpha(P.primary, 0.5) : "transparent"
        shadowRadius: 8
    }

    PaintedEffect {
        id: knob
        y: 3 - 6
        x: (toggle.on ? toggle.width - 3 - 19 : 3) - 6
        width: 19 + 12
        height: 19 + 12
        margin: 6
        shape: PaintedEffect.Ellipse
        color: "#FFFFFF"
        shadowColor: Qt.rgba(0, 0, 0, 0.3)
        shadowRadius: 3
        shadowOffset: Qt.point(0, 1)
        Behavior on x {
            NumberAnimation { duration: 250; easing.type: Easing.OutBack; easing.overshoot: 0.8 }
        }
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: toggle.clicked()
    }
}
