import QtQuick
import Zelvo

// One mounted external volume of the devices card: name, free space and its safe-eject button,
// which is dimmed and still while that volume is being ejected.
Item {
    id: row

    required property TrayModel tray
    // The volume's row of the tray's device list.
    required property string name
    required property string freeText
    required property string mountPoint
    required property bool ejecting

    width: parent ? parent.width : 0
    height: Math.max(nameText.implicitHeight, 20)

    Row {
        anchors.left: parent.left
        anchors.right: eject.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8

        Icon {
            anchors.verticalCenter: parent.verticalCenter
            symbol: "internaldrive"
            size: 11
            color: "#94A3B8"
        }

        KitText {
            id: nameText
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, row.width - 20 - 8 - 19 - free.implicitWidth - 16)
            text: row.name
            size: 11.5
            weight: Font.DemiBold
            elide: Text.ElideRight
            maximumLineCount: 1
        }

        KitText {
            id: free
            anchors.verticalCenter: parent.verticalCenter
            text: row.freeText
            size: 10.5
            color: P.ink(P.text, 0.5)
        }
    }

    Item {
        id: eject
        objectName: "trayEjectButton"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: 20
        height: 20
        enabled: !row.ejecting
        opacity: eject.enabled ? 1 : 0.4

        Icon {
            anchors.centerIn: parent
            symbol: "eject"
            size: 11
            font.weight: Font.DemiBold
            color: "#94A3B8"
        }

        MouseArea {
            id: ejectMouse
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: row.tray.startEject(row.mountPoint)
        }

        KitToolTip {
            text: qsTr("安全推出")
            shown: ejectMouse.containsMouse
        }
    }
}
