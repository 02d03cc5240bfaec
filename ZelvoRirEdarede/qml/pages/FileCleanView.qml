import QtQuick
import QtQuick.Controls as QQC
import Zelvo

// The list's header, footer and rows reach the page by its id. They are not bound components:
// Qt 6.4 cannot build a bound header or footer, so the linter's check of outer ids stays off here.
// qmllint disable unqualified
// The file-clean page. The whole page is one list: the heading, the toolbar and the tab row ride in
// its header, and the large files or the duplicate groups are built only as they scroll into view.
// The card behind the large files is drawn for the part that is on screen only.
ListView {
    id: page

    objectName: "page-FileCleanView"

    readonly property real contentW: page.width - 64
    readonly property bool duplicates: presenter.duplicatesTab
    readonly property bool showsLarge: !page.duplicates && presenter.largeNote === ""
    readonly property bool showsGroups: page.duplicates && presenter.duplicateNote === ""

    clip: true
    leftMargin: 32
    rightMargin: 32
    topMargin: 26
    bottomMargin: 22
    boundsBehavior: Flickable.StopAtBounds
    cacheBuffer: 400
    spacing: page.duplicates ? 12 : 0
    readonly property QtObject shownModel: page.showsLarge ? presenter.largeFiles
                                         : page.showsGroups ? presenter.duplicateGroups : null
    model: page.shownModel

    readonly property FileCleanPresenter presenterObject: FileCleanPresenter {
        id: presenter
    }

    QQC.ScrollBar.vertical: QQC.ScrollBar {
        id: bar
        policy: QQC.ScrollBar.AsNeeded
        contentItem: Rectangle {
            implicitWidth: 6
            radius: 3
            color: P.alpha(P.text, 0.24)
            opacity: bar.size < 1.0 && (bar.active || page.moving) ? 1 : 0
            Behavior on opacity {
                NumberAnimation { duration: 250 }
            }
        }
    }

    // The card behind the large files, drawn only where it is on screen.
    GlassCard {
        objectName: "listCard"
        // The page's header, which says where the card begins.
        readonly property var head: page.headerItem
        readonly property real cardTop: head ? head.y + head.cardTop : 0
        readonly property real cardBottom: page.footerItem ? page.footerItem.y : cardTop
        readonly property real shownTop: Math.max(cardTop, page.contentY - 80)
        readonly property real shownBottom: Math.min(cardBottom, page.contentY + page.height + 80)
        // In the list's content, so it scrolls with the rows and sits within the side margins.
        parent: page.contentItem
        z: -1
        x: 0
        y: shownTop
        width: page.contentW
        height: Math.max(0, shownBottom - shownTop)
        visible: !page.duplicates && height > 0
    }

    header: Column {
        id: head
        // Where the large files' card begins: right below the tabs. (A column does not place an
        // item of no height, so no empty marker can say it.)
        readonly property real cardTop: tabRow.y + tabRow.height

        width: page.contentW

        PageHead {
            width: head.width
            title: qsTr("文件清理")
            subtitle: qsTr("找出占空间最大的文件，以及内容完全相同的重复文件。选中的文件会移到废纸篓，随时可以恢复；清空废纸篓后才真正释放空间。")
        }

        // Toolbar.
        GlassCard {
            width: head.width
            height: toolbar.implicitHeight + 32

            Item {
                id: toolbar
                x: 20
                y: 16
                width: parent.width - 40
                implicitHeight: Math.max(status.implicitHeight, actions.implicitHeight)

                Column {
                    id: status
                    anchors.left: parent.left
                    anchors.right: actions.left
                    anchors.rightMargin: 14
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 3

                    KitText {
                        text: presenter.caption
                        localizedBold: true
                        size: 10.5
                        weight: Font.Bold
                        tracking: 0.8
                        color: P.ink(P.text, 0.5)
                    }
                    KitText {
                        width: parent.width
                        text: presenter.stateText
                        localizedBold: presenter.stateIsFigure
                        size: presenter.stateIsFigure ? 15 : 12.5
                        weight: presenter.stateIsFigure ? Font.Bold : Font.Normal
                        color: presenter.stateIsFigure ? P.text : P.textDim
                        // Two lines at most in a narrow window, never a lost figure.
                        maximumLineCount: 2
                        wrapMode: Text.Wrap
                    }
                }
                Row {
                    id: actions
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 14

                    ThresholdPicker {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: !page.duplicates
                        presenter: page.presenterObject
                    }
                    ZelvoButton {
                        objectName: "fileScanButton"
                        anchors.verticalCenter: parent.verticalCenter
                        kind: presenter.scanButton === Pages.ScanButton.start ? Kit.ButtonKind.primary : Kit.ButtonKind.ghost
                        size: 13
                        text: presenter.scanButtonText
                        symbol: presenter.scanButton === Pages.ScanButton.stop ? "stop.circle" : "magnifyingglass"
                        onClicked: presenter.scanButton === Pages.ScanButton.stop ? presenter.stopScan() : presenter.startScan()
                    }
                    ZelvoButton {
                        objectName: "moveToTrashButton"
                        anchors.verticalCenter: parent.verticalCenter
                        kind: Kit.ButtonKind.danger
                        size: 13
                        text: presenter.moveText
                        symbol: "trash"
                        enabled: presenter.moveEnabled
                        onClicked: presenter.confirmMove()
                    }
                }
            }
        }
        Item {
            width: 1
            height: 14
        }

        // Tab row with the kind chips.
        Item {
            id: tabRow
            width: head.width
            height: tabs.implicitHeight + 12

            Row {
                id: tabs
                spacing: 10

                TabButton {
                    objectName: "largeFilesTab"
                    title: qsTr("大文件")
                    symbol: "externaldrive"
                    active: !page.duplicates
                    badge: presenter.largeBadge
                    badgeTone: Kit.TagTone.neutral
                    onClicked: presenter.duplicatesTab = false
                }
                TabButton {
                    objectName: "duplicatesTab"
                    title: qsTr("重复文件")
                    symbol: "doc.on.doc"
                    active: page.duplicates
                    badge: presenter.duplicateBadge
                    badgeTone: presenter.duplicateBadgeRose ? Kit.TagTone.rose : Kit.TagTone.neutral
                    onClicked: presenter.duplicatesTab = true
                }
            }
            Row {
                anchors.right: parent.right
                anchors.verticalCenter: tabs.verticalCenter
                spacing: 6
                visible: presenter.chipsVisible

                Repeater {
                    model: presenter.chips

                    KindChip {
                        id: chip
                        required property var model
                        title: chip.model.title
                        selected: chip.model.selected
                        onClicked: presenter.setKindFilter(chip.model.kind)
                    }
                }
            }
        }

        // Large files: a note in the card, or the column header of the rows.
        EmptyNote {
            width: head.width
            visible: !page.duplicates && presenter.largeNote !== ""
            text: presenter.largeNote
        }
        Item {
            width: head.width
            height: columns.height
            visible: page.showsLarge

            Item {
                id: columns
                width: parent.width
                height: selectAll.height + 20

                KitCheckBox {
                    id: selectAll
                    x: 12
                    y: 10
                    state: presenter.selectAllState
                    onClicked: presenter.toggleSelectAllLarge()
                }
                KitText {
                    anchors.left: selectAll.right
                    anchors.leftMargin: 14 + 18 + 14
                    anchors.verticalCenter: selectAll.verticalCenter
                    text: qsTr("文件")
                    localizedBold: true
                    size: 10.5
                    weight: Font.Bold
                    tracking: 0.6
                    color: P.ink(P.text, 0.42)
                }
                KitText {
                    width: 130
                    anchors.right: parent.right
                    anchors.rightMargin: 12 + 30 + 14 + 88 + 14
                    anchors.verticalCenter: selectAll.verticalCenter
                    text: qsTr("修改时间")
                    localizedBold: true
                    size: 10.5
                    weight: Font.Bold
                    tracking: 0.6
                    color: P.ink(P.text, 0.42)
                }
                KitText {
                    width: 88
                    anchors.right: parent.right
                    anchors.rightMargin: 12 + 30 + 14
                    anchors.verticalCenter: selectAll.verticalCenter
                    horizontalAlignment: Text.AlignRight
                    text: qsTr("大小")
                    localizedBold: true
                    size: 10.5
                    weight: Font.Bold
                    tracking: 0.6
                    color: P.ink(P.text, 0.42)
                }
                Rectangle {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    height: 1
                    color: P.rowDivider
                }
            }
        }

        // Duplicates: a note in a card of its own, or the note above the groups.
        GlassCard {
            width: head.width
            height: duplicateNote.implicitHeight
            visible: page.duplicates && presenter.duplicateNote !== ""

            EmptyNote {
                id: duplicateNote
                width: parent.width
                text: presenter.duplicateNote
            }
        }
        Column {
            width: head.width
            visible: page.showsGroups

            NoteBar {
                width: head.width
                symbol: "info.circle"
                tone: "blue"
                text: qsTr("每组里创建最早的一份标为「最早」。默认不勾选任何文件，请自己确认哪些是真正多余的；每组至少会保留一份。")
            }
            Item {
                width: 1
                height: 12 - 12
            }
        }
        Item {
            width: 1
            height: page.showsGroups ? 12 : 0
        }
    }

    delegate: Item {
        id: row

        required property var model
        required property int index

        width: page.contentW
        height: loader.height

        Loader {
            id: loader
            width: row.width
            // Chosen once: the tab and the list change together, and the rows go with the list.
            Component.onCompleted: loader.sourceComponent = page.duplicates ? groupCard : fileRow
        }

        Component {
            id: fileRow
            FileRow {
                path: row.model.path
                name: row.model.name
                folder: row.model.folder
                date: row.model.date
                size: row.model.size
                kindSymbol: row.model.kindSymbol
                checked: row.model.checked
                onToggle: presenter.toggleLarge(row.index)
                onReveal: presenter.reveal(row.model.path)
            }
        }
        Component {
            id: groupCard
            DuplicateGroupCard {
                presenter: page.presenterObject
                groupIndex: row.index
                name: row.model.name
                copies: row.model.copies
                reclaimable: row.model.reclaimable
                files: row.model.files
            }
        }
    }

    footer: Item {
        width: page.contentW
        height: 1
    }
}
