import QtQuick
import Zelvo

// The disclaimer: its frame, header and the two answers until the terms are built. It cannot be
// dismissed; declining quits.
ModalShell {
    id: modal

    objectName: "disclaimerModal"
    maxWidth: 600

    Row {
        spacing: 12
        bottomPadding: 16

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
        height: answers.height

        Row {
            id: answers
            anchors.right: parent.right
            spacing: 10

            ZelvoButton {
                kind: Kit.ButtonKind.ghost
                text: qsTr("不同意并退出")
                onClicked: Qt.quit()
            }
            ZelvoButton {
                objectName: "disclaimerAccept"
                kind: Kit.ButtonKind.primary
                text: qsTr("同意并进入")
                width: Math.max(150, implicitWidth)
                onClicked: AppModel.acceptDisclaimer()
            }
        }
    }
}
