pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Zelvo

// The system-clean page: the last junk scan as category cards, the selection, quick and deep
// scans, and the clean of the chosen items after a confirmation. Its state starts fresh on every
// visit; the page container puts it in a PageScroll.
Column {
    id: view

    objectName: "page-SystemCleanView"

    readonly property SystemCleanPresenter presenter: SystemCleanPresenter {
        id: cleaning
    }

    Component.onCompleted: cleaning.start()

    PageHead {
        title: qsTr("系统清理")
        subtitle: qsTr("扫描可安全清理的系统垃圾：应用缓存、开发工具缓存、AI 应用缓存、浏览器数据、系统日志、废纸篓残留。清理动作全部在本地完成，底层使用内置的安全校验与删除引擎；扫描结果里删不动的部分会按原因单独列出。另有「应用语言资源」仅做检测 —— 它们是应用自身的文件，删除会损坏应用，因此不提供清理。")
    }

    // Full disk access, in both states once known.
    Column {
        width: view.width
        visible: cleaning.permissionsKnown
        bottomPadding: 14

        GlassCard {
            width: parent.width
            radius: 16
            borderColor: P.alpha(cleaning.fullDiskAccess ? P.green : P.amber, 0.28)
            implicitHeight: notice.implicitHeight + 26

            RowLayout {
                id: notice
                x: 18
                width: parent.width - 36
                anchors.verticalCenter: parent.verticalCenter
                spacing: 12

                Icon {
                    symbol: cleaning.fullDiskAccess ? "checkmark.shield" : "exclamationmark.triangle"
                    size: 15
                    color: cleaning.fullDiskAccess ? P.green : P.amber
                }
                KitText {
                    Layout.fillWidth: true
                    visible: cleaning.fullDiskAccess
                    text: cleaning.permissionsDetail
                    size: 12.5
                    wrapMode: Text.Wrap
                }
                Column {
                    Layout.fillWidth: true
                    visible: !cleaning.fullDiskAccess
                    spacing: 3
                    KitText {
                        width: parent.width
                        text: qsTr("未获得文件访问权限")
                        size: 12.5
                        weight: Font.DemiBold
                        wrapMode: Text.Wrap
                    }
                    KitText {
                        width: parent.width
                        text: cleaning.permissionsDetail
                        size: 11.5
                        color: P.textFaint
                        wrapMode: Text.Wrap
                    }
                }
            }
        }
    }

    // The toolbar: totals, the engine, rescan, deep scan and clean.
    Column {
        width: view.width
        bottomPadding: 16

        GlassCard {
            width: parent.width
            radius: 16
            implicitHeight: toolbar.implicitHeight + 32

            GridLayout {
                id: toolbar
                x: 20
                width: parent.width - 40
                anchors.verticalCenter: parent.verticalCenter
                // The buttons move under the totals when a translation leaves no room for one line;
                // past that the totals end in an ellipsis rather than push the buttons out.
                readonly property bool stacked: totals.implicitWidth + actions.implicitWidth + columnSpacing > width
                columns: stacked ? 1 : 2
                columnSpacing: 14
                rowSpacing: 12

                RowLayout {
                    id: totals
                    Layout.fillWidth: true
                    spacing: 14

                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.maximumWidth: implicitWidth
                        spacing: 3
                        KitText {
                            Layout.fillWidth: true
                            text: qsTr("扫描结果")
                            size: 10.5
                            weight: Font.Bold
                            localizedBold: true
                            tracking: 0.8
                            color: P.ink(P.text, 0.5)
                            elide: Text.ElideRight
                        }
                        KitText {
                            Layout.fillWidth: true
                            text: cleaning.scanSummary
                            size: 15
                            weight: Font.Bold
                            localizedBold: true
                            elide: Text.ElideRight
                        }
                    }
                    Tag {
                        visible: cleaning.hasScan
                        text: cleaning.engineTag
                        tone: cleaning.engineTagTone
                    }
                    Item {
                        Layout.fillWidth: true
                    }
                }
                RowLayout {
                    id: actions
                    Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                    spacing: 14

                    ZelvoButton {
                        objectName: "rescanButton"
                        kind: Kit.ButtonKind.ghost
                        busy: cleaning.busy
                        symbol: "arrow.clockwise"
                        text: qsTr("重新扫描")
                        enabled: !cleaning.busy
                        onClicked: cleaning.runScan(false)
                    }
                    ZelvoButton {
                        objectName: "deepScanButton"
                        kind: Kit.ButtonKind.ghost
                        symbol: "sparkles"
                        text: qsTr("深度扫描")
                        help: qsTr("按深度清理规则扫描更多应用缓存（耗时较长）")
                        enabled: !cleaning.busy
                        onClicked: cleaning.runScan(true)
                    }
                    ZelvoButton {
                        objectName: "cleanSelectedButton"
                        kind: Kit.ButtonKind.green
                        symbol: "sparkles"
                        text: cleaning.cleanButtonText
                        enabled: cleaning.cleanEnabled
                        onClicked: cleaning.confirmClean()
                    }
                }
            }
        }
    }

    // What the last scan could not look at as usual.
    Column {
        objectName: "scanNotes"
        width: view.width
        visible: cleaning.scanNotes.length > 0
        bottomPadding: 12
        Repeater {
            model: cleaning.scanNotes
            delegate: NoteBar {
                required property string modelData
                width: view.width
                symbol: "info.circle"
                tone: "blue"
                text: modelData
            }
        }
    }

    Column {
        width: view.width
        visible: hint.visible
        bottomPadding: 12
        InUseAppsHint {
            id: hint
            width: parent.width
            hint: cleaning.inUseHint
        }
    }

    Column {
        width: view.width
        spacing: 12
        Repeater {
            model: cleaning.categories
            delegate: CategoryCard {
                width: view.width
                page: cleaning
            }
        }
    }

    // Select all over every item of the scan, shown or not, and what is chosen.
    Column {
        width: view.width
        topPadding: 14

        GlassCard {
            width: parent.width
            radius: 16
            implicitHeight: selectionBar.implicitHeight + 24

            RowLayout {
                id: selectionBar
                x: 18
                width: parent.width - 36
                anchors.verticalCenter: parent.verticalCenter
                spacing: 12

                KitCheckBox {
                    objectName: "selectAllBox"
                    state: cleaning.selectAllState
                    onClicked: cleaning.toggleSelectAll()
                }
                KitText {
                    text: qsTr("全选 / 全不选")
                    size: 12.5
                }
                Item {
                    Layout.fillWidth: true
                }
                RunsText {
                    runs: cleaning.selectionSummary
                    size: 12.5
                    color: P.textDim
                }
            }
        }
    }

    Column {
        width: view.width
        visible: cleaning.hasResult
        topPadding: 14
        CleanResultCard {
            width: parent.width
            page: cleaning
        }
    }
}
