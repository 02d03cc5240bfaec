import QtQuick
import QtQuick.Layouts
import Zelvo

// One category row of a running scan or clean: icon, name, bytes, items (and failures) and a
// status dot that blinks while the category is being scanned.
Item {
    id: chip

    required property string symbol
    required property string name
    required property string bytes
    required property string count
    required property string failed
    // "pending", "scanning" or "done".
    required property string status

    readonly property color dotColor: chip.status === "scanning" ? P.amber
        : chip.status === "done" ? "#34D399" : P.alpha(P.text, 0.2)
    // A scanning dot blinks between full and 0.45 opacity, starting full.
    property real pulse
    Component.onCompleted: chip.pulse = 1

    implicitHeight: row.implicitHeight + 18

    SequentialAnimation on pulse {
        running: chip.status === "scanning"
        loops: Animation.Infinite
        NumberAnimation { to: 0.45; duration: 700; easing.type: Easing.InOutQuad }
        NumberAnimation { to: 1; duration: 700; easing.type: Easing.InOutQuad }
    }

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: P.alpha(P.subtleFill, 0.75)
        border.width: 1
        border.color: P.stroke
    }

    RowLayout {
        id: row
        x: 14
        width: chip.width - 28
        anchors.verticalCenter: parent.verticalCenter
        spacing: 9

        Icon {
            symbol: chip.symbol
            size: 12
            color: P.ink(P.text, 0.75)
        }
        KitText {
            Layout.fillWidth: true
            text: chip.name
            size: 12
            weight: Font.DemiBold
            color: P.ink(P.text, 0.75)
            elide: Text.ElideRight
        }
        KitText {
            text: chip.bytes
            size: 12
            weight: Font.DemiBold
            color: P.lavender
        }
        Row {
            KitText {
                text: chip.count
                size: 11
                color: P.ink(P.text, 0.42)
            }
            KitText {
                visible: chip.failed !== ""
                text: chip.failed
                size: 11
                color: P.gold
            }
        }
        PaintedEffect {
            Layout.preferredWidth: 7 + 2 * margin
            Layout.preferredHeight: 7 + 2 * margin
            Layout.leftMargin: -margin
            Layout.rightMargin: -margin
            margin: 6
            shape: PaintedEffect.Ellipse
            color: chip.dotColor
            shadowColor: chip.status === "pending" ? "transparent" : chip.dotColor
            shadowRadius: 4
            opacity: chip.status === "scanning" ? chip.pulse : 1
        }
    }
}
