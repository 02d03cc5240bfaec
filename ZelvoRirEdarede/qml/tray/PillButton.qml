import QtQuick
import Zelvo

// The small capsule text button of the cards. It widens to its title and never truncates it.
Item {
    id: pill

    property string title
    property string help
    readonly property bool hovering: mouse.containsMouse
    signal clicked()

    implicitWidth: label.implicitWidth + 22
    implicitHeight: label.implicitHeight + 6

    PaintedEffect {
        anchors.fill: parent
        anchors.margins: -10
        margin: 10
        radius: height / 2
        color: pill.hovering ? P.primary : P.alpha(P.primary, P.isDark ? 0.3 : 0.12)
        borderColor: Qt.rgba(167 / 255, 139 / 255, 250 / 255, 0.45)
        borderWidth: 1
        shadowColor: pill.hovering ? P.alpha(P.primary, 0.7) : "transparent"
        shadowRadius: 7
    }

    KitText {
        id: label
        anchors.centerIn: parent
        text: pill.title
        size: 11.5
        weight: Font.DemiBold
        color: pill.hovering ? "white" : (P.isDark ? Qt.rgba(221 / 255, 214 / 255, 254 / 255, 1) : P.primaryDeep)
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: pill.clicked()
    }

    KitToolTip {
        text: pill.help
        shown: mouse.containsMouse
    }
}
