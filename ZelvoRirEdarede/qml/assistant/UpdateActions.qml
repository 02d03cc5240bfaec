import QtQuick
import Zelvo

// The update flow's status line and buttons, the same in About and in the settings: download,
// cancel, install or open the package by phase, and check for updates.
Column {
    id: actions

    objectName: "updateActions"
    spacing: 10

    readonly property UpdatePresenter presenter: UpdatePresenter {}

    function colorOf(name) {
        if (name === "text72")
            return P.ink(P.text, 0.72)
        if (name === "text50")
            return P.ink(P.text, 0.5)
        return name !== "" ? P[name] : P.text
    }

    // Downloading: percent and bar.
    Column {
        visible: actions.presenter.statusLook === Pages.StatusLook.progress
        spacing: 6
        KitText {
            objectName: "updateProgressText"
            text: actions.presenter.statusText
            size: 12
            color: actions.colorOf(actions.presenter.statusColor)
        }
        KitProgressBar {
            width: Math.min(320, actions.width)
            fraction: actions.presenter.fraction
            tone: Kit.BarTone.scan
            barHeight: 6
        }
    }

    // Verifying or installing.
    Row {
        visible: actions.presenter.statusLook === Pages.StatusLook.spinner
        spacing: 7
        Spinner {
            anchors.verticalCenter: parent.verticalCenter
            size: 11
            color: P.textDim
            lineWidth: 2
        }
        KitText {
            anchors.verticalCenter: parent.verticalCenter
            text: actions.presenter.statusText
            size: 12
            color: actions.colorOf(actions.presenter.statusColor)
        }
    }

    // Ready, manual or failed: the whole text, however many lines.
    KitText {
        objectName: "updateStatusText"
        visible: actions.presenter.statusLook === Pages.StatusLook.text
        width: actions.width
        text: actions.presenter.statusText
        size: 12
        color: actions.colorOf(actions.presenter.statusColor)
        wrapMode: Text.Wrap
    }

    Row {
        spacing: 10

        ZelvoButton {
            objectName: "updatePhaseButton"
            visible: actions.presenter.hasPhaseButton
            kind: actions.presenter.phaseGhost ? Kit.ButtonKind.ghost : Kit.ButtonKind.primary
            text: actions.presenter.phaseLabel
            symbol: actions.presenter.phaseSymbol
            size: 13; padH: 16; padV: 9; radius: 12
            onClicked: actions.presenter.runPhaseAction()
        }
        ZelvoButton {
            objectName: "updateCheckButton"
            visible: actions.presenter.updaterOn
            kind: Kit.ButtonKind.ghost
            enabled: actions.presenter.checkEnabled
            text: qsTr("检查更新")
            symbol: "arrow.clockwise"
            busy: actions.presenter.checking
            size: 13; padH: 16; padV: 9; radius: 12
            onClicked: actions.presenter.check()
        }
    }
}
