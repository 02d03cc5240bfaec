import QtQuick
import Zelvo

// The dashboard's system-cleaning card: space to free, the item count, clean now and details.
BizCard {
    id: card

    required property DashboardPresenter presenter

    objectName: "cleanBizCard"
    dot: P.green
    title: qsTr("系统清理")
    tag: card.presenter.cleanTag
    tagTone: card.presenter.cleanTagTone
    orbColors: [Qt.rgba(52 / 255, 211 / 255, 153 / 255, 0.92), Qt.rgba(19 / 255, 78 / 255, 74 / 255, 0.85)]
    orbGlow: Qt.rgba(16 / 255, 185 / 255, 129 / 255, 0.4)
    orbRing: Qt.rgba(110 / 255, 231 / 255, 183 / 255, 0.3)
    orbSymbol: "sparkles"
    orbIconColor: Qt.rgba(5 / 255, 61 / 255, 39 / 255, 1)

    Column {
        width: parent.width
        spacing: 0

        KitText {
            text: qsTr("可释放空间")
            size: 11.5
            weight: Font.Bold
            localizedBold: true
            tracking: 0.6
            color: P.mint
        }
        Row {
            topPadding: 6
            spacing: 8
            KitText {
                id: figure
                text: card.presenter.cleanValue + " " + card.presenter.cleanUnit
                size: 40
                weight: Font.ExtraBold
                localizedBold: true
                tracking: -0.8
            }
            KitText {
                anchors.baseline: figure.baseline
                // Long translations end in an ellipsis inside the card instead of running past it.
                width: Math.min(implicitWidth, parent.parent.width - figure.width - 8)
                elide: Text.ElideRight
                text: qsTr("垃圾文件")
                size: 16
                weight: Font.Medium
                color: P.ink(P.text, 0.7)
            }
        }
        KitText {
            width: parent.width
            topPadding: 12
            text: card.presenter.cleanItems
            size: 12.5
            lineSpacing: 4
            wrapMode: Text.Wrap
            color: P.ink(P.text, 0.6)
        }
        // The buttons take a second line when a language names them at length.
        Flow {
            width: parent.width
            topPadding: 18
            spacing: 10
            ZelvoButton {
                objectName: "cleanNowButton"
                kind: Kit.ButtonKind.green
                text: qsTr("立即清理")
                symbol: "sparkles"
                enabled: card.presenter.cleanNowEnabled
                onClicked: card.presenter.startCleanFromCard()
            }
            ZelvoButton {
                kind: Kit.ButtonKind.ghost
                text: qsTr("查看详情")
                onClicked: card.presenter.navigate(Ui.Route.clean)
            }
        }
    }
}
