import QtQuick
import QtQuick.Window
import Zelvo

// The status item's popup panel. StatusBarController builds it once, hidden, sizes it (428 wide,
// `fittingHeight` clamped to 430...820), places it and shows or hides it.
Window {
    id: panel

    // How tall the content wants to be.
    property real fittingHeight: content.implicitHeight

    width: 428
    height: 430
    color: "transparent"
    title: StatusBarController.title

    Rectangle {
        id: content

        anchors.fill: parent
        implicitHeight: 430
        radius: 14
        color: ThemeManager.isDark ? Qt.rgba(0.09, 0.06, 0.18, 0.97) : Qt.rgba(0.98, 0.97, 1.0, 0.97)
        border.color: ThemeManager.isDark ? Qt.rgba(1, 1, 1, 0.10) : Qt.rgba(0, 0, 0, 0.10)
        border.width: 1

        Column {
            anchors.centerIn: parent
            spacing: 14

            Image {
                anchors.horizontalCenter: parent.horizontalCenter
                source: "qrc:/icons/com.zelvo.riredarede-128.png"
                width: 72
                height: 72
                mipmap: true
            }

            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: panel.title
                color: ThemeManager.isDark ? "#EDE9FE" : "#1E1B4B"
                font.pixelSize: 16
                font.bold: true
            }
        }
    }
}
