import QtQuick
import Zelvo

// The top of the startup-items tab: its column header with the reload button, the note about what
// can be switched here, and what shows while the list is read or when it is empty.
Column {
    id: head

    required property LaunchItemsPresenter launch

    Item {
        width: head.width
        height: reload.height + 20

        KitText {
            // Fills what the other columns leave, from the left edge.
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.right: typeText.left
            anchors.rightMargin: 14
            anchors.verticalCenter: reloadColumn.verticalCenter
            text: qsTr("启动项")
            localizedBold: true
            size: 10.5
            weight: Font.Bold
            tracking: 0.6
            color: P.ink(P.text, 0.42)
        }
        KitText {
            id: typeText
            width: 150
            anchors.right: stateText.left
            anchors.rightMargin: 14
            anchors.verticalCenter: reloadColumn.verticalCenter
            text: qsTr("类型")
            localizedBold: true
            size: 10.5
            weight: Font.Bold
            tracking: 0.6
            color: P.ink(P.text, 0.42)
        }
        KitText {
            id: stateText
            width: 88
            anchors.right: reloadColumn.left
            anchors.rightMargin: 14
            anchors.verticalCenter: reloadColumn.verticalCenter
            horizontalAlignment: Text.AlignRight
            text: qsTr("状态")
            localizedBold: true
            size: 10.5
            weight: Font.Bold
            tracking: 0.6
            color: P.ink(P.text, 0.42)
        }
        Item {
            id: reloadColumn
            width: 96
            height: reload.height
            anchors.right: parent.right
            anchors.rightMargin: 12
            y: 12

            ZelvoButton {
                id: reload
                anchors.centerIn: parent
                kind: Kit.ButtonKind.ghost
                size: 11.5
                padH: 10
                padV: 5
                radius: 9
                text: qsTr("重新读取")
                symbol: "arrow.clockwise"
                busy: head.launch.loading
                enabled: !head.launch.loading
                onClicked: head.launch.load()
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
    Item {
        width: head.width
        height: note.height

        NoteBar {
            id: note
            x: 4
            width: parent.width - 8
            symbol: "checkmark.shield"
            tone: "amber"
            text: qsTr("登录时启动的程序与用户服务可在这里开关（改动写入你的 ~/.config，重新登录后依然生效）；系统服务归 root 所有，请用系统的服务管理工具（systemctl）管理")
        }
    }
    EmptyNote {
        width: head.width
        visible: head.launch.loading || head.launch.count === 0
        text: head.launch.loading ? qsTr("正在读取启动项…") : qsTr("没有找到启动项")
    }
}
