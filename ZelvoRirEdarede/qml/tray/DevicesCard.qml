pragma ComponentBehavior: Bound
import QtQuick
import Zelvo

// Connected peripherals: the count, up to four mounted external volumes with a safe-eject button
// each, and the connected Bluetooth devices.
Item {
    id: card

    required property TrayModel tray

    implicitHeight: column.implicitHeight

    Column {
        id: column
        width: parent.width

        Item {
            width: parent.width
            height: Math.max(title.implicitHeight, count.implicitHeight)

            KitText {
                id: title
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("已连接的设备")
                size: 11.5
                weight: Font.DemiBold
            }

            KitText {
                id: count
                objectName: "trayDeviceCount"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: card.tray.deviceCount
                size: 10.5
                color: P.ink(P.text, 0.5)
            }
        }

        Item { width: 1; height: 8 }

        KitText {
            visible: card.tray.deviceRows.count === 0
            width: parent.width
            topPadding: 4
            bottomPadding: 4
            text: qsTr("当前未检测到外接存储设备")
            size: 10.5
            color: P.ink(P.text, 0.5)
            wrapMode: Text.Wrap
        }

        Column {
            width: parent.width
            spacing: 8

            // At most four rows, one per listed volume.
            Repeater {
                model: card.tray.deviceRows
                DeviceRow { tray: card.tray }
            }
        }

        Item {
            visible: card.tray.bluetoothCount > 0
            width: parent.width
            height: visible ? bluetooth.implicitHeight + 9 : 0

            Row {
                anchors.bottom: parent.bottom
                spacing: 8

                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    Repeater {
                        model: 3
                        Rectangle { width: 3; height: 3; radius: 1.5; color: "#94A3B8" }
                    }
                }

                KitText {
                    id: bluetooth
                    text: card.tray.bluetoothText
                    size: 10.5
                    color: P.ink(P.text, 0.5)
                }
            }
        }
    }
}
