import QtQuick
import Zelvo

// The popup's card: device block, the grid of four cards, the devices card, the hint line, the
// footer and the power line, on a rounded gradient with a lit top edge.
Item {
    id: content

    required property TrayModel tray

    implicitWidth: 412
    implicitHeight: stack.implicitHeight + 36

    PaintedEffect {
        anchors.fill: parent
        radius: 18
        gradient: [P.panelTop, P.panelBottom]
        start: Qt.point(0.45, 0)
        end: Qt.point(0.55, 1)
        borderColor: P.panelStroke
        borderWidth: 1
    }

    // The sheen along the top edge.
    PaintedEffect {
        anchors.fill: parent
        radius: 18
        borderColor: Qt.rgba(1, 1, 1, P.isDark ? 0.09 : 0.8)
        borderWidth: 1
        borderCentered: true
        borderFade: true
        borderFadeFrom: Qt.point(0.5, 0)
        borderFadeTo: Qt.point(0.5, 0.05)
    }

    Column {
        id: stack
        x: 18
        y: 18
        width: parent.width - 36

        DeviceBlock {
            width: parent.width
            tray: content.tray
        }

        Item { width: 1; height: 14 }

        // Two cards a row, each row as tall as its taller card.
        Column {
            width: parent.width
            spacing: 10

            Row {
                spacing: 10
                DiskCard {
                    id: disk
                    tray: content.tray
                    width: (stack.width - 10) / 2
                    height: Math.max(implicitHeight, memory.implicitHeight)
                }
                MemoryCard {
                    id: memory
                    tray: content.tray
                    width: (stack.width - 10) / 2
                    height: Math.max(implicitHeight, disk.implicitHeight)
                }
            }

            Row {
                spacing: 10
                CpuCard {
                    id: cpu
                    tray: content.tray
                    width: (stack.width - 10) / 2
                    height: Math.max(implicitHeight, network.implicitHeight)
                }
                NetworkCard {
                    id: network
                    tray: content.tray
                    width: (stack.width - 10) / 2
                    height: Math.max(implicitHeight, cpu.implicitHeight)
                }
            }
        }

        Item { width: 1; height: 12 }

        SubCard {
            id: devicesCard
            width: parent.width
            height: devices.implicitHeight + 2 * devicesCard.padding

            DevicesCard {
                id: devices
                width: parent.width
                tray: content.tray
            }
        }

        Item { width: 1; height: 14 }

        KitText {
            objectName: "trayHint"
            visible: content.tray.hint !== ""
            width: parent.width
            bottomPadding: 8
            text: content.tray.hint
            size: 10.5
            color: P.isDark ? Qt.rgba(1, 206 / 255, 107 / 255, 1) : P.gold
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }

        Item {
            width: parent.width
            height: 12 + footer.implicitHeight

            Rectangle {
                width: parent.width
                height: 1
                color: P.isDark ? Qt.rgba(1, 1, 1, 0.1) : P.stroke
            }

            TrayFooter {
                id: footer
                y: 12
                width: parent.width
                tray: content.tray
            }
        }

        Item { width: 1; height: 10 }

        PowerLine {
            anchors.horizontalCenter: parent.horizontalCenter
            // The line may reach into the popup's padding, short of its rounded edge.
            maxWidth: content.width - 16
            tray: content.tray
        }
    }
}
