pragma ComponentBehavior: Bound
import QtQuick
import Zelvo

// The running uninstall over the whole window: a breathing spinner, the step, the current item, the
// bar, the counters and the newest paths. It has no buttons and takes every input, so nothing
// beneath reacts while the uninstall runs.
Item {
    id: overlay

    objectName: "uninstallExecOverlay"

    UninstallOverlayPresenter {
        id: presenter
    }

    InputBlocker {
        anchors.fill: parent
    }

    Rectangle {
        anchors.fill: parent
        color: P.isDark ? Qt.rgba(20 / 255, 12 / 255, 38 / 255, 0.72) : Qt.rgba(42 / 255, 26 / 255, 85 / 255, 0.25)
    }

    GlassCard {
        id: card
        anchors.centerIn: parent
        width: 520
        height: column.implicitHeight + 56

        Column {
            id: column
            x: 34
            y: 30
            width: card.width - 68

            Spinner {
                id: spinner
                anchors.horizontalCenter: parent.horizontalCenter
                size: 38
                lineWidth: 4
                color: P.isDark ? Qt.rgba(240 / 255, 171 / 255, 252 / 255, 1) : P.magenta
                transformOrigin: Item.Center
                SequentialAnimation on scale {
                    loops: Animation.Infinite
                    NumberAnimation { from: 1.0; to: 1.08; duration: 800; easing.type: Easing.InOutQuad }
                    NumberAnimation { from: 1.08; to: 1.0; duration: 800; easing.type: Easing.InOutQuad }
                }
            }
            Item {
                width: 1
                height: 14
            }
            KitText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: presenter.phase
                localizedBold: true
                size: 17
                weight: Font.Bold
                elide: Text.ElideRight
            }
            Item {
                width: 1
                height: 6
            }
            KitText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: presenter.detail
                size: 11.5
                color: P.ink(P.text, 0.55)
                maximumLineCount: 1
                elide: Text.ElideMiddle
            }
            Item {
                width: 1
                height: 16
            }
            KitProgressBar {
                width: parent.width
                fraction: presenter.fraction
                barHeight: 6
                tone: Kit.BarTone.scan
            }
            Item {
                width: 1
                height: 10
            }
            Item {
                width: parent.width
                height: processedText.implicitHeight

                StyledRunsText {
                    id: processedText
                    runs: presenter.processed
                    size: 11.5
                    wrapMode: Text.NoWrap
                    color: P.ink(P.text, 0.7)
                }
                Row {
                    anchors.right: parent.right
                    spacing: 8

                    KitText {
                        visible: presenter.freed !== ""
                        text: presenter.freed
                        size: 11.5
                        color: P.mint
                    }
                    KitText {
                        visible: presenter.failed !== ""
                        text: presenter.failed
                        size: 11.5
                        color: P.coral
                    }
                }
            }
            Item {
                width: 1
                height: 14
                visible: presenter.recent.count > 0
            }
            Item {
                width: parent.width
                height: Math.min(recentColumn.implicitHeight, 132)
                visible: presenter.recent.count > 0
                clip: true

                Column {
                    id: recentColumn
                    width: parent.width
                    spacing: 5

                    Repeater {
                        model: presenter.recent

                        Row {
                            id: recentRow
                            required property bool ok
                            required property string path
                            width: recentColumn.width
                            spacing: 7

                            Icon {
                                anchors.verticalCenter: parent.verticalCenter
                                symbol: recentRow.ok ? "checkmark.circle" : "exclamationmark.triangle"
                                size: 11
                                color: recentRow.ok ? P.mint : P.gold
                            }
                            KitText {
                                anchors.verticalCenter: parent.verticalCenter
                                width: recentRow.width - 20
                                text: recentRow.path
                                size: 11
                                color: recentRow.ok ? P.ink(P.text, 0.5) : P.gold
                                maximumLineCount: 1
                                elide: Text.ElideMiddle
                            }
                        }
                    }
                }
            }
        }
    }
}
