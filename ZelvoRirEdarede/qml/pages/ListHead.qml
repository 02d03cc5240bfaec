import QtQuick
import Zelvo

// The column header above the installed-apps and leftovers lists, on the uninstall page's grid:
// the select-all box, a flexible first column, 150 leading, 88 trailing, then the button column.
Item {
    id: head

    property string first
    property string second
    property string third
    property string thirdHelp
    property real columnWidth: 74
    property int checkState: Kit.CheckState.off
    signal checkClicked()

    implicitHeight: Math.max(box.height, firstText.implicitHeight) + 20

    KitCheckBox {
        id: box
        x: 12
        y: 12
        state: head.checkState
        onClicked: head.checkClicked()
    }
    KitText {
        id: firstText
        anchors.left: box.right
        anchors.leftMargin: 14
        anchors.right: secondText.left
        anchors.rightMargin: 14
        anchors.verticalCenter: box.verticalCenter
        text: head.first
        localizedBold: true
        size: 10.5
        weight: Font.Bold
        tracking: 0.6
        color: P.ink(P.text, 0.42)
        elide: Text.ElideRight
    }
    KitText {
        id: secondText
        width: 150
        anchors.right: thirdText.left
        anchors.rightMargin: 14
        anchors.verticalCenter: box.verticalCenter
        text: head.second
        localizedBold: true
        size: 10.5
        weight: Font.Bold
        tracking: 0.6
        color: P.ink(P.text, 0.42)
        elide: Text.ElideRight
    }
    KitText {
        id: thirdText
        width: 88
        anchors.right: parent.right
        anchors.rightMargin: 12 + head.columnWidth + 14
        anchors.verticalCenter: box.verticalCenter
        horizontalAlignment: Text.AlignRight
        text: head.third
        localizedBold: true
        size: 10.5
        weight: Font.Bold
        tracking: 0.6
        color: P.ink(P.text, 0.42)
        elide: Text.ElideLeft

        HoverHandler {
            id: thirdHover
        }
        KitToolTip {
            text: head.thirdHelp
            shown: head.thirdHelp !== "" && thirdHover.hovered
        }
    }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: P.rowDivider
    }
}
