import QtQuick
import Zelvo

// The dashboard's uninstaller card: leftovers, long-idle applications and the way to the page.
BizCard {
    id: card

    required property DashboardPresenter presenter

    objectName: "uninstallBizCard"
    dot: P.magenta
    title: qsTr("应用卸载")
    tag: card.presenter.uninstallTag
    tagTone: card.presenter.uninstallTagTone
    orbColors: [Qt.rgba(184 / 255, 84 / 255, 217 / 255, 0.92), Qt.rgba(88 / 255, 28 / 255, 135 / 255, 0.85)]
    orbGlow: Qt.rgba(184 / 255, 84 / 255, 217 / 255, 0.4)
    orbRing: Qt.rgba(233 / 255, 168 / 255, 255 / 255, 0.28)
    orbSymbol: "shippingbox"
    orbIconColor: Qt.rgba(61 / 255, 10 / 255, 77 / 255, 1)

    Column {
        width: parent.width
        spacing: 0

        KitText {
            text: qsTr("残留与待卸载应用")
            size: 11.5
            weight: Font.Bold
            localizedBold: true
            tracking: 0.6
            color: P.orchid
        }
        // The idle count beside the figure, on its baseline; under it when the two do not fit.
        Item {
            id: figures
            readonly property bool idleBelow: figure.implicitWidth + 8 + idle.implicitWidth > figures.width
            width: parent.width
            readonly property real figureBottom: figure.y + Math.max(figure.height, figure.contentHeight)
            height: figures.idleBelow ? figures.figureBottom + 4 + idle.height : figures.figureBottom

            KitText {
                id: figure
                y: 6
                text: card.presenter.leftovers
                size: 40
                weight: Font.ExtraBold
                localizedBold: true
                tracking: -0.8
            }
            KitText {
                id: idle
                x: figures.idleBelow ? 0 : figure.width + 8
                y: figures.idleBelow ? figures.figureBottom + 4 : figure.y + figure.baselineOffset - idle.baselineOffset
                width: Math.min(implicitWidth, figures.width)
                wrapMode: Text.Wrap
                text: card.presenter.idleApps
                size: 16
                weight: Font.Medium
                color: P.ink(P.text, 0.7)
            }
        }
        KitText {
            width: parent.width
            topPadding: 12
            text: card.presenter.installedApps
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
                kind: Kit.ButtonKind.primary
                text: qsTr("管理并卸载")
                symbol: "shippingbox"
                onClicked: card.presenter.navigate(Ui.Route.uninstall)
            }
            ZelvoButton {
                kind: Kit.ButtonKind.ghost
                text: card.presenter.removeLeftoversText
                onClicked: card.presenter.navigate(Ui.Route.uninstall)
            }
        }
    }
}
