import QtQuick
import Zelvo

// Memory: the share in use with its bar, the amount used and a way into the dashboard.
SubCard {
    id: card

    required property TrayModel tray

    implicitHeight: 2 * card.padding + top.implicitHeight + 9 + bottom.height

    Column {
        id: top
        width: parent.width

        CardHeader {
            symbol: "memorychip"
            iconColor: P.isDark ? "#D8B4FE" : "#9333EA"
            fill: "#A855F7"
            stroke: P.lavender
            title: qsTr("内存")
            titleWidth: top.width - 32
        }

        Item { width: 1; height: 8 }

        KitText {
            width: parent.width
            text: card.tray.memoryUsage
            size: 10.5
            color: P.isDark ? "#FCD34D" : P.gold
            elide: Text.ElideRight
        }

        Item { width: 1; height: 6 }

        KitProgressBar {
            width: parent.width
            fraction: card.tray.memoryFraction
            barHeight: 6
            tone: Kit.BarTone.amber
        }
    }

    Item {
        id: bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: Math.max(used.implicitHeight, view.implicitHeight)

        KitText {
            id: used
            anchors.left: parent.left
            anchors.right: view.left
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            text: card.tray.memoryUsed
            size: 10.5
            color: P.ink(P.text, 0.5)
            maximumLineCount: 1
            fontSizeMode: Text.HorizontalFit
            // The kit's fonts are sized in points.
            minimumPointSize: font.pointSize * 0.8
            elide: Text.ElideRight
        }

        PillButton {
            id: view
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            title: qsTr("查看")
            help: qsTr("打开仪表盘")
            onClicked: card.tray.openPage(Ui.Route.dashboard)
        }
    }
}
