pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zelvo

// The wizard after a scan: the total junk, the counts, notes on what is held back, and one card
// per category, largest first, with the ways to clean, rescan or leave.
Flickable {
    id: stage

    required property CleanupWizardPresenter wizard

    objectName: "summaryStage"
    clip: true
    contentWidth: stage.width
    contentHeight: body.height + 64
    boundsBehavior: Flickable.StopAtBounds

    // A new summary starts at the top and checks the permissions it notes.
    onVisibleChanged: {
        if (stage.visible) {
            stage.contentY = 0
            stage.wizard.summaryShown()
        }
    }
    Component.onCompleted: {
        if (stage.visible)
            stage.wizard.summaryShown()
    }

    ScrollBar.vertical: ScrollBar {
        policy: ScrollBar.AsNeeded
    }

    Column {
        id: body
        x: 40
        y: 34
        width: stage.width - 80

        Item {
            width: parent.width
            height: header.height + 28

            Column {
                id: header
                width: parent.width

                RunsText {
                    objectName: "summaryHeadline"
                    width: parent.width
                    runs: stage.wizard.headline
                    size: 30
                    weight: Font.ExtraBold
                    localizedBold: true
                    tracking: -0.6
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    style: P.isDark ? Text.Raised : Text.Normal
                    styleColor: P.isDark ? Qt.rgba(52 / 255, 211 / 255, 153 / 255, 0.25) : "transparent"
                }
                KitText {
                    width: parent.width
                    topPadding: 10
                    text: stage.wizard.statsLine
                    size: 13
                    color: P.textDim
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                }
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    topPadding: 18
                    spacing: 10
                    ZelvoButton {
                        kind: Kit.ButtonKind.ghost
                        symbol: "list.bullet.rectangle"
                        text: qsTr("查看所有垃圾文件")
                        onClicked: stage.wizard.viewAll()
                    }
                    ZelvoButton {
                        kind: Kit.ButtonKind.ghost
                        symbol: "arrow.clockwise"
                        text: qsTr("重新扫描")
                        onClicked: stage.wizard.rescan()
                    }
                    ZelvoButton {
                        objectName: "cleanNowButton"
                        kind: Kit.ButtonKind.green
                        symbol: "sparkles"
                        text: stage.wizard.cleanNowText
                        enabled: stage.wizard.cleanNowEnabled
                        onClicked: stage.wizard.cleanAll()
                    }
                }
                Item {
                    width: parent.width
                    height: visible ? 14 + errorPill.height : 0
                    visible: stage.wizard.errorPill !== ""
                    WarnPill {
                        id: errorPill
                        anchors.horizontalCenter: parent.horizontalCenter
                        y: 14
                        symbol: "exclamationmark.triangle"
                        text: stage.wizard.errorPill
                        maximumWidth: body.width
                    }
                }
                Item {
                    width: parent.width
                    height: visible ? 14 + warning.height : 0
                    visible: stage.wizard.warningPill !== ""
                    WarnPill {
                        id: warning
                        anchors.horizontalCenter: parent.horizontalCenter
                        y: 14
                        symbol: "exclamationmark.triangle"
                        text: stage.wizard.warningPill
                        maximumWidth: body.width
                    }
                }
                Item {
                    width: parent.width
                    height: visible ? 14 + access.height : 0
                    visible: stage.wizard.fullDiskAccessPill
                    WarnPill {
                        id: access
                        anchors.horizontalCenter: parent.horizontalCenter
                        y: 14
                        symbol: "checkmark.shield"
                        text: qsTr("未获得文件访问权限：部分应用数据里的缓存无法统计与清理。在桌面环境的隐私设置中允许本应用访问文件并重启，再重新扫描即可")
                        maximumWidth: body.width
                    }
                }
                KitText {
                    width: parent.width
                    visible: stage.wizard.inUseNote !== ""
                    topPadding: 16
                    text: stage.wizard.inUseNote
                    size: 12.5
                    color: P.ink(P.text, 0.42)
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                }
                KitText {
                    width: parent.width
                    visible: stage.wizard.keptNote !== ""
                    topPadding: stage.wizard.inUseNote !== "" ? 6 : 16
                    text: stage.wizard.keptNote
                    size: 12.5
                    color: P.ink(P.text, 0.42)
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                }
                Item {
                    width: parent.width
                    height: hint.visible ? hint.height + 12 : 0
                    InUseAppsHint {
                        id: hint
                        y: 12
                        width: Math.min(760, parent.width)
                        anchors.horizontalCenter: parent.horizontalCenter
                        hint: stage.wizard.inUseHint
                    }
                }
            }

            IconButton {
                anchors.right: parent.right
                anchors.top: parent.top
                symbol: "xmark"
                size: 15
                onClicked: stage.wizard.close()
            }
        }

        // Adaptive columns of at least 330 px, at most 1080 px wide in all. The layout sits in an
        // item of its own: the column moves that item when a note above appears, and a layout moved
        // while its cards are being replaced would arrange cards that are already gone.
        Item {
            width: parent.width
            height: grid.height

            GridLayout {
                id: grid
                readonly property real gridWidth: Math.min(1080, body.width)
                anchors.horizontalCenter: parent.horizontalCenter
                width: grid.gridWidth
                columns: Math.max(1, Math.floor((grid.gridWidth + 16) / (330 + 16)))
                columnSpacing: 16
                rowSpacing: 16

                Repeater {
                    // Built once the wizard is on its summary, even while it still waits hidden: a wizard
                    // the program opens then shows with its cards made, and one closed makes none.
                    model: stage.wizard.stage === Ui.WizardStage.summary ? stage.wizard.cards : null
                    delegate: SummaryCard {
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Layout.preferredWidth: 330
                        wizard: stage.wizard
                    }
                }
            }
        }
    }
}
