import QtQuick
import Zelvo

// The startup disk: free space, the used bar, where the free figure comes from, the total and a
// way into the system clean.
SubCard {
    id: card

    required property TrayModel tray

    implicitHeight: 2 * card.padding + top.implicitHeight + 9 + bottom.height

    Column {
        id: top
        width: parent.width

        CardHeader {
            symbol: "internaldrive"
            iconColor: P.isDark ? "#A5B4FC" : "#4F46E5"
            fill: "#6366F1"
            stroke: "#818CF8"
            title: card.tray.diskTitle
            titleWidth: top.width - 32
        }

        Item { width: 1; height: 8 }

        KitText {
            width: parent.width
            text: card.tray.diskFree
            size: 10.5
            color: P.isDark ? "#FDA4AF" : P.coral
            elide: Text.ElideRight
        }

        Item { width: 1; height: 6 }

        KitProgressBar {
            width: parent.width
            fraction: card.tray.diskFraction
            barHeight: 6
            tone: Kit.BarTone.rose
        }

        Item { width: 1; height: 6 }

        KitText {
            width: parent.width
            text: card.tray.diskDetail
            size: 10.5
            color: P.ink(P.text, 0.36)
            wrapMode: Text.Wrap
        }
    }

    Item {
        id: bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: Math.max(total.implicitHeight, release.implicitHeight)

        KitText {
            id: total
            anchors.left: parent.left
            anchors.right: release.left
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            text: card.tray.diskTotal
            size: 10.5
            color: P.ink(P.text, 0.5)
            maximumLineCount: 1
            fontSizeMode: Text.HorizontalFit
            // The kit's fonts are sized in points.
            minimumPointSize: font.pointSize * 0.8
            elide: Text.ElideRight
        }

        PillButton {
            id: release
            objectName: "trayReleaseButton"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            title: qsTr("释放")
            help: qsTr("打开系统清理")
            onClicked: card.tray.openPage(Ui.Route.clean)
        }
    }
}
