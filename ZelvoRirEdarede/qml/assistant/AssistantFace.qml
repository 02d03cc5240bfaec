import QtQuick
import Zelvo

// The assistant's two eyes on a 32-unit grid: slightly different in size and tilt, flattened to one
// unit as `blink` goes from 0 to 1, shifted sideways by `look` design units.
Canvas {
    id: face

    property real blink: 0
    property real look: 0
    property color color: P.lavender

    implicitWidth: 30
    implicitHeight: 30
    renderStrategy: Canvas.Immediate

    onBlinkChanged: face.requestPaint()
    onLookChanged: face.requestPaint()
    onColorChanged: face.requestPaint()
    onWidthChanged: face.requestPaint()

    // One eye: an ellipse of half-width `rx` and half-height `ry` (design units) around (cx, cy),
    // rotated by `angle` radians.
    function eye(ctx, s, cx, cy, angle, rx, ry) {
        ctx.save()
        ctx.translate(cx * s, cy * s)
        ctx.rotate(angle)
        ctx.scale(rx * s, ry * s)
        ctx.beginPath()
        ctx.arc(0, 0, 1, 0, 2 * Math.PI, false)
        ctx.restore()
        ctx.fill()
    }

    onPaint: {
        const ctx = face.getContext("2d")
        ctx.reset()
        ctx.fillStyle = face.color
        const s = face.width / 32
        eye(ctx, s, 10.1 + face.look, 16.6, -0.19198621771937624, 2.5, 3.6 - (3.6 - 0.5) * face.blink)
        eye(ctx, s, 21.9 + face.look, 15.8, 0.13962634015954636, 2.7, 3.9 - (3.9 - 0.5) * face.blink)
    }
}
