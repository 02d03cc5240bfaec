import QtQuick
import Zelvo

// The title bar's globe: opens the language menu and stores and applies the choice itself.
Item {
    id: globe

    objectName: "languageMenu"
    implicitWidth: 30
    implicitHeight: 30

    readonly property LanguageMenuPresenter presenter: LanguageMenuPresenter {}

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
        onClicked: menu.popup(globe, globe.width - menu.implicitWidth, globe.height + 4)
    }

    KitToolTip {
        text: qsTr("界面语言")
        shown: mouse.containsMouse && !menu.visible
    }

    LanguageMenu {
        id: menu
        items: globe.presenter.items
        onPicked: value => Qt.callLater(() => globe.presenter.select(value))
    }
}
