import QtQuick
import QtQuick.Window

Window {
    id: root
    width: 1220
    height: 840
    minimumWidth: 1020
    minimumHeight: 700
    visible: true
    title: appModel.windowTitle
    color: Qt.rgba(0.07, 0.04, 0.15, 1.0)

    Rectangle {
        id: titleBar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 52
        color: Qt.rgba(1, 1, 1, 0.04)

        Text {
            anchors.centerIn: parent
            text: appModel.windowTitle
            color: "#EDE9FE"
            font.pixelSize: 14
            font.bold: true
        }
    }

    Rectangle {
        id: sidebar
        anchors { left: parent.left; top: titleBar.bottom; bottom: parent.bottom }
        width: 220
        color: Qt.rgba(1, 1, 1, 0.03)
    }
}
