// Not "pragma ComponentBehavior: Bound": Qt 6.4's Loader builds its component in a context of its
// own, which a bound component refuses ("Cannot instantiate bound component outside its creation
// context"), and the clearing confirmation below is loaded. Without it the linter cannot see
// which scope a delegate's outer ids come from.
// qmllint disable unqualified
import QtQuick
import QtQuick.Controls
import Zelvo

// The clean history, newest first: one card per run with its kind, summary, time, released space,
// failures, whether the run reached its end and, on request, its detail lines. Clearing asks
// first, in a confirmation of its own.
Item {
    id: root

    objectName: "logModal"
    anchors.fill: parent

    readonly property LogPresenter presenter: LogPresenter {}

    ModalShell {
        id: modal
        maxWidth: 660
        dismissible: true
        onDismiss: root.presenter.close()

        ModalHeader {
            symbol: "doc.text"
            title: qsTr("清理日志")

            Row {
                spacing: 2
                IconButton {
                    objectName: "logClear"
                    symbol: "trash"
                    size: 14
                    help: qsTr("清空日志")
                    enabled: root.presenter.count > 0
                    opacity: enabled ? 1 : 0.4
                    onClicked: root.presenter.askClear()
                }
                IconButton {
                    objectName: "logClose"
                    symbol: "xmark"
                    size: 14
                    onClicked: root.presenter.close()
                }
            }
        }

        KitText {
            id: countLine
            objectName: "logCount"
            topPadding: 4 + countLine.scriptShift
            bottomPadding: 18 - countLine.scriptShift
            width: modal.contentWidth
            // Blank while the history is read: no count before there is one.
            text: root.presenter.loaded ? root.presenter.countLine : ""
            size: 12.5
            color: P.textDim
            wrapMode: Text.Wrap
        }

        // Nothing logged yet.
        Item {
            objectName: "logEmpty"
            visible: root.presenter.loaded && root.presenter.count === 0
            width: modal.contentWidth
            height: visible ? emptyText.implicitHeight + 48 : 0
            Rectangle {
                anchors.fill: parent
                radius: 14
                color: P.isDark ? Qt.rgba(1, 1, 1, 0.035) : Qt.rgba(1, 1, 1, 0.65)
                border.width: 1
                border.color: P.isDark ? Qt.rgba(1, 1, 1, 0.07) : P.stroke
            }
            KitText {
                id: emptyText
                anchors.centerIn: parent
                width: parent.width - 40
                horizontalAlignment: Text.AlignHCenter
                text: qsTr("暂无清理记录，执行一次系统清理后即可在此查看。")
                size: 12.5
                color: P.textFaint
                wrapMode: Text.Wrap
            }
        }

        ListView {
            id: list
            objectName: "logList"
            visible: root.presenter.count > 0
            width: modal.contentWidth
            height: visible ? Math.min(440, contentHeight) : 0
            clip: true
            spacing: 10
            boundsBehavior: Flickable.StopAtBounds
            model: root.presenter.cards
            rightMargin: 4
            ScrollBar.vertical: ScrollBar {
                id: bar
                policy: ScrollBar.AsNeeded
                contentItem: Rectangle {
                    implicitWidth: 6
                    radius: 3
                    color: P.alpha(P.text, 0.24)
                    opacity: bar.size < 1.0 ? 1 : 0
                }
            }

            delegate: Item {
                id: card
                required property var model
                readonly property bool expanded: card.model.expanded
                width: list.width - 4
                height: cardColumn.implicitHeight + 26

                Rectangle {
                    anchors.fill: parent
                    radius: 14
                    color: P.isDark ? Qt.rgba(1, 1, 1, 0.035) : Qt.rgba(1, 1, 1, 0.65)
                    border.width: 1
                    border.color: P.isDark ? Qt.rgba(1, 1, 1, 0.07) : P.stroke
                }

                Column {
                    id: cardColumn
                    x: 15
                    y: 13
                    width: card.width - 30

                    Item {
                        width: cardColumn.width
                        height: Math.max(tag.height, summaryText.implicitHeight)
                        Tag {
                            id: tag
                            anchors.left: parent.left
                            anchors.verticalCenter: parent.verticalCenter
                            text: card.model.tag
                            tone: card.model.tagTone
                        }
                        Tag {
                            id: stateTag
                            objectName: "logStateTag"
                            visible: card.model.stateTag !== ""
                            width: stateTag.visible ? stateTag.implicitWidth : 0
                            anchors.left: tag.right
                            anchors.leftMargin: stateTag.visible ? 6 : 0
                            anchors.verticalCenter: parent.verticalCenter
                            text: card.model.stateTag
                            tone: Kit.TagTone.rose
                        }
                        KitText {
                            id: summaryText
                            anchors.left: stateTag.right
                            anchors.leftMargin: 10
                            anchors.right: timeText.left
                            anchors.rightMargin: 10
                            anchors.verticalCenter: parent.verticalCenter
                            text: card.model.summary
                            size: 12.5
                            weight: Font.DemiBold
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                        KitText {
                            id: timeText
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            text: card.model.time
                            size: 11.5
                            color: P.textFaint
                        }
                    }

                    Row {
                        topPadding: 8
                        spacing: 16
                        KitText {
                            text: Tr.styled(card.model.releasedTemplate, [Tr.colored(card.model.released, P.mint)])
                            textFormat: Text.StyledText
                            size: 11.5
                            color: P.textDim
                        }
                        KitText {
                            visible: card.model.hasFailures
                            text: Tr.styled(card.model.failedTemplate, [Tr.colored(card.model.failed, P.coral)])
                            textFormat: Text.StyledText
                            size: 11.5
                            color: P.textDim
                        }
                    }

                    KitText {
                        id: stateNote
                        objectName: "logStateNote"
                        visible: card.model.stateNote !== ""
                        topPadding: 6 + stateNote.scriptShift
                        bottomPadding: -stateNote.scriptShift
                        width: cardColumn.width
                        text: card.model.stateNote
                        size: 11.5
                        color: P.coral
                        wrapMode: Text.Wrap
                    }

                    Item {
                        visible: card.model.detailsLabel !== ""
                        width: detailsButton.implicitWidth
                        height: visible ? detailsButton.implicitHeight + 10 : 0
                        Row {
                            id: detailsButton
                            objectName: "logDetailsToggle"
                            y: 10
                            spacing: 5
                            Icon {
                                anchors.verticalCenter: parent.verticalCenter
                                symbol: card.expanded ? "arrowtriangle.down.fill" : "arrowtriangle.right.fill"
                                size: 9
                                color: P.ink(P.text, 0.5)
                            }
                            KitText {
                                anchors.verticalCenter: parent.verticalCenter
                                text: card.model.detailsLabel
                                size: 11.5
                                color: P.ink(P.text, 0.5)
                            }
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: root.presenter.toggleDetails(card.model.cardId)
                        }
                    }

                    Column {
                        visible: card.expanded
                        leftPadding: 10
                        topPadding: 3
                        spacing: 3
                        width: cardColumn.width
                        Repeater {
                            model: card.expanded ? card.model.details : []
                            delegate: TextEdit {
                                id: detailLine
                                required property string modelData
                                width: cardColumn.width - 10
                                readOnly: true
                                selectByMouse: true
                                text: detailLine.modelData
                                textFormat: TextEdit.PlainText
                                wrapMode: TextEdit.Wrap
                                color: P.ink(P.text, 0.42)
                                font: Fonts.system(11)
                                selectionColor: P.alpha(P.primary, 0.5)
                            }
                        }
                    }
                }
            }
        }
    }

    // The modal's own confirmation, never the window's shared one.
    Loader {
        anchors.fill: parent
        active: root.presenter.confirmClear
        sourceComponent: Component {
            ConfirmModal {
                objectName: "logClearConfirm"
                requestId: "clear-log"
                title: qsTr("清空清理日志")
                message: Tr.plain(qsTr("将删除本机记录的全部清理历史，该操作不可撤销。"))
                confirmText: qsTr("清空")
                danger: true
                onConfirmed: root.presenter.clear()
                onCancelled: root.presenter.cancelClear()
            }
        }
    }
}
