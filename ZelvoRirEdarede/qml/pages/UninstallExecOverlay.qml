import QtQuick
import Zelvo

// The running uninstall over the whole window: a placeholder until the overlay is built. It takes
// every input, so nothing beneath reacts while the uninstall runs.
Item {
    id: overlay

    objectName: "uninstallExecOverlay"

    InputBlocker {
        anchors.fill: parent
    }

    Rectangle {
        anchors.fill: parent
        color: P.mask
    }

    Column {
        anchors.centerIn: parent
        width: 360
        spacing: 14

        Spinner {
            anchors.horizontalCenter: parent.horizontalCenter
            size: 28
            lineWidth: 3
            color: P.lavender
        }
        KitText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: UIState.uninstallExec.phase
            size: 14
            weight: Font.DemiBold
            elide: Text.ElideRight
        }
        KitProgressBar {
            width: parent.width
            fraction: UIState.uninstallExec.percent / 100
            tone: Kit.BarTone.purple
        }
    }
}
