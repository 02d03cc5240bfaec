import QtQuick
import Zelvo

// One orphaned leftover on the uninstall page's grid; the button column stays empty so the columns
// line up with the applications list.
HoverHighlight {
    id: row

    property string bundleId
    property string shortPath
    property string kind
    property string size
    property bool checked: false
    property real columnWidth: 74
    signal toggle()

    implicitHeight: Math.max(box.height, nameColumn.implicitHeight) + 24

    KitCheckBox {
        id: box
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        state: row.checked ? Kit.CheckState.on : Kit.CheckState.off
        onClicked: row.toggle()
    }
    Column {
        id: nameColumn
        anchors.left: box.right
        anchors.leftMargin: 14
        anchors.right: kindText.left
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3

        KitText {
            width: parent.width
            text: row.bundleId
            size: 13.5
            weight: Font.DemiBold
            elide: Text.ElideRight
        }
        KitText {
            width: parent.width
            text: row.shortPath
            size: 11
            color: P.ink(P.text, 0.45)
            maximumLineCount: 1
            elide: Text.ElideMiddle
        }
    }
    KitText {
        id: kindText
        width: 150
        anchors.right: sizeText.left
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        text: row.kind
        size: 11.5
        color: P.textDim
        elide: Text.ElideRight
    }
    KitText {
        id: sizeText
        width: 88
        anchors.right: parent.right
        anchors.rightMargin: 12 + row.columnWidth + 14
        anchors.verticalCenter: parent.verticalCenter
        horizontalAlignment: Text.AlignRight
        text: row.size
        size: 12.5
        weight: Font.DemiBold
    }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: P.rowDivider
    }
}
