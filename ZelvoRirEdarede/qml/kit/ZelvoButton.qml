import QtQuick
import Zelvo

// The common push button: a label of an optional icon (or a spinner while `busy`) and a text, or
// any label the caller puts inside. `kind` is a `Kit.ButtonKind`.
Item {
    id: button

    property int kind: Kit.ButtonKind.primary
    property real size: 13
    property real padH: 16
    property real padV: 9
    property real radius: 12
    property string text
    property string symbol
    property bool busy: false
    property string help
    readonly property bool hovered: mouse.containsMouse && button.enabled
    readonly property bool pressed: mouse.pressed
    default property alias label: custom.data
    signal clicked()

    readonly property bool isPrimary: button.kind === Kit.ButtonKind.primary
    readonly property bool isGreen: button.kind === Kit.ButtonKind.green
    readonly property bool isGhost: button.kind === Kit.ButtonKind.ghost
    // A disabled button keeps a readable label on a quiet surface instead of fading as a whole.
    readonly property color textColor: !button.enabled ? P.textFaint
        : button.isPrimary ? "#FFFFFF"
        : button.isGreen ? P.onGreen
        : button.isGhost ? (button.hovered ? P.text : P.textDim)
        : (P.isDark ? "#FF9AAB" : "#9F1239")

    implicitWidth: (custom.children.length > 0 ? custom.childrenRect.width : row.implicitWidth) + 2 * button.padH
    implicitHeight: (custom.children.length > 0 ? custom.childrenRect.height : row.implicitHeight) + 2 * button.padV
    opacity: mouse.pressed ? 0.85 : 1

    PaintedEffect {
        anchors.fill: parent
        anchors.margins: -28
        margin: 28
        radius: button.radius
        gradient: !button.enabled ? []
                : button.isPrimary ? [P.primary, P.primaryDeep]
                : button.isGreen ? [P.green, P.greenDeep] : []
        start: Qt.point(0, 0)
        end: Qt.point(1, 1)
        color: !button.enabled ? P.subtleFill
             : button.isGhost ? (button.hovered ? P.subtleFillHover : P.subtleFill)
             : P.alpha(P.rose, button.hovered ? 0.28 : 0.16)
        borderColor: button.isGhost || !button.enabled ? P.stroke
                   : (button.isPrimary || button.isGreen) ? "transparent" : P.alpha(P.rose, 0.4)
        borderWidth: 1
        shadowColor: !button.enabled ? "transparent"
                   : button.isPrimary ? P.alpha(P.primary, P.isDark ? 0.55 : 0.35)
                   : button.isGreen ? P.alpha(P.green, P.isDark ? 0.4 : 0.3) : "transparent"
        shadowRadius: button.isPrimary ? (button.hovered ? 16 : 13) : 11
    }

    // Brightness lift while hovered.
    Rectangle {
        anchors.fill: parent
        radius: button.radius
        color: "#FFFFFF"
        opacity: button.hovered && (button.isPrimary || button.isGreen) ? 0.06 : 0
        Behavior on opacity {
            NumberAnimation { duration: 180; easing.type: Easing.OutQuad }
        }
    }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        visible: custom.children.length === 0

        Spinner {
            anchors.verticalCenter: parent.verticalCenter
            visible: button.busy
            size: button.size
            lineWidth: 2
            color: button.textColor
        }
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            visible: !button.busy && button.symbol !== ""
            symbol: button.symbol
            size: button.size
            color: button.textColor
        }
        KitText {
            anchors.verticalCenter: parent.verticalCenter
            text: button.text
            size: button.size
            weight: Font.DemiBold
            color: button.textColor
            maximumLineCount: 1
        }
    }

    Item {
        id: custom
        anchors.centerIn: parent
        width: childrenRect.width
        height: childrenRect.height
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }

    KitToolTip {
        text: button.help
        shown: mouse.containsMouse
    }
}
