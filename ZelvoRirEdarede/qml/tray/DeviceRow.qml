import QtQuick
import Zelvo

// One mounted external volume of the devices card: name, free space and its safe-eject button,
// which is dimmed and still while that volume is being ejected.
Item {
    id: row

    required property TrayModel tray
    // Which listed volume this row shows; the row is hidden when there is none.
    required property int slot
    readonly property var entry: row.slot < row.tray.deviceRows.length ? row.tray.deviceRows[row.slot] : null

    visible: row.entry !== null
    width: parent ? parent.width : 0
    height: visible ? Math.max(name.implicitHeight, 20) : 0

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
            id: name
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, row.width - 20 - 8 - 19 - free.implicitWidth - 16)
            text: row.entry ? row.entry.name : ""
            size: 11.5
            weight: Font.DemiBold
            elide: Text.ElideRight
            maximumLineCount: 1
        }

        KitText {
            id: free
            anchors.verticalCenter: parent.verticalCenter
            text: row.entry ? row.entry.freeText : ""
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
        enabled: row.entry !== null && !row.entry.ejecting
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
            onClicked: row.tray.startEject(row.entry.mountPoint)
        }

        KitToolTip {
            text: qsTr("安全推出")
            shown: ejectMouse.containsMouse
        }
    }
}
