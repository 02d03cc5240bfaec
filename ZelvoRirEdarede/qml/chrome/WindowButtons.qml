import QtQuick
import Zelvo

// Close, minimise and maximise, drawn by the application since the window has no system frame:
// the buttons the desktop's layout names, where it puts them (TitleBarLayout), as the desktop's
// own title bars draw them: a plain glyph that a round highlight lights up under the pointer.
Item {
    id: group

    signal closeClicked()
    signal minimizeClicked()
    signal zoomClicked()

    width: TitleBarLayout.groupWidth
    height: 12

    component WindowButton: Item {
        id: button

        property real at: -1
        property string symbol
        property string help
        signal clicked()

        x: Math.max(0, button.at)
        visible: button.at >= 0
        width: 12
        height: 12

        Rectangle {
            anchors.centerIn: parent
            // The whole 20-px cell each button answers in.
            width: 20
            height: 20
            radius: 10
            color: mouse.pressed ? P.ink(P.text, 0.2) : mouse.containsMouse ? P.subtleFillHover : "transparent"
        }
        Icon {
            anchors.centerIn: parent
            symbol: button.symbol
            size: 13
            color: mouse.containsMouse ? P.textStrong : P.ink(P.text, 0.72)
        }
        MouseArea {
            id: mouse
            anchors.fill: parent
            anchors.margins: -4
            hoverEnabled: true
            onClicked: button.clicked()
        }
        KitToolTip {
            text: button.help
            shown: mouse.containsMouse
        }
    }

    WindowButton {
        objectName: "windowCloseButton"
        at: TitleBarLayout.closeX
        symbol: "xmark"
        help: qsTr("关闭")
        onClicked: group.closeClicked()
    }
    WindowButton {
        objectName: "windowMinimizeButton"
        at: TitleBarLayout.minimizeX
        symbol: "minus"
        help: qsTr("最小化")
        onClicked: group.minimizeClicked()
    }
    WindowButton {
        objectName: "windowZoomButton"
        at: TitleBarLayout.maximizeX
        symbol: "square"
        help: qsTr("最大化")
        onClicked: group.zoomClicked()
    }
}
