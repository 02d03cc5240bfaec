import QtQuick
import Zelvo

// The settings' language button: the stored choice's name, opening the language menu.
Item {
    id: picker

    objectName: "languagePicker"
    implicitWidth: row.implicitWidth + 24
    implicitHeight: row.implicitHeight + 14

    readonly property LanguageMenuPresenter presenter: LanguageMenuPresenter {}

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: mouse.containsMouse ? P.subtleFillHover : P.subtleFill
        border.width: 1
        border.color: P.stroke
    }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            symbol: "globe"
            size: 11
            color: P.textStrong
        }
        KitText {
            anchors.verticalCenter: parent.verticalCenter
            text: picker.presenter.label
            size: 12
            weight: Font.DemiBold
            color: P.textStrong
        }
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            symbol: "chevron.up.chevron.down"
            size: 9
            color: P.textDim
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: menu.popup(picker, 0, picker.height + 4)
    }

    LanguageMenu {
        id: menu
        items: picker.presenter.items
        onPicked: value => Qt.callLater(() => picker.presenter.select(value))
    }
}
