import QtQuick
import Zelvo

// Close, minimise and zoom, drawn by the application since the window has no system frame. The
// glyphs show while the pointer is over the group.
Row {
    id: group

    signal closeClicked()
    signal minimizeClicked()
    signal zoomClicked()

    spacing: 8

    HoverHandler {
        id: hover
    }

    component Dot: Rectangle {
        id: dot

        property color tone
        property string symbol
        property string help
        property bool showGlyph: false
        signal clicked()

        width: 12
        height: 12
        radius: 6
        color: dot.tone
        border.width: 1
        border.color: Qt.rgba(0, 0, 0, 0.12)

        Icon {
            anchors.centerIn: parent
            visible: dot.showGlyph
            symbol: dot.symbol
            size: 7
            color: Qt.rgba(0, 0, 0, 0.55)
        }

        MouseArea {
            id: mouse
            anchors.fill: parent
            anchors.margins: -4
            hoverEnabled: true
            onClicked: dot.clicked()
        }

        KitToolTip {
            text: dot.help
            shown: mouse.containsMouse
        }
    }

    Dot {
        objectName: "windowCloseButton"
        tone: "#F4536E"
        symbol: "xmark"
        help: qsTr("关闭")
        showGlyph: hover.hovered
        onClicked: group.closeClicked()
    }
    Dot {
        objectName: "windowMinimizeButton"
        tone: "#F5B23C"
        symbol: "minus"
        help: qsTr("最小化")
        showGlyph: hover.hovered
        onClicked: group.minimizeClicked()
    }
    Dot {
        objectName: "windowZoomButton"
        tone: "#36D086"
        symbol: "arrow.up.left.and.arrow.down.right"
        help: qsTr("最大化")
        showGlyph: hover.hovered
        onClicked: group.zoomClicked()
    }
}
