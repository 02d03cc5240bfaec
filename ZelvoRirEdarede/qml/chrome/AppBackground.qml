import QtQuick
import Zelvo

// The window's background: a diagonal gradient with three soft colour glows that scale with the
// window's larger side.
Item {
    id: background

    readonly property real side: Math.max(background.width, background.height)

    PaintedEffect {
        anchors.fill: parent
        dither: true
        gradient: [P.bgTop, P.bgBottom]
        start: Qt.point(0, 0)
        end: Qt.point(1, 1)
    }
    PaintedEffect {
        anchors.fill: parent
        dither: true
        gradient: [P.glowC, P.alpha(P.glowC, 0)]
        radial: true
        start: Qt.point(0.5, 0.5)
        radialRadius: 0.7 * background.side
    }
    PaintedEffect {
        anchors.fill: parent
        dither: true
        gradient: [P.glowB, P.alpha(P.glowB, 0)]
        radial: true
        start: Qt.point(0.14, 0.86)
        radialRadius: 0.58 * background.side
    }
    PaintedEffect {
        anchors.fill: parent
        dither: true
        gradient: [P.glowA, P.alpha(P.glowA, 0)]
        radial: true
        start: Qt.point(0.82, 0.12)
        radialRadius: 0.52 * background.side
    }
}
