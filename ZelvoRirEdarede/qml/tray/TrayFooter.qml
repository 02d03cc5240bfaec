import QtQuick
import QtQuick.Layouts
import Zelvo

// The popup's shortcuts: a terminal, the newer version when one is offered, the main window and
// the settings.
RowLayout {
    id: footer

    required property TrayModel tray

    spacing: 8

    TrayIconButton {
        objectName: "trayTerminalButton"
        symbol: "terminal"
        help: footer.tray.terminalTip
        onClicked: footer.tray.openTerminal()
    }

    Item {
        visible: footer.tray.newVersionText !== ""
        Layout.leftMargin: 8
        implicitWidth: newVersion.implicitWidth
        implicitHeight: newVersion.implicitHeight

        Row {
            id: newVersion
            spacing: 4

            KitText {
                anchors.verticalCenter: parent.verticalCenter
                text: footer.tray.newVersionText
                size: 10.5
                weight: Font.DemiBold
                color: P.gold
            }

            Icon {
                anchors.verticalCenter: parent.verticalCenter
                symbol: "arrow.down.circle"
                size: 10.5
                color: P.gold
            }
        }

        MouseArea {
            id: newVersionMouse
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: footer.tray.openPage(Ui.Route.about)
        }

        KitToolTip {
            text: qsTr("查看更新说明与下载")
            shown: newVersionMouse.containsMouse
        }
    }

    Item { Layout.fillWidth: true }

    Item {
        id: main
        objectName: "trayOpenMainButton"
        implicitWidth: mainLabel.implicitWidth + 36
        implicitHeight: mainLabel.implicitHeight + 16

        PaintedEffect {
            anchors.fill: parent
            anchors.margins: -16
            margin: 16
            radius: 12
            gradient: ["#7A4BEC", "#5B34C9", "#4F46E5"]
            start: Qt.point(0, 0)
            end: Qt.point(1, 1)
            borderColor: Qt.rgba(1, 1, 1, 0.2)
            borderWidth: 1
            shadowColor: Qt.rgba(167 / 255, 139 / 255, 250 / 255, 0.55)
            shadowRadius: 9
        }

        Row {
            id: mainLabel
            anchors.centerIn: parent
            spacing: 8

            Icon {
                anchors.verticalCenter: parent.verticalCenter
                symbol: "sparkles"
                size: 12
                color: "#E9D5FF"
            }

            KitText {
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("打开 钧禾 Zov iz")
                size: 12
                weight: Font.DemiBold
                color: "white"
            }
        }

        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: footer.tray.openPage(Ui.Route.dashboard)
        }
    }

    Item { Layout.fillWidth: true }

    TrayIconButton {
        objectName: "traySettingsButton"
        symbol: "gearshape"
        help: qsTr("偏好设置")
        onClicked: footer.tray.openSettings()
    }
}
