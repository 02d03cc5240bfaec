import QtQuick
import Zelvo

// One found file: check box, kind icon, name with its folder, modification time, size, and the
// button that shows it in the file manager.
HoverHighlight {
    id: row

    property string path
    property string name
    property string folder
    property string date
    property string size
    property string kindSymbol
    property bool checked: false
    property bool earliest: false
    signal toggle()
    signal reveal()

    implicitHeight: Math.max(box.height, nameColumn.implicitHeight) + 20

    KitCheckBox {
        id: box
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        state: row.checked ? Kit.CheckState.on : Kit.CheckState.off
        onClicked: row.toggle()
    }
    Item {
        id: kindCell
        width: 18
        height: kindIcon.height
        anchors.left: box.right
        anchors.leftMargin: 14
        anchors.verticalCenter: parent.verticalCenter

        Icon {
            id: kindIcon
            anchors.horizontalCenter: parent.horizontalCenter
            symbol: row.kindSymbol
            size: 14
            color: P.lavender
        }
    }
    Column {
        id: nameColumn
        anchors.left: kindCell.right
        anchors.leftMargin: 14
        anchors.right: dateText.left
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3

        Row {
            width: parent.width
            spacing: 8

            KitText {
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, parent.width - (oldest.visible ? oldest.width + 8 : 0))
                text: row.name
                size: 13
                weight: Font.DemiBold
                maximumLineCount: 1
                // A long name gives up its middle; its start and extension stay.
                property bool elideMeant: true
                elide: Text.ElideMiddle
            }
            Tag {
                id: oldest
                anchors.verticalCenter: parent.verticalCenter
                visible: row.earliest
                text: qsTr("最早#文件")
                tone: Kit.TagTone.neutral
            }
        }
        KitText {
            width: parent.width
            text: row.folder
            size: 11
            color: P.ink(P.text, 0.45)
            maximumLineCount: 1
            // The whole path is in the tooltip.
            property bool elideMeant: true
            elide: Text.ElideMiddle

            HoverHandler {
                id: folderHover
            }
            KitToolTip {
                text: row.path
                shown: folderHover.hovered
            }
        }
    }
    KitText {
        id: dateText
        // Wide enough for the date and the time in every language.
        width: Math.max(130, dateText.implicitWidth)
        anchors.right: sizeText.left
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        text: row.date
        size: 11.5
        color: P.textDim
    }
    KitText {
        id: sizeText
        width: 88
        anchors.right: revealButton.left
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        horizontalAlignment: Text.AlignRight
        text: row.size
        size: 12.5
        weight: Font.DemiBold
    }
    IconButton {
        id: revealButton
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        symbol: "magnifyingglass"
        size: 12
        help: qsTr("在文件管理器中显示")
        onClicked: row.reveal()
    }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: P.rowDivider
    }
}
