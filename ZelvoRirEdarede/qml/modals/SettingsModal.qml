import QtQuick
import Zelvo

// The settings modal: its frame and header until the settings are built.
ModalShell {
    objectName: "settingsModal"
    maxWidth: 560
    dismissible: true
    onDismiss: AppModel.settingsOpen = false

    ModalHeader {
        symbol: "gearshape"
        title: qsTr("设置")

        IconButton {
            symbol: "xmark"
            size: 15
            onClicked: AppModel.settingsOpen = false
        }
    }
}
