import QtQuick
import QtQuick.Layouts
import Zelvo

// A dashboard summary card: a glowing dot, the title and a tag, a large disc in the top-right
// corner that grows a little under the pointer, and the card's own content at the bottom.
GlassCard {
    id: card

    property color dot
    property string title
    property string tag
    property int tagTone: Kit.TagTone.neutral
    property var orbColors: []
    property color orbGlow
    property color orbRing
    property string orbSymbol
    property color orbIconColor
    default property alias body: bodyHolder.data

    hoverable: true
    radius: 16
    // As tall as its content needs: in a small window the page scrolls rather than spill the card.
    implicitHeight: bizColumn.implicitHeight + 24 + 26

    CornerOrb {
        anchors.fill: parent
        cardRadius: card.radius
        colors: card.orbColors
        glow: card.orbGlow
        ring: card.orbRing
        symbol: card.orbSymbol
        iconColor: card.orbIconColor
        orbScale: card.hovered ? 1.06 : 1.0
        Behavior on orbScale {
            SpringAnimation { spring: 4; damping: 0.45; epsilon: 0.001 }
        }
    }

    ColumnLayout {
        id: bizColumn
        anchors.fill: parent
        anchors.leftMargin: 26
        anchors.rightMargin: 26
        anchors.topMargin: 24
        anchors.bottomMargin: 26
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            // Clear of the corner disc: a long title or tag moves the tag to a line of its own.
            Layout.rightMargin: 112
            spacing: 12
            z: 1

            PaintedEffect {
                Layout.preferredWidth: 8 + 2 * margin
                Layout.preferredHeight: 8 + 2 * margin
                Layout.leftMargin: -margin
                Layout.rightMargin: -margin
                margin: 8
                shape: PaintedEffect.Ellipse
                color: card.dot
                shadowColor: card.dot
                shadowRadius: 4
            }
            Flow {
                Layout.fillWidth: true
                spacing: 12

                KitText {
                    id: cardTitle
                    text: card.title
                    size: 15
                    weight: Font.Bold
                    localizedBold: true
                    tracking: 0.3
                    color: P.ink(P.text, 0.88)
                }
                Item {
                    width: cardTag.implicitWidth
                    height: cardTitle.height
                    Tag {
                        id: cardTag
                        anchors.verticalCenter: parent.verticalCenter
                        text: card.tag
                        tone: card.tagTone
                    }
                }
            }
        }
        Item {
            Layout.fillHeight: true
            // Room for the disc in a tall window; in the smallest the body keeps inside the card.
            Layout.minimumHeight: 12
        }
        Item {
            id: bodyHolder
            Layout.fillWidth: true
            implicitHeight: childrenRect.height
        }
    }
}
