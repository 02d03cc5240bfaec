import QtQuick
import Zelvo

// The top of the popup: the health headline, the machine line and the first health finding.
Item {
    id: block

    required property TrayModel tray

    implicitHeight: column.implicitHeight

    Column {
        id: column
        anchors.left: parent.left
        anchors.right: machine.left
        // The picture's shadow reaches 6 px past its box.
        anchors.rightMargin: 16
        spacing: 3

        // A long level word in a wide language narrows the whole headline instead of running under
        // the picture.
        Row {
            id: headlineRow
            spacing: 6
            scale: Math.min(1, column.width / Math.max(1, headlineRow.implicitWidth))
            transformOrigin: Item.Left

            KitText {
                id: headline
                text: qsTr("本机健康度：")
                size: 20
                weight: Font.Black
                localizedBold: true
                tracking: -0.2
            }

            PaintedEffect {
                id: word
                objectName: "trayHealthWord"
                width: word.implicitTextWidth
                height: word.implicitTextHeight
                shape: PaintedEffect.Text
                text: block.tray.healthWord
                font: headline.font
                gradient: [block.tray.healthColorA, block.tray.healthColorB]
                start: Qt.point(0, 0.5)
                end: Qt.point(1, 0.5)
            }
        }

        KitText {
            width: parent.width
            text: block.tray.machineLine
            size: 10.5
            color: P.ink(P.text, 0.5)
            // A long model and processor name takes a second line; the panel fits its height to it.
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }

        KitText {
            id: summary
            visible: block.tray.summary !== ""
            width: parent.width
            topPadding: 1
            text: block.tray.summary
            size: 10.5
            weight: Font.DemiBold
            color: block.tray.healthColorA
            // Two lines when a language says it at length; the panel fits its height to them.
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight

            HoverHandler {
                id: summaryHover
            }

            KitToolTip {
                text: block.tray.summaryTip
                shown: summaryHover.hovered
            }
        }
    }

    MachinePicture {
        id: machine
        anchors.right: parent.right
        anchors.rightMargin: 12
        y: 9
    }
}
