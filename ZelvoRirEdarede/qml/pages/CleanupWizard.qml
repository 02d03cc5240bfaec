import QtQuick
import QtQuick.Layouts
import Zelvo

// The cleanup wizard overlay over the page area: a scan or clean in progress, the summary of a
// scan, and the outcome of a clean. The view-model moves the stages; the wizard renders them.
Item {
    id: wizard

    objectName: "cleanupWizard"

    readonly property CleanupWizardPresenter presenter: CleanupWizardPresenter {
        id: run
    }

    InputBlocker {
        anchors.fill: parent
    }

    // The wizard's backdrop: its gradient and two soft glows, painted as one picture.
    WindowBackground {
        readonly property color violet: P.alpha(P.primaryBright, P.isDark ? 0.32 : 0.14)
        readonly property color mint: Qt.rgba(16 / 255, 185 / 255, 129 / 255, P.isDark ? 0.18 : 0.12)
        anchors.fill: parent
        topColor: P.wizardTop
        bottomColor: P.wizardBottom
        glows: [
            { color: violet, x: 0.78, y: 0.18, radius: 0.55 * wizard.width },
            { color: mint, x: 0.18, y: 0.82, radius: 0.58 * wizard.width }
        ]
    }

    // The stages share the overlay; only the current one shows.
    SummaryStage {
        anchors.fill: parent
        visible: run.stage === Ui.WizardStage.summary
        wizard: run
    }

    Item {
        id: progressPane
        anchors.fill: parent
        visible: run.stage === Ui.WizardStage.scanning || run.stage === Ui.WizardStage.cleaning

        Item {
            anchors.fill: parent
            objectName: "progressStage"

            Column {
                id: progress
                readonly property real blockWidth: Math.min(620, progress.width)
                anchors.centerIn: parent
                width: parent.width - 64

                WizardOrb {
                    anchors.horizontalCenter: parent.horizontalCenter
                    stage: run.stage
                    tone: Pages.OrbTone.ok
                }
                Item {
                    width: 1
                    height: 26
                }
                KitText {
                    width: parent.width
                    text: run.title
                    size: 27
                    weight: Font.ExtraBold
                    localizedBold: true
                    horizontalAlignment: Text.AlignHCenter
                }
                KitText {
                    width: parent.width
                    topPadding: 10
                    text: run.subtitle
                    size: 13.5
                    color: P.textDim
                    horizontalAlignment: Text.AlignHCenter
                    elide: Text.ElideMiddle
                }
                Column {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: progress.blockWidth
                    topPadding: 26
                    spacing: 9

                    KitProgressBar {
                        width: parent.width
                        fraction: run.percent / 100
                        barHeight: 8
                        tone: Kit.BarTone.scan
                    }
                    RowLayout {
                        width: parent.width
                        KitText {
                            text: run.percent + "%"
                            size: 12.5
                            color: P.textDim
                        }
                        // Long in some languages: it wraps rather than lose the freed amount.
                        RunsText {
                            Layout.fillWidth: true
                            Layout.leftMargin: 12
                            runs: run.statusLine
                            size: 12.5
                            color: P.textDim
                            horizontalAlignment: Text.AlignRight
                            wrapMode: Text.Wrap
                        }
                    }
                }
                Item {
                    width: 1
                    height: 18
                }
                // The path being examined.
                Item {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(progress.blockWidth, detailRow.implicitWidth + 32)
                    height: detailRow.implicitHeight + 16

                    Rectangle {
                        anchors.fill: parent
                        radius: 11
                        color: P.subtleFill
                        border.width: 1
                        border.color: P.stroke
                    }
                    RowLayout {
                        id: detailRow
                        x: 16
                        width: parent.width - 32
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 8
                        Spinner {
                            size: 12
                            lineWidth: 2
                            color: P.lavender
                        }
                        KitText {
                            Layout.fillWidth: true
                            text: run.detail
                            size: 12
                            color: P.ink(P.text, 0.8)
                            // A path streaming by: its middle gives way, its name stays.
                            property bool elideMeant: true
                            elide: Text.ElideMiddle
                            maximumLineCount: 1
                        }
                    }
                }
                // The paths processed last, newest first, fading with age; a fixed height so
                // nothing below moves while paths stream by.
                Item {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: progress.blockWidth
                    height: 12 + 118

                    Column {
                        y: 12
                        width: parent.width
                        height: 118
                        spacing: 4
                        clip: true

                        Repeater {
                            // Rows only while shown, as the chips below.
                            model: progressPane.visible ? run.recent : null
                            delegate: Row {
                                id: recentRow
                                required property string shortPath
                                required property bool ok
                                required property real rowOpacity
                                // Older paths fade out by age; the newest is shown whole above.
                                property string contrastExempt: "fades with age"
                                spacing: 7
                                opacity: recentRow.rowOpacity
                                Icon {
                                    anchors.verticalCenter: parent.verticalCenter
                                    symbol: recentRow.ok ? "checkmark.circle" : "exclamationmark.triangle"
                                    size: 10
                                    color: recentRow.ok ? P.mint : P.gold
                                }
                                KitText {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: recentRow.shortPath
                                    size: 11
                                    color: recentRow.ok ? P.ink(P.text, 0.42) : P.gold
                                    maximumLineCount: 1
                                }
                            }
                        }
                    }
                }
                // One chip per category row, two to a line.
                Grid {
                    width: Math.min(660, progress.width)
                    anchors.horizontalCenter: parent.horizontalCenter
                    topPadding: 22
                    columns: 2
                    columnSpacing: 8
                    rowSpacing: 8

                    Repeater {
                        // Built when shown: a wizard built ahead, hidden, makes no chips for scans it never shows.
                        model: progressPane.visible ? run.chips : null
                        delegate: StatChip {
                            width: parent ? (parent.width - 8) / 2 : 0
                        }
                    }
                }
                Item {
                    width: 1
                    height: 26
                }
                ZelvoButton {
                    objectName: "stopButton"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.max(128, implicitWidth)
                    kind: Kit.ButtonKind.danger
                    symbol: run.stopping ? "" : "octagon"
                    text: run.stopText
                    enabled: !run.stopping
                    onClicked: run.requestStop()
                }
            }
        }
    }

    Item {
        anchors.fill: parent
        visible: run.stage === Ui.WizardStage.done

        Item {
            anchors.fill: parent
            objectName: "doneStage"

            Column {
                anchors.centerIn: parent
                width: parent.width - 64

                WizardOrb {
                    anchors.horizontalCenter: parent.horizontalCenter
                    stage: Ui.WizardStage.done
                    tone: run.tone
                }
                Item {
                    width: 1
                    height: 26
                }
                KitText {
                    width: parent.width
                    text: run.doneTitle
                    size: 27
                    weight: Font.ExtraBold
                    localizedBold: true
                    horizontalAlignment: Text.AlignHCenter
                }
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    topPadding: 10
                    spacing: 4
                    KitText {
                        anchors.baseline: released.baseline
                        text: qsTr("释放空间")
                        size: 13.5
                        color: P.textDim
                    }
                    KitText {
                        id: released
                        text: run.releasedText
                        size: 20
                        weight: Font.Bold
                        localizedBold: true
                        color: P.mint
                    }
                }
                Item {
                    width: 1
                    height: 22
                }
                // The facts of the run.
                Item {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.max(330, facts.implicitWidth + 48)
                    height: facts.implicitHeight + 36

                    Rectangle {
                        anchors.fill: parent
                        radius: 16
                        color: P.alpha(P.subtleFill, 0.7)
                        border.width: 1
                        border.color: P.stroke
                    }
                    Column {
                        id: facts
                        x: 24
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 9

                        Row {
                            spacing: 10
                            Icon {
                                anchors.verticalCenter: parent.verticalCenter
                                symbol: "checkmark.circle"
                                size: 13
                                color: P.mint
                            }
                            RunsText {
                                anchors.verticalCenter: parent.verticalCenter
                                runs: run.removedLine
                                size: 13
                                color: P.ink(P.text, 0.78)
                            }
                        }
                        Row {
                            visible: run.failedLine.length > 0
                            spacing: 10
                            Icon {
                                anchors.verticalCenter: parent.verticalCenter
                                symbol: "exclamationmark.triangle"
                                size: 13
                                color: P.gold
                            }
                            RunsText {
                                anchors.verticalCenter: parent.verticalCenter
                                runs: run.failedLine
                                size: 13
                                color: P.ink(P.text, 0.78)
                            }
                        }
                        Row {
                            spacing: 10
                            Icon {
                                anchors.verticalCenter: parent.verticalCenter
                                symbol: "internaldrive"
                                size: 13
                                color: P.lavender
                            }
                            KitText {
                                anchors.verticalCenter: parent.verticalCenter
                                text: run.durationLine
                                size: 13
                                color: P.ink(P.text, 0.78)
                            }
                        }
                    }
                }
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    topPadding: 22
                    spacing: 10
                    ZelvoButton {
                        kind: Kit.ButtonKind.ghost
                        text: qsTr("查看清理日志")
                        onClicked: run.openLogs()
                    }
                    ZelvoButton {
                        objectName: "doneButton"
                        kind: Kit.ButtonKind.primary
                        text: qsTr("完成")
                        onClicked: run.finish()
                    }
                }
            }
        }
    }
}
