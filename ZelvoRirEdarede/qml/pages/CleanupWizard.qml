import QtQuick
import Zelvo

// The cleanup wizard's overlay: a placeholder until the wizard is built. It covers the page area
// under the title bar, shows that a scan or clean runs, and closes when neither does.
Item {
    id: wizard

    objectName: "cleanupWizard"

    readonly property bool busy: AppModel.wizardStage === Ui.WizardStage.scanning
                                 || AppModel.wizardStage === Ui.WizardStage.cleaning

    InputBlocker {
        anchors.fill: parent
    }

    PaintedEffect {
        anchors.fill: parent
        gradient: [P.wizardTop, P.wizardBottom]
        start: Qt.point(0, 0)
        end: Qt.point(1, 1)
    }

    Column {
        anchors.centerIn: parent
        spacing: 18

        KitText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("系统清理")
            size: 22
            weight: Font.Bold
            localizedBold: true
        }
        Spinner {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: wizard.busy
            size: 28
            lineWidth: 3
            color: P.lavender
        }
        ZelvoButton {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: !wizard.busy
            kind: Kit.ButtonKind.ghost
            text: qsTr("关闭")
            onClicked: AppModel.closeWizard()
        }
    }
}
