import QtQuick
import Zelvo

// The processor: temperature, load and one small bar per core.
SubCard {
    id: card

    required property TrayModel tray

    implicitHeight: 2 * card.padding + content.implicitHeight

    Column {
        id: content
        width: parent.width

        Item {
            width: parent.width
            height: header.implicitHeight

            CardHeader {
                id: header
                symbol: "cpu"
                iconColor: P.sky
                fill: "#3B82F6"
                stroke: "#60A5FA"
                title: "CPU"
            }

            KitText {
                id: temperature
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, parent.width - header.implicitWidth - 6)
                horizontalAlignment: Text.AlignRight
                text: card.tray.cpuTemperature
                size: 10.5
                color: P.ink(P.text, 0.5)
                maximumLineCount: 1
                fontSizeMode: Text.HorizontalFit
                // The kit's fonts are sized in points.
                minimumPointSize: font.pointSize * 0.8
                elide: Text.ElideRight

                HoverHandler {
                    id: temperatureHover
                }

                KitToolTip {
                    text: card.tray.cpuTemperatureTip
                    shown: temperatureHover.hovered
                }
            }
        }

        Item { width: 1; height: 6 + 8 }

        Item {
            width: parent.width
            height: Math.max(load.implicitHeight, cores.implicitHeight)

            Row {
                id: load
                anchors.left: parent.left

                KitText {
                    id: loadLabel
                    text: qsTr("负载：")
                    size: 10.5
                    color: P.ink(P.text, 0.5)
                }

                KitText {
                    text: card.tray.cpuUsage + "%"
                    size: 10.5
                    weight: Font.Bold
                    color: P.mint
                }
            }

            KitText {
                id: cores
                anchors.right: parent.right
                y: loadLabel.baselineOffset - baselineOffset
                width: Math.min(implicitWidth, parent.width - load.width - 6)
                horizontalAlignment: Text.AlignRight
                text: card.tray.cpuCores
                size: 10.5
                color: P.ink(P.text, 0.5)
                maximumLineCount: 1
                fontSizeMode: Text.HorizontalFit
                // The kit's fonts are sized in points.
                minimumPointSize: font.pointSize * 0.8
                elide: Text.ElideRight
            }
        }

        Item { width: 1; height: 8 }

        Item {
            width: parent.width
            height: 13

            Row {
                anchors.bottom: parent.bottom
                spacing: 3

                Repeater {
                    model: card.tray.cpuBars

                    Rectangle {
                        id: bar
                        required property double barHeight
                        required property double barOpacity
                        anchors.bottom: parent.bottom
                        width: 6
                        height: bar.barHeight
                        radius: 2
                        color: "#34D399"
                        opacity: bar.barOpacity
                    }
                }
            }
        }
    }
}
