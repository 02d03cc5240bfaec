import QtQuick
import Zelvo

// The surface of a popup card: rounded fill and border that brighten and lift by one pixel under
// the pointer, a faint violet shadow in the light theme. Children go inside the 12-pixel margin.
Item {
    id: card

    property real padding: 12
    readonly property bool hovering: hover.hovered
    default property alias content: holder.data

    HoverHandler {
        id: hover
    }

    Item {
        anchors.fill: parent
        transform: Translate {
            y: card.hovering ? -1 : 0
            Behavior on y {
                SpringAnimation { spring: 6; damping: 0.85; epsilon: 0.01 }
            }
        }

        PaintedEffect {
            anchors.fill: parent
            anchors.margins: -14
            margin: 14
            radius: 16
            color: card.hovering ? P.subcardHover : P.subcard
            borderColor: card.hovering ? P.strokeStrong : P.alpha(P.stroke, P.isDark ? 0.8 : 1)
            borderWidth: 1
            shadowColor: P.isDark ? "transparent" : Qt.rgba(59 / 255, 34 / 255, 112 / 255, 0.06)
            shadowRadius: 8
            shadowOffset: Qt.point(0, 3)
            Behavior on color {
                ColorAnimation { duration: 250; easing.type: Easing.OutCubic }
            }
        }

        Item {
            id: holder
            anchors.fill: parent
            anchors.margins: card.padding
        }
    }
}
