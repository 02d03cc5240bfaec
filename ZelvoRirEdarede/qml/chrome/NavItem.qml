import QtQuick
import Zelvo

// One sidebar entry: an icon tile over a label of at most two lines that shrinks to 80 % before
// it is cut.
Item {
    id: item

    property string label
    property string symbol
    property bool active: false
    readonly property bool hovered: mouse.containsMouse
    signal clicked()

    implicitHeight: column.implicitHeight

    Column {
        id: column
        width: item.width
        spacing: 8
        opacity: item.active || item.hovered ? 1 : 0.62
        Behavior on opacity {
            NumberAnimation { duration: 200; easing.type: Easing.OutQuad }
        }

        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 52
            height: 52

            PaintedEffect {
                anchors.fill: parent
                anchors.margins: -24
                margin: 24
                radius: 17
                gradient: item.active ? [P.alpha(P.primaryBright, P.isDark ? 0.45 : 0.85),
                                         Qt.rgba(79 / 255, 70 / 255, 229 / 255, P.isDark ? 0.3 : 0.75)] : []
                start: Qt.point(0.5, 0)
                end: Qt.point(0.5, 1)
                color: P.subtleFill
                borderColor: item.active ? P.alpha(P.lavender, 0.45) : P.stroke
                borderWidth: 1
                shadowColor: item.active ? P.alpha(P.primary, 0.55) : "transparent"
                shadowRadius: 13
            }

            Icon {
                anchors.centerIn: parent
                symbol: item.symbol
                size: 20
                color: item.active ? "#FFFFFF" : P.textDim
            }
        }

        KitText {
            id: caption
            // Wraps to two lines first; a word wider than the column shrinks the label, down to
            // 80 %, before the label is cut.
            readonly property real availableWidth: item.width - 8
            readonly property real fit: {
                let widest = 0
                for (const word of item.label.split(/\s+/))
                    widest = Math.max(widest, fullSize.advanceWidth(word))
                // A little slack: a smaller size does not always measure exactly in proportion.
                return widest > caption.availableWidth ? Math.max(0.8, caption.availableWidth / (widest * 1.04)) : 1
            }
            anchors.horizontalCenter: parent.horizontalCenter
            width: caption.availableWidth
            text: item.label
            size: 12.5 * caption.fit
            weight: Font.DemiBold
            tracking: 0.25
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight

            FontMetrics {
                id: fullSize
                font: Fonts.system(12.5, Font.DemiBold, 0.25)
            }
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: item.clicked()
    }
}
