pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Zelvo

// One junk category of the last scan: check box, icon, name, description and totals, and, when
// expanded, the first 200 items with their own check boxes.
GlassCard {
    id: card

    required property SystemCleanPresenter page
    required property string categoryId
    required property string name
    required property string description
    required property string symbol
    required property string totalText
    required property string countText
    required property int checkState
    required property bool expanded
    required property bool empty
    required property bool moreNote
    required property PresentedListModel items

    objectName: "categoryCard-" + card.categoryId
    radius: 16
    implicitHeight: column.implicitHeight + 8

    Column {
        id: column
        x: 6
        y: 4
        width: card.width - 12

        RowLayout {
            width: parent.width
            spacing: 14

            Item {
                Layout.preferredWidth: 0
                Layout.preferredHeight: header.implicitHeight + 28
            }
            KitCheckBox {
                state: card.checkState
                onClicked: card.page.toggleCategory(card.categoryId)
            }
            IconBadge {
                symbol: card.symbol
                tint: P.lavender
                fill: P.alpha(P.primary, 0.18)
                border: P.alpha(P.lavender, 0.28)
                size: 38
                radius: 12
                iconSize: 16
            }
            Column {
                id: header
                Layout.fillWidth: true
                spacing: 3
                KitText {
                    width: parent.width
                    text: card.name
                    size: 14
                    weight: Font.Bold
                    localizedBold: true
                    elide: Text.ElideRight
                }
                KitText {
                    width: parent.width
                    text: card.description
                    size: 11.5
                    color: P.ink(P.text, 0.55)
                    wrapMode: Text.Wrap
                }
            }
            Item {
                Layout.preferredWidth: 8
            }
            Column {
                spacing: 2
                KitText {
                    anchors.right: parent.right
                    text: card.totalText
                    size: 15
                    weight: Font.Bold
                    localizedBold: true
                    color: P.lavender
                }
                KitText {
                    anchors.right: parent.right
                    text: card.countText
                    size: 11
                    color: P.textFaint
                }
            }
            IconButton {
                objectName: "expandButton"
                symbol: card.expanded ? "chevron.down" : "chevron.right"
                size: 13
                onClicked: card.page.toggleExpanded(card.categoryId)
            }
            Item {
                Layout.preferredWidth: 0
            }
        }

        // The items, while expanded.
        Column {
            width: parent.width
            visible: card.expanded

            Rectangle {
                width: parent.width
                height: 1
                color: P.rowDivider
            }
            KitText {
                width: parent.width
                visible: card.empty
                topPadding: 34
                bottomPadding: 34
                text: qsTr("该分类暂无垃圾文件")
                size: 12.5
                color: P.textFaint
                horizontalAlignment: Text.AlignHCenter
            }
            ListView {
                id: rows
                x: 10
                width: parent.width - 20
                visible: !card.empty
                height: Math.min(card.moreNote ? 264 : 320, rows.count * 32 + 12)
                clip: true
                topMargin: 6
                bottomMargin: 6
                boundsBehavior: Flickable.StopAtBounds
                model: card.expanded ? card.items : null
                delegate: ItemRow {
                    width: rows.width
                    page: card.page
                }
            }
            // Beyond the rows shown, cleaning still takes every chosen item of the category.
            KitText {
                width: parent.width
                visible: card.moreNote && !card.empty
                topPadding: 20
                bottomPadding: 20
                text: qsTr("仅展示前 200 项，清理时将处理该分类下全部选中项")
                size: 12.5
                color: P.textFaint
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
        }
    }

    component ItemRow: HoverHighlight {
        id: row

        required property SystemCleanPresenter page
        required property string path
        required property string shortPath
        required property string sizeText
        required property bool needsConfirm
        required property bool checked

        radius: 8
        height: 32

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 6
            anchors.rightMargin: 6
            spacing: 10

            KitCheckBox {
                state: row.checked ? Kit.CheckState.on : Kit.CheckState.off
                onClicked: row.page.toggleItem(row.path)
            }
            KitText {
                id: pathText
                Layout.fillWidth: true
                text: row.shortPath
                size: 12
                color: P.ink(P.text, 0.82)
                elide: Text.ElideMiddle
                maximumLineCount: 1
                HoverHandler {
                    id: pathHover
                }
                KitToolTip {
                    text: row.path
                    shown: pathHover.hovered
                }
            }
            Item {
                visible: row.needsConfirm
                implicitWidth: badge.implicitWidth + 12
                implicitHeight: badge.implicitHeight + 2
                Rectangle {
                    anchors.fill: parent
                    radius: 6
                    color: P.alpha(P.gold, 0.12)
                    border.width: 1
                    border.color: P.alpha(P.gold, 0.3)
                }
                KitText {
                    id: badge
                    anchors.centerIn: parent
                    text: qsTr("需确认")
                    size: 11
                    color: P.gold
                }
                HoverHandler {
                    id: badgeHover
                }
                KitToolTip {
                    text: qsTr("删除后需要重新构建或重新下载，请确认后再勾选")
                    shown: badgeHover.hovered
                }
            }
            KitText {
                text: row.sizeText
                size: 11.5
                color: P.ink(P.text, 0.55)
            }
        }
    }
}
