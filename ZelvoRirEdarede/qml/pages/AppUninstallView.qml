import QtQuick
import QtQuick.Controls as QQC
import Zelvo

// The list's header, footer and rows reach the page by its id. They are not bound components:
// Qt 6.4 cannot build a bound header or footer, so the linter's check of outer ids stays off here.
// qmllint disable unqualified
// The app-uninstall page. The whole page is one list: the heading, the overview, the tab bar and the
// list's header ride in its header, the rows are built only as they scroll into view, and the
// footer and the result card follow the last row. The card behind the rows is drawn for the part
// that is on screen only, so a list of thousands of rows costs no more than a screenful.
ListView {
    id: page

    objectName: "page-AppUninstallView"

    readonly property real contentW: page.width - 64
    readonly property real uninstallColumnWidth: Math.max(Math.ceil(uninstallMetrics.advanceWidth) + 30, 74)
    readonly property int tab: presenter.tab

    clip: true
    leftMargin: 32
    rightMargin: 32
    topMargin: 26
    bottomMargin: 22
    boundsBehavior: Flickable.StopAtBounds
    cacheBuffer: 400
    readonly property QtObject shownModel: page.tab === AppUninstallPresenter.Apps ? presenter.apps
                                         : page.tab === AppUninstallPresenter.Orphans ? presenter.orphans
                                         : (presenter.launch.loading ? null : presenter.launch.items)
    model: page.shownModel
    // Each tab's list comes with a header of its own height (notes, the loading line): a new list
    // starts at its top, and a page at its top stays there while its header grows or shrinks.
    property bool atTop: true
    onMovementEnded: page.atTop = page.atYBeginning
    onShownModelChanged: {
        page.atTop = true
        toTop.restart()
    }
    // Once the list has laid out its new header.
    Timer {
        id: toTop
        interval: 0
        onTriggered: page.positionViewAtBeginning()
    }

    readonly property AppUninstallPresenter presenterObject: AppUninstallPresenter {
        id: presenter
    }

    TextMetrics {
        id: uninstallMetrics
        font: Fonts.system(12, Font.DemiBold)
        text: qsTr("卸载")
    }

    Component.onCompleted: {
        presenter.appear()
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

    // The card behind the current tab's list, from the list's header to its last row, drawn only
    // where it is on screen (its rounded ends lie beyond the view while scrolled past them).
    GlassCard {
        objectName: "listCard"
        // The page's header, which says where the card begins.
        readonly property var head: page.headerItem
        readonly property real cardTop: head ? head.y + head.cardTop : 0
        readonly property real cardBottom: page.footerItem ? page.footerItem.y + 6 : cardTop
        readonly property real shownTop: Math.max(cardTop, page.contentY - 80)
        readonly property real shownBottom: Math.min(cardBottom, page.contentY + page.height + 80)
        // In the list's content, so it scrolls with the rows and sits within the side margins.
        parent: page.contentItem
        z: -1
        x: 0
        y: shownTop
        width: page.contentW
        height: Math.max(0, shownBottom - shownTop)
        visible: height > 0
    }

    header: Column {
        id: head
        objectName: "uninstallHead"
        // Where the list's card begins, below the notes of the leftovers tab.
        readonly property real cardTop: cardStart.y

        width: page.contentW
        onHeightChanged: if (page.atTop) toTop.restart()

        PageHead {
            width: head.width
            title: qsTr("应用卸载")
            subtitle: qsTr("批量卸载应用并同步清理关联缓存、偏好的支持库文件；同时扫描已卸载软件的孤儿残留，标记长期闲置应用。")
        }

        // Overview strip.
        GlassCard {
            width: head.width
            height: overview.implicitHeight + 30

            Item {
                id: overview
                x: 22
                y: 15
                width: parent.width - 44
                // The buttons go under the figures when a translation or a narrow window leaves no
                // room for both on one line.
                readonly property bool stacked: figures.implicitWidth + buttons.implicitWidth + 24 > overview.width
                implicitHeight: overview.stacked ? figures.implicitHeight + 12 + buttons.implicitHeight
                                                 : Math.max(figures.implicitHeight, buttons.implicitHeight)

                Row {
                    id: figures
                    y: overview.stacked ? 0 : (overview.height - figures.height) / 2
                    spacing: 26

                    OverviewItem {
                        label: qsTr("已安装应用")
                        value: presenter.appCount
                    }
                    OverviewItem {
                        label: qsTr("应用体积")
                        value: presenter.appSize
                        extra: presenter.appSizeExtra
                    }
                    OverviewItem {
                        label: qsTr("长期闲置")
                        value: presenter.idleCount
                        valueColor: P.isDark ? P.amber : P.gold
                    }
                    OverviewItem {
                        label: qsTr("孤儿残留")
                        value: presenter.orphanCount
                        valueColor: P.coral
                    }
                }
                Row {
                    id: buttons
                    anchors.right: parent.right
                    y: overview.stacked ? figures.implicitHeight + 12 : (overview.height - buttons.height) / 2
                    spacing: 10

                    ZelvoButton {
                        objectName: "rescanAppsButton"
                        kind: Kit.ButtonKind.ghost
                        size: 13
                        text: qsTr("重新扫描")
                        symbol: "arrow.clockwise"
                        busy: presenter.busy || presenter.scanning
                        enabled: !presenter.busy && !presenter.scanning
                        onClicked: presenter.rescan()
                    }
                    ZelvoButton {
                        objectName: "uninstallSelectedButton"
                        kind: Kit.ButtonKind.primary
                        size: 13
                        text: presenter.actionText
                        symbol: "trash"
                        enabled: presenter.actionEnabled
                        onClicked: presenter.confirmRemoval()
                    }
                }
            }
        }
        Item {
            width: 1
            height: 14
        }

        // Progress of a running scan.
        Column {
            width: head.width
            visible: presenter.progressVisible

            GlassCard {
                width: head.width
                height: progressLine.implicitHeight + 24

                Item {
                    id: progressLine
                    x: 18
                    y: 12
                    width: parent.width - 36
                    implicitHeight: Math.max(phaseText.implicitHeight, 6)

                    KitText {
                        id: phaseText
                        anchors.verticalCenter: parent.verticalCenter
                        text: presenter.progressPhase
                        size: 12
                    }
                    KitText {
                        anchors.left: phaseText.right
                        anchors.leftMargin: 10
                        anchors.right: progressBar.left
                        anchors.rightMargin: 10
                        anchors.verticalCenter: parent.verticalCenter
                        text: presenter.progressDetail
                        size: 11.5
                        color: P.textFaint
                        elide: Text.ElideMiddle
                    }
                    KitProgressBar {
                        id: progressBar
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        width: 220
                        fraction: presenter.progressFraction
                        tone: Kit.BarTone.scan
                    }
                }
            }
            Item {
                width: 1
                height: 14
            }
        }

        // Tab bar.
        Item {
            id: tabBar
            width: head.width
            // The search field goes under the tabs when its hint would not fit beside them.
            readonly property real searchWanted: placeholder.implicitWidth + 13 + 12 + 8 + 13 + 2
            readonly property real besideRoom: tabBar.width - tabs.implicitWidth - 16
            readonly property bool searchBelow: page.tab === AppUninstallPresenter.Apps
                && tabBar.besideRoom < tabBar.searchWanted
            height: tabs.implicitHeight + 12 + (tabBar.searchBelow ? tabs.implicitHeight + 10 : 0)

            Row {
                id: tabs
                spacing: 10

                TabButton {
                    objectName: "appsTab"
                    title: qsTr("本机已安装应用")
                    symbol: "shippingbox"
                    active: page.tab === AppUninstallPresenter.Apps
                    onClicked: presenter.tab = AppUninstallPresenter.Apps
                }
                TabButton {
                    objectName: "orphansTab"
                    title: qsTr("软件孤儿残留")
                    symbol: "square.stack.3d.up"
                    active: page.tab === AppUninstallPresenter.Orphans
                    badge: presenter.orphanBadge
                    badgeTone: Kit.TagTone.rose
                    onClicked: presenter.tab = AppUninstallPresenter.Orphans
                }
                TabButton {
                    objectName: "launchTab"
                    title: qsTr("启动项")
                    symbol: "power"
                    active: page.tab === AppUninstallPresenter.Launch
                    badge: presenter.launchBadge
                    badgeTone: Kit.TagTone.neutral
                    onClicked: presenter.tab = AppUninstallPresenter.Launch
                }
            }

            // Search field, on the applications tab only.
            Rectangle {
                visible: page.tab === AppUninstallPresenter.Apps
                // Beside the tabs, narrower beside long titles, never over them; else under them.
                width: tabBar.searchBelow ? Math.min(tabBar.width, Math.max(260, tabBar.searchWanted))
                                          : Math.min(Math.max(260, tabBar.searchWanted), tabBar.besideRoom)
                x: tabBar.width - width
                y: tabBar.searchBelow ? tabs.implicitHeight + 10 : 0
                height: tabs.implicitHeight
                radius: 11
                color: P.subtleFill
                border.width: 1
                border.color: P.stroke

                Icon {
                    id: searchIcon
                    x: 13
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "magnifyingglass"
                    size: 12
                    color: P.textDim
                }
                TextInput {
                    id: search
                    anchors.left: searchIcon.right
                    anchors.leftMargin: 8
                    anchors.right: parent.right
                    anchors.rightMargin: 13
                    anchors.verticalCenter: parent.verticalCenter
                    font: Fonts.system(12.5)
                    // On the placeholder's baseline in every script.
                    readonly property real scriptShift: Fonts.baselineShift(search.font, search.text !== "" ? search.text : placeholder.text)
                    topPadding: search.scriptShift
                    bottomPadding: -search.scriptShift
                    color: P.text
                    selectionColor: P.alpha(P.primary, 0.5)
                    clip: true
                    text: presenter.keyword
                    onTextEdited: presenter.keyword = search.text
                }
                // Beside the input, not inside it: the input clips, and some scripts reach higher.
                KitText {
                    id: placeholder
                    anchors.left: search.left
                    anchors.verticalCenter: parent.verticalCenter
                    visible: search.text === "" && !search.activeFocus
                    text: qsTr("搜索应用名称或应用 ID")
                    size: 12.5
                    color: P.textFaint
                }
            }
        }

        // Leftovers tab: what the scan held back.
        Column {
            width: head.width
            visible: page.tab === AppUninstallPresenter.Orphans

            NoteBar {
                width: head.width
                visible: presenter.permissionNote.length > 0
                symbol: "exclamationmark.triangle"
                tone: "blue"
                runs: presenter.permissionNote
            }
            Repeater {
                model: presenter.heldBackNotes

                NoteBar {
                    required property string modelData
                    width: head.width
                    symbol: "checkmark.shield"
                    tone: "amber"
                    text: modelData
                }
            }
            Repeater {
                model: presenter.scanNotes

                NoteBar {
                    required property string modelData
                    width: head.width
                    symbol: "info.circle"
                    tone: "blue"
                    text: modelData
                }
            }
            Item {
                width: 1
                height: presenter.permissionNote.length > 0 || presenter.heldBackNotes.length > 0
                        || presenter.scanNotes.length > 0 ? 12 : 0
            }
        }

        // The card's top: the list's own header.
        Item {
            id: cardStart
            width: 1
            height: 6
        }
        Column {
            x: 8
            width: head.width - 16

            ListHead {
                width: parent.width
                visible: page.tab === AppUninstallPresenter.Apps
                first: qsTr("应用")
                second: qsTr("最后使用")
                third: qsTr("程序文件")
                thirdHelp: qsTr("仅统计应用自身的程序文件：按磁盘实际分配块计算（稀疏文件只算真实占用），不含缓存、配置与数据文件。卸载时关联残留会一并清理，实际释放以删除结果为准")
                columnWidth: page.uninstallColumnWidth
                checkState: presenter.appsHeaderChecked ? Kit.CheckState.on : Kit.CheckState.off
                onCheckClicked: presenter.toggleAllApps()
            }
            EmptyNote {
                width: parent.width
                visible: page.tab === AppUninstallPresenter.Apps && presenter.apps.count === 0
                text: qsTr("未找到匹配的应用")
            }
            ListHead {
                width: parent.width
                visible: page.tab === AppUninstallPresenter.Orphans
                first: qsTr("残留标识")
                second: qsTr("类型")
                third: qsTr("占用")
                columnWidth: page.uninstallColumnWidth
                checkState: presenter.orphansHeaderChecked ? Kit.CheckState.on : Kit.CheckState.off
                onCheckClicked: presenter.toggleAllOrphans()
            }
            EmptyNote {
                width: parent.width
                visible: page.tab === AppUninstallPresenter.Orphans && presenter.orphans.count === 0
                symbol: "sparkles"
                text: qsTr("未发现孤儿残留，系统很干净")
            }
            LaunchItemsHead {
                width: parent.width
                visible: page.tab === AppUninstallPresenter.Launch
                launch: presenter.launch
            }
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
            x: 8
            width: row.width - 16
            // Chosen once: the tab and the list change together, and the rows go with the list.
            Component.onCompleted: loader.sourceComponent = page.tab === AppUninstallPresenter.Apps ? appRow
                : page.tab === AppUninstallPresenter.Orphans ? leftoverRow : launchRow
        }

        Component {
            id: appRow
            AppRow {
                name: row.model.name
                bundle: row.model.bundle
                version: row.model.version
                shortPath: row.model.shortPath
                idle: row.model.idle
                isProtected: row.model.isProtected
                isSystem: row.model.isSystem
                kind: row.model.kind
                icon: row.model.icon
                checked: row.model.checked
                lastUsed: row.model.lastUsed
                size: row.model.size
                help: row.model.help
                columnWidth: page.uninstallColumnWidth
                onToggle: presenter.toggleApp(row.index)
                onUninstall: presenter.uninstallOne(row.index)
            }
        }
        Component {
            id: leftoverRow
            LeftoverRow {
                bundleId: row.model.bundleId
                shortPath: row.model.shortPath
                kind: row.model.kind
                size: row.model.size
                checked: row.model.checked
                columnWidth: page.uninstallColumnWidth
                onToggle: presenter.toggleOrphan(row.index)
            }
        }
        Component {
            id: launchRow
            LaunchItemRow {
                label: row.model.label
                program: row.model.program
                scope: row.model.scope
                loadedText: row.model.loadedText
                canToggle: row.model.canToggle
                toggleText: row.model.toggleText
                busy: row.model.busy
                lockText: row.model.lockText
                onToggle: presenter.launch.toggle(row.index)
            }
        }
    }

    footer: Column {
        id: foot
        width: page.contentW

        Item {
            width: 1
            height: 6 + 14
        }
        GlassCard {
            width: foot.width
            height: footerLine.implicitHeight + 24

            Item {
                id: footerLine
                x: 18
                y: 12
                width: parent.width - 36
                implicitHeight: Math.max(summary.implicitHeight, totals.implicitHeight)

                StyledRunsText {
                    id: summary
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, footerLine.width - totals.implicitWidth - 12)
                    runs: presenter.selectionSummary
                    size: 12.5
                    color: P.textDim
                    wrapMode: Text.NoWrap
                    elide: Text.ElideRight
                }
                KitText {
                    id: totals
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: presenter.totals
                    size: 11.5
                    color: P.textFaint
                }
            }
        }
        Column {
            width: foot.width
            visible: presenter.result.present

            Item {
                width: 1
                height: 14
            }
            UninstallResultCard {
                width: foot.width
                result: presenter.result
            }
        }
    }
}
