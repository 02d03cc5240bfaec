import QtQuick
import Zelvo

// The 112-px sidebar: one entry per page, the assistant's button at its foot.
Item {
    id: sidebar

    objectName: "sidebar"
    width: 112

    Rectangle {
        anchors.fill: parent
        color: P.sidebarFill
    }
    Rectangle {
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.right: parent.right
        width: 1
        color: P.stroke
    }

    Column {
        anchors.top: parent.top
        anchors.topMargin: 22
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 26

        NavItem {
            objectName: "nav-dashboard"
            width: sidebar.width
            label: qsTr("仪表盘")
            symbol: "square.grid.2x2"
            active: AppModel.route === Ui.Route.dashboard
            onClicked: UIState.navigateAnimated(Ui.Route.dashboard)
        }
        NavItem {
            objectName: "nav-clean"
            width: sidebar.width
            label: qsTr("系统清理#nav")
            symbol: "sparkles"
            active: AppModel.route === Ui.Route.clean
            onClicked: UIState.navigateAnimated(Ui.Route.clean)
        }
        NavItem {
            objectName: "nav-files"
            width: sidebar.width
            label: qsTr("文件清理#nav")
            symbol: "doc.on.doc"
            active: AppModel.route === Ui.Route.files
            onClicked: UIState.navigateAnimated(Ui.Route.files)
        }
        NavItem {
            objectName: "nav-uninstall"
            width: sidebar.width
            label: qsTr("应用卸载#nav")
            symbol: "shippingbox"
            active: AppModel.route === Ui.Route.uninstall
            onClicked: UIState.navigateAnimated(Ui.Route.uninstall)
        }
        NavItem {
            objectName: "nav-about"
            width: sidebar.width
            label: qsTr("关于")
            symbol: "info.circle"
            active: AppModel.route === Ui.Route.about
            onClicked: UIState.navigateAnimated(Ui.Route.about)
        }
    }

    AssistantButton {
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 18
        anchors.horizontalCenter: parent.horizontalCenter
    }
}
