import QtQuick
import Zelvo

// One installed application on the uninstall page's grid: check box, icon, name with its tags and
// detail line, last use, size and the row's own uninstall button.
HoverHighlight {
    id: row

    property string name
    property string bundle
    property string version
    property string shortPath
    property bool idle: false
    property bool isProtected: false
    property bool isSystem: false
    property string kind
    property url icon
    property bool checked: false
    property string lastUsed
    property string size
    property string help
    property real columnWidth: 74
    signal toggle()
    signal uninstall()

    implicitHeight: Math.max(box.height, nameColumn.implicitHeight) + 24

    KitCheckBox {
        id: box
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        enabled: !row.isProtected
        state: row.checked ? Kit.CheckState.on : Kit.CheckState.off
        onClicked: row.toggle()
    }

    // The application's own icon where its entry names one this desktop has, else a generic box.
    Item {
        id: iconCell
        anchors.left: box.right
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        width: 28
        height: 28

        Image {
            id: picture
            anchors.fill: parent
            source: row.icon
            sourceSize.width: 56
            sourceSize.height: 56
            fillMode: Image.PreserveAspectFit
            asynchronous: true
            smooth: true
            visible: picture.status === Image.Ready
        }
        Icon {
            anchors.centerIn: parent
            visible: picture.status !== Image.Ready
            symbol: "shippingbox"
            size: 18
            color: P.textDim
        }
    }

    Column {
        id: nameColumn
        anchors.left: iconCell.right
        anchors.leftMargin: 10
        anchors.right: lastUsedText.left
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3

        Row {
            spacing: 8
            width: parent.width

            KitText {
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, parent.width - (idleTag.visible ? idleTag.width + 8 : 0)
                                - (kindTag.visible ? kindTag.width + 8 : 0)
                                - (protectedTag.visible ? protectedTag.width + 8 : 0))
                text: row.name
                size: 13.5
                weight: Font.DemiBold
                elide: Text.ElideRight
            }
            Tag {
                id: idleTag
                anchors.verticalCenter: parent.verticalCenter
                visible: row.idle
                text: qsTr("长期闲置")
                tone: Kit.TagTone.amber
                symbol: "clock"
            }
            Tag {
                id: kindTag
                anchors.verticalCenter: parent.verticalCenter
                visible: row.kind !== ""
                text: row.kind
                tone: Kit.TagTone.neutral
            }
            Tag {
                id: protectedTag
                anchors.verticalCenter: parent.verticalCenter
                visible: row.isProtected && row.isSystem
                text: qsTr("系统应用")
                tone: Kit.TagTone.neutral
            }
        }
        KitText {
            width: parent.width
            text: row.bundle + (row.version !== "" ? " " + row.version : "") + " " + row.shortPath
            size: 11
            color: P.ink(P.text, 0.45)
            maximumLineCount: 1
            // Identifier, version and a shortened place: the middle of a long one may go.
            property bool elideMeant: true
            elide: Text.ElideMiddle
        }
    }

    KitText {
        id: lastUsedText
        // Two lines when a language says it at length, never an ellipsis.
        width: 150
        anchors.right: sizeText.left
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        text: row.lastUsed
        size: 11.5
        color: P.textDim
        wrapMode: Text.Wrap
    }
    KitText {
        id: sizeText
        width: 88
        anchors.right: buttonColumn.left
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        horizontalAlignment: Text.AlignRight
        text: row.size
        size: 12.5
        weight: Font.DemiBold
    }
    Item {
        id: buttonColumn
        width: row.columnWidth
        height: button.height
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter

        ZelvoButton {
            id: button
            anchors.centerIn: parent
            kind: Kit.ButtonKind.danger
            size: 12
            padH: 14
            padV: 6
            radius: 10
            text: qsTr("卸载")
            enabled: !row.isProtected
            help: row.help
            onClicked: row.uninstall()
        }
        // A disabled button takes no hover, so the protected row explains itself here.
        HoverHandler {
            id: buttonHover
            enabled: row.isProtected
        }
        KitToolTip {
            text: row.help
            shown: row.isProtected && buttonHover.hovered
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
