import QtQuick
import QtQuick.Window
import Zelvo

Window {
    id: root
    width: 1220
    height: 840
    minimumWidth: 1020
    minimumHeight: 700
    visible: true
    title: AppModel.windowTitle
    color: ThemeManager.isDark ? Qt.rgba(0.07, 0.04, 0.15, 1.0) : Qt.rgba(0.96, 0.95, 1.0, 1.0)

    Rectangle {
        id: titleBar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 52
        color: Qt.rgba(1, 1, 1, 0.04)

        Text {
            anchors.centerIn: parent
            text: root.title
            color: ThemeManager.isDark ? "#EDE9FE" : "#1E1B4B"
            font.pixelSize: 14
            font.bold: true
        }
    }
}
