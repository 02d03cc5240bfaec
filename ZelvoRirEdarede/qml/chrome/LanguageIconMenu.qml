import QtQuick
import Zelvo

// The title bar's globe: opens the language menu and stores and applies the choice itself.
Item {
    id: globe

    objectName: "languageMenu"
    implicitWidth: 30
    implicitHeight: 30

    readonly property LanguageMenuPresenter presenter: LanguageMenuPresenter {}
    property bool menuShown: false

    Rectangle {
        anchors.fill: parent
        radius: 9
        color: mouse.containsMouse ? P.subtleFillHover : "transparent"
    }

    Icon {
        anchors.centerIn: parent
        symbol: "globe"
        size: 15
        color: mouse.containsMouse ? P.textStrong : P.textDim
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: {
            menuLoader.active = true
            const menu = menuLoader.item
            menu.popup(globe, globe.width - menu.implicitWidth, globe.height + 4)
        }
    }

    KitToolTip {
        text: qsTr("界面语言")
        shown: mouse.containsMouse && !globe.menuShown
    }

    // The menu's file, for reading ahead.
    readonly property url menuFile: Qt.resolvedUrl("../assistant/LanguageMenu.qml")

    // The menu is no part of the window's first frame: it is built at the first click (its thirteen
    // languages, each in its own script, load fonts the page may not need).
    Loader {
        id: menuLoader
        objectName: "languageMenuLoader"
        active: false
        source: globe.menuFile
        onLoaded: {
            menuLoader.item.items = Qt.binding(() => globe.presenter.items)
            menuLoader.item.picked.connect(value => Qt.callLater(() => globe.presenter.select(value)))
            menuLoader.item.visibleChanged.connect(() => globe.menuShown = menuLoader.item.visible)
        }
    }
}
