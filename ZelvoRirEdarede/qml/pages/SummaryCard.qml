import QtQuick
import QtQuick.Layouts
import Zelvo

// One category of the wizard's summary: what was found, its share of the scan, and the ways to
// review or clean it.
Item {
    id: card

    required property CleanupWizardPresenter wizard
    required property string categoryId
    required property string symbol
    required property string title
    required property string description
    required property real fraction
    required property string countText
    required property bool empty

    objectName: "summaryCard-" + card.categoryId
    implicitHeight: column.implicitHeight + 36

    HoverHandler {
        id: hover
    }

    Item {
        anchors.fill: parent
        transform: Translate {
            y: hover.hovered ? -2 : 0
            Behavior on y {
                NumberAnimation { duration: 200; easing.type: Easing.OutQuad }
            }
        }

        PaintedEffect {
            anchors.fill: parent
            anchors.margins: -40
            margin: 40
            radius: 16
            gradient: [P.cardTop, P.cardBottom]
            start: Qt.point(0, 0)
            end: Qt.point(1, 1)
            borderColor: hover.hovered ? P.strokeStrong : P.stroke
            borderWidth: 1
            shadowColor: P.shadow
            shadowRadius: 18
            shadowOffset: Qt.point(0, 9)
        }

        ColumnLayout {
            id: column
            x: 20
            y: 18
            width: card.width - 40
            height: card.height - 36
            spacing: 14

            RowLayout {
                Layout.fillWidth: true
                spacing: 13
                // An empty category is quieter, its words still readable.
                IconBadge {
                    Layout.alignment: Qt.AlignTop
                    opacity: card.empty ? 0.5 : 1
                    symbol: card.symbol
                    tint: P.lavender
                    fill: P.alpha(P.primary, 0.18)
                    border: P.alpha(P.lavender, 0.3)
                    size: 42
                    radius: 13
                    iconSize: 18
                }
                Column {
                    Layout.fillWidth: true
                    spacing: 5
                    KitText {
                        width: parent.width
                        text: card.title
                        color: card.empty ? P.textDim : P.text
                        size: 14.5
                        weight: Font.Bold
                        localizedBold: true
                        wrapMode: Text.Wrap
                    }
                    KitText {
                        width: parent.width
                        text: card.description
                        size: 11.5
                        lineSpacing: 3
                        color: P.ink(P.text, 0.5)
                        wrapMode: Text.Wrap
                    }
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                KitProgressBar {
                    Layout.fillWidth: true
                    fraction: card.fraction
                    barHeight: 6
                    tone: Kit.BarTone.green
                }
                KitText {
                    text: card.countText
                    size: 11.5
                    color: P.ink(P.text, 0.5)
                }
            }
            Item {
                Layout.fillHeight: true
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 10
                Item {
                    Layout.fillWidth: true
                }
                ZelvoButton {
                    kind: Kit.ButtonKind.ghost
                    text: qsTr("检查")
                    onClicked: card.wizard.viewAll()
                }
                ZelvoButton {
                    kind: Kit.ButtonKind.green
                    text: qsTr("清理")
                    enabled: !card.empty
                    onClicked: card.wizard.cleanCategory(card.categoryId)
                }
            }
        }
    }
}
