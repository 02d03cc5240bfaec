import QtQuick
import Zelvo

// The wide card under the dashboard heading: the startup disk, memory, CPU load, battery and the
// one-click quick scan.
GlassCard {
    id: strip

    objectName: "statusStrip"
    radius: 16
    implicitHeight: Math.max(112, content.implicitHeight + 48)

    readonly property StatusStripPresenter presenterObject: StatusStripPresenter {
        id: presenter
    }

    Row {
        id: content
        x: 28
        width: strip.width - 56
        anchors.verticalCenter: parent.verticalCenter
        // Tighter gaps and button padding first when a translation or a narrow window leaves the
        // strip short of room (measured at the loose sizes, so the choice does not feed back).
        readonly property bool tight: Math.max(260, 60 + diskTexts.naturalWidth) + 22 + memoryMetric.implicitWidth
                                      + cpuMetric.implicitWidth + batteryMetric.implicitWidth + 2 * 24
                                      + scanLabel.implicitWidth + 2 * 26 + 3 * 26 + 1 > content.width
        spacing: content.tight ? 16 : 26

        // The disk block: usage ring and the capacity texts.
        Row {
            id: disk
            anchors.verticalCenter: parent.verticalCenter
            // What the metrics, the button and the spacer leave (a row skips an item of no width and
            // its spacing, so the spacer keeps a pixel); a long translation wraps the note rather
            // than push the button out of the card.
            readonly property real room: content.width - metricsBox.width - quickScan.width - 3 * content.spacing - 1
            width: Math.max(Math.min(Math.max(260, 60 + diskTexts.naturalWidth), room), 140)
            spacing: 16

            Item {
                anchors.verticalCenter: parent.verticalCenter
                width: 44
                height: 44

                PaintedEffect {
                    anchors.fill: parent
                    shape: PaintedEffect.Ellipse
                    borderColor: P.isDark ? Qt.rgba(1, 1, 1, 0.1) : Qt.rgba(75 / 255, 46 / 255, 145 / 255, 0.1)
                    borderWidth: 4.5
                    borderCentered: true
                }
                PaintedEffect {
                    anchors.fill: parent
                    visible: arcTo > 0
                    shape: PaintedEffect.Arc
                    arcFrom: 0
                    arcTo: presenter.diskFraction
                    borderColor: Qt.rgba(167 / 255, 139 / 255, 250 / 255, 1)
                    borderWidth: 4.5
                    Behavior on arcTo {
                        NumberAnimation { duration: 600; easing.type: Easing.OutQuad }
                    }
                }
                Icon {
                    anchors.centerIn: parent
                    symbol: "internaldrive"
                    size: 13
                    font.weight: Font.DemiBold
                    color: P.textStrong
                }
            }

            Column {
                id: diskTexts
                anchors.verticalCenter: parent.verticalCenter
                width: disk.width - 60
                spacing: 3

                // Measured on unwrapped copies: a wrapping text's own implicit width follows the
                // width this sets, which fed back while a language change relaid the strip.
                readonly property real naturalWidth: Math.max(diskTitleMeasure.implicitWidth, freeRow.implicitWidth,
                                                              diskNote.visible ? diskNoteMeasure.implicitWidth : 0)

                KitText {
                    id: diskTitleMeasure
                    visible: false
                    text: diskTitle.text
                    size: diskTitle.size
                    weight: diskTitle.weight
                    localizedBold: diskTitle.localizedBold
                    tracking: diskTitle.tracking
                }
                KitText {
                    id: diskNoteMeasure
                    visible: false
                    text: diskNote.text
                    size: diskNote.size
                }

                KitText {
                    id: diskTitle
                    width: parent.width
                    // A long disk name takes more lines rather than an ellipsis (a model name in a
                    // long language at the smallest window needs three).
                    wrapMode: Text.Wrap
                    maximumLineCount: 3
                    elide: Text.ElideRight
                    text: presenter.diskTitle
                    size: 10.5
                    weight: Font.Bold
                    localizedBold: true
                    tracking: 0.8
                    color: P.ink(P.text, 0.5)
                }
                Row {
                    id: freeRow
                    spacing: 4
                    KitText {
                        id: freeText
                        text: presenter.diskFree
                        size: 14
                        weight: Font.Bold
                        localizedBold: true
                    }
                    KitText {
                        anchors.baseline: freeText.baseline
                        text: presenter.diskTotal
                        size: 12
                        color: P.textFaint
                    }
                }
                KitText {
                    id: diskNote
                    width: parent.width
                    wrapMode: Text.Wrap
                    visible: presenter.diskNote !== ""
                    text: presenter.diskNote
                    size: 11
                    color: P.textFaint
                }
            }

            HoverHandler {
                id: diskHover
            }
            KitToolTip {
                text: presenter.diskTooltip
                shown: diskHover.hovered
            }
        }

        // Memory, CPU and battery, after a thin rule.
        Item {
            id: metricsBox
            anchors.verticalCenter: parent.verticalCenter
            width: metrics.width + 22
            height: metrics.height

            Rectangle {
                width: 1
                height: parent.height
                color: P.stroke
            }
            Row {
                id: metrics
                x: 22
                spacing: content.tight ? 14 : 24

                Metric {
                    id: memoryMetric
                    symbol: "memorychip"
                    label: qsTr("内存已用")
                    Row {
                        spacing: 3
                        KitText {
                            id: memoryPercent
                            text: presenter.memoryPercent
                            size: 13.5
                            weight: Font.Bold
                            localizedBold: true
                        }
                        KitText {
                            anchors.baseline: memoryPercent.baseline
                            text: presenter.memoryUsed
                            size: 13.5
                            color: P.textFaint
                        }
                    }
                }
                Metric {
                    id: cpuMetric
                    symbol: "cpu"
                    label: qsTr("CPU 负载")
                    KitText {
                        text: presenter.cpu
                        size: 13.5
                        weight: Font.Bold
                        localizedBold: true
                        color: P.mint
                    }
                }
                Metric {
                    id: batteryMetric
                    symbol: "battery.100.bolt"
                    label: qsTr("系统电量")
                    KitText {
                        text: presenter.battery
                        size: 13.5
                        weight: Font.Bold
                        localizedBold: true
                    }
                }
            }
        }

        Item {
            width: Math.max(1, disk.room - disk.width)
            height: 1
        }

        ZelvoButton {
            id: quickScan
            objectName: "quickScanButton"
            anchors.verticalCenter: parent.verticalCenter
            kind: Kit.ButtonKind.primary
            size: 15
            padH: content.tight ? 18 : 26
            padV: 13
            radius: 14
            enabled: presenter.quickScanEnabled
            onClicked: presenter.quickScan()

            Row {
                id: scanLabel
                spacing: 8
                Spinner {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: presenter.scanning
                    size: 16
                    color: "#FFFFFF"
                    lineWidth: 2
                }
                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: !presenter.scanning
                    symbol: "bolt"
                    size: 17
                    font.weight: Font.DemiBold
                    color: quickScan.textColor
                }
                KitText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: presenter.scanning ? qsTr("扫描中…") : qsTr("一键快速扫描")
                    size: 15
                    weight: Font.DemiBold
                    color: quickScan.textColor
                }
            }
        }
    }
}
