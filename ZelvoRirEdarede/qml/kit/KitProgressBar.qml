import QtQuick
import Zelvo

// A capsule bar filled to `fraction` (clamped to 0...1) with the gradient of `tone` (a
// `Kit.BarTone`). It takes the width it is given.
Item {
    id: bar

    property real fraction: 0
    property int tone: Kit.BarTone.purple
    property real barHeight: 6

    readonly property real clamped: Math.max(0, Math.min(1, isNaN(bar.fraction) ? 0 : bar.fraction))
    readonly property var colors: bar.tone === Kit.BarTone.rose ? ["#FF6B81", P.rose]
        : bar.tone === Kit.BarTone.amber ? ["#FFD479", P.amber]
        : bar.tone === Kit.BarTone.green ? ["#6EE7B7", P.green]
        : bar.tone === Kit.BarTone.scan ? [P.primaryBright, P.cyan]
        : ["#A78BFA", P.primary]

    implicitHeight: bar.barHeight
    implicitWidth: 120

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: P.isDark ? Qt.rgba(1, 1, 1, 0.09) : Qt.rgba(0x4B / 255, 0x2E / 255, 0x91 / 255, 0.09)
    }

    Rectangle {
        height: parent.height
        width: parent.width * bar.clamped
        visible: width > 0
        radius: height / 2
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: bar.colors[0] }
            GradientStop { position: 1; color: bar.colors[1] }
        }
        Behavior on width {
            NumberAnimation { duration: 350; easing.type: Easing.OutCubic }
        }
    }
}
