import QtQuick
import Zelvo

// The 52-px title bar the application draws itself: window buttons, the main-menu button, the
// page title centred in the window, and the language menu, theme toggle and settings button. The
// window buttons sit on the side the desktop's layout names; the other buttons make room for them.
Item {
    id: bar

    objectName: "titleBar"
    height: 52

    Rectangle {
        anchors.fill: parent
        color: P.titlebarFill
    }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: P.stroke
    }

    WindowDragArea {
        anchors.fill: parent
        onZoom: WindowCoordinator.zoom()
        onMenu: (x, y) => WindowCoordinator.popupMainMenu(x, y)
    }

    KitText {
        anchors.centerIn: parent
        width: Math.min(implicitWidth, bar.width - 2 * 260)
        text: AppModel.windowTitle
        size: 13
        weight: Font.DemiBold
        tracking: 0.26
        color: P.ink(P.text, 0.9)
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
    }

    // On the side the desktop's own windows have them (an x, not anchors: anchors switched from one
    // side to the other leave the item stretched between both for a moment, and it keeps that width).
    WindowButtons {
        x: TitleBarLayout.buttonsOnLeft ? TitleBarLayout.edgeInset : bar.width - TitleBarLayout.edgeInset - width
        anchors.verticalCenter: parent.verticalCenter
        onCloseClicked: WindowCoordinator.requestClose()
        onMinimizeClicked: WindowCoordinator.minimize()
        onZoomClicked: WindowCoordinator.zoom()
    }

    IconButton {
        objectName: "mainMenuButton"
        x: TitleBarLayout.menuButtonX
        anchors.verticalCenter: parent.verticalCenter
        symbol: "line.3.horizontal"
        size: 14
        help: qsTr("菜单")
        onClicked: {
            const p = mapToItem(null, 0, height)
            WindowCoordinator.popupMainMenu(p.x, p.y)
        }
    }

    Row {
        anchors.right: parent.right
        anchors.rightMargin: TitleBarLayout.trailingInset
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6

        LanguageIconMenu {
            anchors.verticalCenter: parent.verticalCenter
        }
        IconButton {
            objectName: "themeToggle"
            anchors.verticalCenter: parent.verticalCenter
            symbol: P.isDark ? "sun.max" : "moon"
            size: 15
            help: P.isDark ? qsTr("切换到浅色主题") : qsTr("切换到深色主题")
            onClicked: AppModel.setTheme(P.isDark ? Ui.ThemeChoice.light : Ui.ThemeChoice.dark)
        }
        IconButton {
            objectName: "settingsButton"
            anchors.verticalCenter: parent.verticalCenter
            symbol: "gearshape"
            size: 15
            help: qsTr("设置")
            onClicked: AppModel.settingsOpen = true
        }
    }
}
