import QtQuick
import Zelvo

// The 52-px title bar the application draws itself: window buttons, the main-menu button, the
// page title centred in the window, and the language menu, theme toggle and settings button.
Item {
    id: bar

    objectName: "titleBar"
    height: 52

    // Window actions. Until the shell's window coordinator takes them over, the window itself.
    function closeWindow() {
        if (bar.Window.window)
            bar.Window.window.close()
    }
    function minimizeWindow() {
        if (bar.Window.window)
            bar.Window.window.showMinimized()
    }
    function zoomWindow() {
        const w = bar.Window.window
        if (!w)
            return
        if (w.visibility === Window.Maximized)
            w.showNormal()
        else
            w.showMaximized()
    }
    function popupMainMenu(x, y) {
        // The shell builds the main menu; nothing to show until it does.
        void x
        void y
    }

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
        onZoom: bar.zoomWindow()
        onMenu: (x, y) => bar.popupMainMenu(x, y)
    }

    KitText {
        anchors.centerIn: parent
        width: Math.min(implicitWidth, bar.width - 2 * 260)
        text: AppModel.windowTitle
        size: 13
        weight: Font.DemiBold
        tracking: 0.26
        color: P.alpha(P.text, 0.9)
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
    }

    WindowButtons {
        x: 18
        anchors.verticalCenter: parent.verticalCenter
        onCloseClicked: bar.closeWindow()
        onMinimizeClicked: bar.minimizeWindow()
        onZoomClicked: bar.zoomWindow()
    }

    IconButton {
        objectName: "mainMenuButton"
        x: 84
        anchors.verticalCenter: parent.verticalCenter
        symbol: "line.3.horizontal"
        size: 14
        help: qsTr("菜单")
        onClicked: {
            const p = mapToItem(null, 0, height)
            bar.popupMainMenu(p.x, p.y)
        }
    }

    Row {
        anchors.right: parent.right
        anchors.rightMargin: 20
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
