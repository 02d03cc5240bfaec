pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Zelvo

// The terms of use before anything may change on disk: seven sections, the legal pages, and the
// two answers. It cannot be dismissed; declining quits the application.
ModalShell {
    id: modal

    objectName: "disclaimerModal"
    maxWidth: 600

    readonly property DisclaimerPresenter presenter: DisclaimerPresenter {}

    Row {
        spacing: 12
        bottomPadding: 14

        IconBadge {
            anchors.verticalCenter: parent.verticalCenter
            symbol: "doc.text.magnifyingglass"
            tint: P.isDark ? Qt.rgba(1, 206 / 255, 107 / 255, 1) : P.gold
            fill: P.alpha(P.amber, 0.14)
            border: P.alpha(P.amber, 0.4)
            size: 38
            radius: 12
            iconSize: 17
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 3

            KitText {
                text: qsTr("免责条款")
                size: 18
                weight: Font.Bold
                localizedBold: true
            }
            KitText {
                width: modal.contentWidth - 50
                text: qsTr("使用本软件前，请仔细阅读以下条款。")
                size: 12
                color: P.textDim
                wrapMode: Text.Wrap
            }
        }
    }

    Item {
        width: modal.contentWidth
        height: Math.min(360, terms.implicitHeight + 28, Math.max(120, modal.height - 330))

        Rectangle {
            anchors.fill: parent
            radius: 12
            color: P.isDark ? Qt.rgba(1, 1, 1, 0.04) : Qt.rgba(1, 1, 1, 0.6)
            border.width: 1
            border.color: P.isDark ? Qt.rgba(1, 1, 1, 0.08) : P.stroke
        }

        Flickable {
            id: scroll
            objectName: "disclaimerTerms"
            anchors.fill: parent
            anchors.margins: 1
            contentWidth: width
            contentHeight: terms.implicitHeight + 28
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {
                policy: ScrollBar.AlwaysOn
                contentItem: Rectangle {
                    implicitWidth: 6
                    radius: 3
                    color: P.alpha(P.text, 0.24)
                }
            }

            Column {
                id: terms
                x: 16
                y: 14
                width: scroll.width - 32
                spacing: 12

                Repeater {
                    model: modal.presenter.sections
                    delegate: Column {
                        id: section
                        required property string title
                        required property string body
                        width: terms.width
                        spacing: 4
                        KitText {
                            width: parent.width
                            text: section.title
                            size: 13
                            weight: Font.DemiBold
                            wrapMode: Text.Wrap
                        }
                        KitText {
                            width: parent.width
                            text: section.body
                            size: 12.5
                            lineSpacing: 5
                            color: P.textDim
                            wrapMode: Text.Wrap
                        }
                    }
                }
            }
        }
    }

    Row {
        topPadding: 12
        spacing: 14

        Repeater {
            model: [{ page: "terms", label: qsTr("用户协议") }, { page: "privacy", label: qsTr("隐私政策") }]
            delegate: Item {
                id: legalLink
                required property var modelData
                width: link.implicitWidth
                height: link.implicitHeight
                Row {
                    id: link
                    spacing: 4
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: "arrow.up.right.square"
                        size: 12
                        color: P.lavender
                    }
                    KitText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: legalLink.modelData.label
                        size: 12
                        color: P.lavender
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: modal.presenter.openLegalPage(legalLink.modelData.page)
                }
            }
        }
    }

    Item {
        width: modal.contentWidth
        height: answers.height + 16

        Row {
            id: answers
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            spacing: 10

            ZelvoButton {
                objectName: "disclaimerDecline"
                kind: Kit.ButtonKind.ghost
                text: qsTr("不同意并退出")
                size: 13; padH: 16; padV: 9; radius: 12
                onClicked: modal.presenter.decline()
            }
            ZelvoButton {
                objectName: "disclaimerAccept"
                kind: Kit.ButtonKind.primary
                text: qsTr("同意并进入")
                width: Math.max(150, implicitWidth)
                size: 13; padH: 16; padV: 9; radius: 12
                onClicked: modal.presenter.accept()
            }
        }
    }
}
