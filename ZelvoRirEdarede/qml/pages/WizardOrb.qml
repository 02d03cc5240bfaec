import QtQuick
import Zelvo

// The wizard's large orb: a glowing sphere with a turning arc while work goes on (sparkles while
// cleaning, a spinner while scanning), and a green, amber or red sphere with a check, warning or
// octagon glyph once the run is over.
Item {
    id: orb

    property int stage: Ui.WizardStage.idle
    property int tone: Pages.OrbTone.ok

    readonly property bool done: orb.stage === Ui.WizardStage.done
    readonly property bool warn: orb.tone === Pages.OrbTone.warn
    readonly property bool bad: orb.tone === Pages.OrbTone.bad
    readonly property color toneColor: orb.warn ? "#FCD34D" : orb.bad ? P.rose : "#6EE7B7"
    readonly property var stops: !orb.done ? ["#A7F3D0", "#34D399", "#059669"]
        : orb.warn ? ["#FDE68A", "#FBBF24", "#D97706"]
        : orb.bad ? ["#FECDD3", "#FB7185", "#E11D48"]
        : ["#D1FAE5", "#34D399", "#10B981"]

    implicitWidth: 168
    implicitHeight: 168

    // Ring.
    PaintedEffect {
        anchors.fill: parent
        shape: PaintedEffect.Ellipse
        borderColor: P.alpha(orb.toneColor, orb.done ? 0.55 : 0.28)
        borderWidth: 2
    }

    // The moving arc: a quarter circle from 12 o'clock, turning clockwise.
    PaintedEffect {
        id: arc
        anchors.fill: parent
        visible: !orb.done
        shape: PaintedEffect.Arc
        arcFrom: 0
        arcTo: 0.25
        borderColor: "#6EE7B7"
        borderWidth: 2

        RotationAnimator on rotation {
            id: turning
            from: 0
            to: 360
            loops: Animation.Infinite
            duration: orb.stage === Ui.WizardStage.cleaning ? 2200 : 6000
            running: arc.visible
        }
    }

    // Sphere with its glow.
    PaintedEffect {
        anchors.centerIn: parent
        width: 120 + 2 * margin
        height: 120 + 2 * margin
        margin: 40
        shape: PaintedEffect.Ellipse
        radial: true
        start: Qt.point(0.35, 0.3)
        radialRadius: 80
        gradient: orb.stops
        shadowColor: P.alpha(orb.stops[1], 0.45)
        shadowRadius: 25
    }

    Icon {
        anchors.centerIn: parent
        visible: orb.stage === Ui.WizardStage.cleaning
        symbol: "sparkles"
        size: 42
        color: "#0B2B1D"
    }
    Spinner {
        anchors.centerIn: parent
        visible: orb.stage === Ui.WizardStage.scanning
        size: 38
        lineWidth: 4
        color: "#0B2B1D"
    }
    Icon {
        anchors.centerIn: parent
        visible: orb.stage !== Ui.WizardStage.cleaning && orb.stage !== Ui.WizardStage.scanning
        // The glyph of each outcome.
        symbol: orb.warn ? "exclamationmark.triangle" : orb.bad ? "octagon" : "checkmark.circle"
        size: orb.warn || orb.bad ? 40 : 46
        color: orb.warn ? "#3A2A08" : orb.bad ? "#3A0D14" : "#0B2B1D"
    }
}
