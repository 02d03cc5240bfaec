import QtQuick
import Zelvo

// The update flow's status line and buttons, the same in About and in the settings: download,
// cancel, install or open the package by phase, and check for updates.
Column {
    id: actions

    objectName: "updateActions"
    spacing: 10

    UpdatePresenter {
        id: presenter
    }

    function colorOf(name) {
        if (name === "text72")
            return P.alpha(P.text, 0.72)
        if (name === "text50")
            return P.alpha(P.text, 0.5)
        return name !== "" ? P[name] : P.text
    }

    // Downloading: percent and bar.
    Column {
        visible: presenter.statusLook === 1
        spacing: 6
        KitText {
            objectName: "updateProgressText"
            text: presenter.statusText
            size: 12
            color: actions.colorOf(presenter.statusColor)
        }
        KitProgressBar {
            width: Math.min(320, actions.width)
            fraction: presenter.fraction
            tone: Kit.BarTone.scan
            barHeight: 6
        }
    }

    // Verifying or installing.
    Row {
        visible: presenter.statusLook === 2
        spacing: 7
        Spinner {
            anchors.verticalCenter: parent.verticalCenter
            size: 11
            color: P.textDim
            lineWidth: 2
        }
        KitText {
            anchors.verticalCenter: parent.verticalCenter
            text: presenter.statusText
            size: 12
            color: actions.colorOf(presenter.statusColor)
        }
    }

    // Ready, manual or failed: the whole text, however many lines.
    KitText {
        objectName: "updateStatusText"
        visible: presenter.statusLook === 3
        width: actions.width
        text: presenter.statusText
        size: 12
        color: actions.colorOf(presenter.statusColor)
        wrapMode: Text.Wrap
    }

    Row {
        spacing: 10

        ZelvoButton {
            objectName: "updatePhaseButton"
            visible: presenter.hasPhaseButton
            kind: presenter.phaseGhost ? Kit.ButtonKind.ghost : Kit.ButtonKind.primary
            text: presenter.phaseLabel
            symbol: presenter.phaseSymbol
            size: 13; padH: 16; padV: 9; radius: 12
            onClicked: presenter.runPhaseAction()
        }
        ZelvoButton {
            objectName: "updateCheckButton"
            kind: Kit.ButtonKind.ghost
            enabled: presenter.checkEnabled
            text: qsTr("检查更新")
            symbol: "arrow.clockwise"
            busy: presenter.checking
            size: 13; padH: 16; padV: 9; radius: 12
            onClicked: presenter.check()
        }
    }
}
