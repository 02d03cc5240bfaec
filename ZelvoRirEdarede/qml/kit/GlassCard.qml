import QtQuick
import Zelvo

// The glass card surface: diagonal card gradient, a 1-px border, a rim of light along the top
// edge and a soft shadow; a hoverable card lifts by 2 px while the pointer is over it. Children
// are laid out inside `padding`.
Item {
    id: card

    property bool hoverable: false
    property real radius: 16
    // A border colour of the caller's; none means the palette's stroke.
    property var borderColor: undefined
    property real padding: 0
    readonly property bool hovered: hover.hovered
    readonly property bool lifted: card.hoverable && card.hovered
    default property alias content: holder.data

    implicitWidth: holder.childrenRect.width + 2 * card.padding
    implicitHeight: holder.childrenRect.height + 2 * card.padding

    HoverHandler {
        id: hover
    }

    Item {
        id: surface
        anchors.fill: parent
        transform: Translate {
            y: card.lifted ? -2 : 0
            Behavior on y {
                NumberAnimation { duration: 300; easing.type: Easing.OutCubic }
            }
        }

        PaintedEffect {
            // The shadow belongs to the translucent surface, so it is as strong as the fill is opaque.
            readonly property real fillOpacity: (P.cardTop.a + P.cardBottom.a) / 2
            property real shadowBlur: card.lifted ? 22 : 18
            Behavior on shadowBlur {
                NumberAnimation { duration: 300; easing.type: Easing.OutCubic }
            }
            anchors.fill: parent
            anchors.margins: -48
            margin: 48
            radius: card.radius
            gradient: [P.cardTop, P.cardBottom]
            start: Qt.point(0, 0)
            end: Qt.point(1, 1)
            borderColor: card.borderColor !== undefined ? card.borderColor
                                                         : (card.lifted ? P.strokeStrong : P.stroke)
            borderWidth: 1
            shadowColor: P.alpha(P.shadow, fillOpacity)
            shadowRadius: shadowBlur
            shadowOffset: Qt.point(0, card.lifted ? 12 : 9)
        }

        // The upper rim of the edge catches the light.
        PaintedEffect {
            anchors.fill: parent
            radius: card.radius
            borderColor: P.alpha(P.cardHighlight, P.isDark ? 1 : 0.8)
            borderWidth: 1
            borderCentered: true
            borderFade: true
            borderFadeFrom: Qt.point(0.5, 0)
            borderFadeTo: Qt.point(0.5, 0.08)
        }

        Item {
            id: holder
            anchors.fill: parent
            anchors.margins: card.padding
        }
    }
}
