import QtQuick
import Zelvo

// The window's background: a diagonal gradient with three soft colour glows that scale with the
// window's larger side.
WindowBackground {
    id: background

    readonly property real side: Math.max(background.width, background.height)

    topColor: P.bgTop
    bottomColor: P.bgBottom
    glows: [
        { color: P.glowC, x: 0.5, y: 0.5, radius: 0.7 * background.side },
        { color: P.glowB, x: 0.14, y: 0.86, radius: 0.58 * background.side },
        { color: P.glowA, x: 0.82, y: 0.12, radius: 0.52 * background.side }
    ]
}
