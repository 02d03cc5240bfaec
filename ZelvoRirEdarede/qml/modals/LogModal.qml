import QtQuick
import Zelvo

// The clean-log modal: its frame and header until the log view is built.
ModalShell {
    objectName: "logModal"
    maxWidth: 640
    dismissible: true
    onDismiss: AppModel.logsOpen = false

    ModalHeader {
        symbol: "doc.text"
        title: qsTr("清理日志")

        IconButton {
            symbol: "xmark"
            size: 14
            onClicked: AppModel.logsOpen = false
        }
    }
}
