pragma ComponentBehavior: Bound

import QtQuick
import Zelvo

// The assistant's speech bubble beside the avatar: the announcement card, the update card, the
// header, then either the running check's hint or the last report. The root view decides where
// and when it is shown; everything shown comes from the bubble.presenter.
Item {
    id: bubble

    objectName: "assistantBubble"
    implicitWidth: 330
    implicitHeight: column.implicitHeight + 32
    width: implicitWidth
    height: implicitHeight

    readonly property color fill: P.isDark ? Qt.rgba(42 / 255, 27 / 255, 77 / 255, 1) : "#FFFFFF"

    readonly property AssistantPresenter presenter: AssistantPresenter {}

    PaintedEffect {
        anchors.fill: parent
        anchors.margins: -48
        margin: 48
        radius: 16
        color: bubble.fill
        borderColor: P.strokeStrong
        borderWidth: 1
        shadowColor: Qt.rgba(0, 0, 0, P.isDark ? 0.5 : 0.16)
        shadowRadius: 24
        shadowOffset: Qt.point(0, 10)
    }

    // The pointer towards the avatar: a diamond whose outer half sticks out of the left edge, its
    // centre 36 above the bottom, drawn with the bubble's border on its two outer edges only.
    Canvas {
        id: pointer
        readonly property real half: 6 * Math.SQRT2
        x: -half - 1
        y: bubble.height - 36 - half - 1
        width: 2 * half + 2
        height: 2 * half + 2
        renderStrategy: Canvas.Immediate
        onPaint: {
            const ctx = pointer.getContext("2d")
            ctx.reset()
            const c = pointer.half + 1
            ctx.fillStyle = bubble.fill
            ctx.beginPath()
            ctx.moveTo(c, c - pointer.half)
            ctx.lineTo(c + pointer.half, c)
            ctx.lineTo(c, c + pointer.half)
            ctx.lineTo(c - pointer.half, c)
            ctx.closePath()
            ctx.fill()
            ctx.strokeStyle = P.strokeStrong
            ctx.lineWidth = 1
            ctx.beginPath()
            ctx.moveTo(c, c - pointer.half + 0.7)
            ctx.lineTo(c - pointer.half + 0.7, c)
            ctx.lineTo(c, c + pointer.half - 0.7)
            ctx.stroke()
        }
        Connections {
            target: P
            function onChanged() { pointer.requestPaint() }
        }
    }

    Column {
        id: column
        x: 16
        y: 16
        width: bubble.width - 32
        spacing: 10

        // ---- announcement ----
        Item {
            id: announcementCard
            objectName: "announcementCard"
            visible: bubble.presenter.hasAnnouncement
            width: column.width
            height: visible ? announcement.implicitHeight + 24 : 0
            readonly property color accent: bubble.presenter.announcementAccent !== "" ? P[bubble.presenter.announcementAccent] : P.sky

            Rectangle {
                anchors.fill: parent
                radius: 12
                color: P.alpha(parent.accent, 0.1)
                border.width: 1
                border.color: P.alpha(parent.accent, 0.3)
            }

            Column {
                id: announcement
                x: 12
                y: 12
                width: parent.width - 24
                spacing: 6

                Row {
                    spacing: 7
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: bubble.presenter.announcementSymbol
                        size: 12
                        color: announcementCard.accent
                    }
                    KitText {
                        anchors.verticalCenter: parent.verticalCenter
                        width: announcement.width - 26
                        text: bubble.presenter.announcementTitle
                        size: 12.5
                        weight: Font.Bold
                        wrapMode: Text.Wrap
                    }
                }
                KitText {
                    visible: bubble.presenter.announcementBody !== ""
                    width: announcement.width
                    text: bubble.presenter.announcementBody
                    size: 11.5
                    color: P.textDim
                    wrapMode: Text.Wrap
                }
                Item {
                    width: announcement.width
                    height: announcementActions.height
                    Row {
                        id: announcementActions
                        anchors.right: parent.right
                        spacing: 8
                        ZelvoButton {
                            objectName: "announcementMore"
                            visible: bubble.presenter.announcementHasLink
                            kind: Kit.ButtonKind.ghost
                            text: qsTr("了解详情")
                            size: 11.5; padH: 11; padV: 5; radius: 9
                            onClicked: bubble.presenter.openAnnouncementLink()
                        }
                        ZelvoButton {
                            objectName: "announcementGotIt"
                            kind: Kit.ButtonKind.primary
                            text: qsTr("知道了")
                            size: 11.5; padH: 11; padV: 5; radius: 9
                            onClicked: bubble.presenter.dismissAnnouncement()
                        }
                    }
                }
            }
        }

        // ---- update ----
        Item {
            objectName: "updateCard"
            visible: bubble.presenter.hasUpdateCard
            width: column.width
            height: visible ? updateColumn.implicitHeight + 24 : 0

            Rectangle {
                anchors.fill: parent
                radius: 12
                color: P.alpha(P.mint, 0.1)
                border.width: 1
                border.color: P.alpha(P.mint, 0.3)
            }

            Column {
                id: updateColumn
                x: 12
                y: 12
                width: parent.width - 24
                spacing: 6

                Row {
                    spacing: 7
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: "arrow.down.circle.fill"
                        size: 12
                        color: P.mint
                    }
                    KitText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: bubble.presenter.updateTitle
                        size: 12.5
                        weight: Font.Bold
                    }
                }
                KitText {
                    visible: bubble.presenter.updateNotes !== ""
                    width: updateColumn.width
                    text: bubble.presenter.updateNotes
                    size: 11.5
                    color: P.textDim
                    wrapMode: Text.Wrap
                    maximumLineCount: 4
                    elide: Text.ElideRight
                }
                Item {
                    width: updateColumn.width
                    height: updateActions.height
                    Row {
                        id: updateActions
                        anchors.right: parent.right
                        spacing: 8
                        ZelvoButton {
                            objectName: "updateLater"
                            kind: Kit.ButtonKind.ghost
                            text: qsTr("稍后")
                            size: 11.5; padH: 11; padV: 5; radius: 9
                            onClicked: bubble.presenter.later()
                        }
                        ZelvoButton {
                            objectName: "updateDownload"
                            kind: Kit.ButtonKind.primary
                            text: bubble.presenter.updateButton
                            size: 11.5; padH: 11; padV: 5; radius: 9
                            onClicked: bubble.presenter.download()
                        }
                    }
                }
            }
        }

        // ---- header ----
        Item {
            width: column.width
            height: Math.max(20, headerTitle.implicitHeight)

            Icon {
                id: headerIcon
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                symbol: bubble.presenter.headerSymbol
                size: 14
                color: P[bubble.presenter.headerColor]
            }
            KitText {
                id: headerTitle
                objectName: "bubbleTitle"
                anchors.left: headerIcon.right
                anchors.leftMargin: 8
                anchors.right: closeButton.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: bubble.presenter.headerTitle
                size: 13.5
                weight: Font.Bold
                localizedBold: true
                wrapMode: Text.Wrap
            }
            Item {
                id: closeButton
                objectName: "bubbleClose"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 20
                height: 20
                Icon {
                    anchors.centerIn: parent
                    symbol: "xmark"
                    size: 10
                    font.weight: Font.Bold
                    color: P.textFaint
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: bubble.presenter.close()
                }
            }
        }

        // ---- a running check ----
        Row {
            visible: bubble.presenter.checking
            spacing: 8
            Spinner {
                anchors.verticalCenter: parent.verticalCenter
                size: 12
                color: P.lavender
                lineWidth: 2
            }
            KitText {
                anchors.verticalCenter: parent.verticalCenter
                width: column.width - 20
                text: qsTr("检查磁盘、CPU、内存、电池与权限，几秒就好")
                size: 11.5
                color: P.textDim
                wrapMode: Text.Wrap
            }
        }

        // ---- the report ----
        Column {
            objectName: "bubbleReport"
            visible: !bubble.presenter.checking && bubble.presenter.hasReport
            width: column.width
            spacing: 10

            KitText {
                width: parent.width
                text: bubble.presenter.summary
                size: 11.5
                color: P.textDim
                wrapMode: Text.Wrap
            }

            Column {
                width: parent.width
                spacing: 7
                topPadding: 2

                Repeater {
                    model: bubble.presenter.findings
                    delegate: Row {
                        id: findingRow
                        required property string symbol
                        required property string color
                        required property string title
                        required property string detail
                        spacing: 8
                        Item {
                            width: 16
                            height: findingIcon.implicitHeight
                            Icon {
                                id: findingIcon
                                anchors.horizontalCenter: parent.horizontalCenter
                                symbol: findingRow.symbol
                                size: 11
                                color: P[findingRow.color]
                            }
                        }
                        Column {
                            spacing: 2
                            KitText {
                                width: column.width - 24
                                text: findingRow.title
                                size: 12
                                weight: Font.DemiBold
                                wrapMode: Text.Wrap
                            }
                            KitText {
                                width: column.width - 24
                                text: findingRow.detail
                                size: 11
                                color: P.textFaint
                                wrapMode: Text.Wrap
                            }
                        }
                    }
                }
            }

            KitText {
                topPadding: 2
                text: bubble.presenter.checkedAt
                size: 10.5
                color: P.textFaint
            }

            Item {
                width: parent.width
                height: reportActions.height
                Row {
                    id: reportActions
                    anchors.right: parent.right
                    spacing: 8
                    ZelvoButton {
                        objectName: "bubbleGoClean"
                        visible: bubble.presenter.offersClean
                        kind: Kit.ButtonKind.green
                        text: qsTr("去清理")
                        size: 11.5; padH: 11; padV: 5; radius: 9
                        onClicked: {
                            bubble.presenter.close()
                            UIState.navigateAnimated(Ui.Route.clean)
                        }
                    }
                    ZelvoButton {
                        objectName: "bubbleRecheck"
                        kind: Kit.ButtonKind.ghost
                        text: qsTr("重新体检")
                        size: 11.5; padH: 11; padV: 5; radius: 9
                        onClicked: bubble.presenter.recheck()
                    }
                }
            }
        }
    }
}
