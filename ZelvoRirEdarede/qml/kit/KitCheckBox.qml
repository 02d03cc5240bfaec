import QtQuick
import Zelvo

// The three-state check box. It shows `state` (a `Kit.CheckState`) and holds no value of its own:
// a click only signals, and the caller decides what changes.
Item {
    id: box

    property int state: Kit.CheckState.off
    signal clicked()

    readonly property bool isOn: box.state === Kit.CheckState.on
    readonly property bool isPartial: box.state === Kit.CheckState.partial

    implicitWidth: 18
    implicitHeight: 18
    opacity: box.enabled ? 1 : 0.28

    PaintedEffect {
        anchors.fill: parent
        anchors.margins: -12
        margin: 12
        radius: 6
        color: box.isOn ? P.primary : box.isPartial ? P.alpha(P.primary, 0.45) : "transparent"
        borderColor: box.isOn || box.isPartial ? P.primaryBright : P.alpha(P.text, P.isDark ? 0.3 : 0.26)
        borderWidth: 1.5
        shadowColor: box.isOn ? P.alpha(P.primary, 0.55) : "transparent"
        shadowRadius: 6
    }

    Icon {
        anchors.centerIn: parent
        visible: box.isOn
        symbol: "checkmark"
        size: 9.5
        color: "#FFFFFF"
    }

    Rectangle {
        anchors.centerIn: parent
        visible: box.isPartial
        width: 9
        height: 2
        radius: 1
        color: "#FFFFFF"
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: box.clicked()
    }
}
