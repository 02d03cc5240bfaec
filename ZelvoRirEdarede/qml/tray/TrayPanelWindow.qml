import QtQuick
import QtQuick.Window
import Zelvo

// The status item's popup panel. StatusBarController builds it once, hidden, hands it the popup's
// state as `tray`, sizes it (428 wide, `fittingHeight` clamped to 430...820), places it and shows
// or hides it.
Window {
    id: panel

    property TrayModel tray
    // How tall the content wants to be.
    property real fittingHeight: root.item ? root.implicitHeight : 430

    width: 428
    height: 430
    color: "transparent"
    title: StatusBarController.title

    Binding {
        target: panel.tray
        property: "dark"
        value: P.isDark
        when: panel.tray !== null
    }

    LocalizedRoot {
        id: root
        objectName: "trayRoot"
        anchors.fill: parent
        content: panel.tray ? popup : null
    }

    // The content is built anew on a language switch; each build gets the popup's state.
    Binding {
        target: root.item
        property: "tray"
        value: panel.tray
        when: root.item !== null
    }

    Component {
        id: popup

        Item {
            id: popupRoot

            property TrayModel tray

            objectName: "trayPopup"
            implicitHeight: card.implicitHeight + 6 + 8

            TrayPanelContent {
                id: card
                visible: popupRoot.tray !== null
                x: 8
                y: 6
                width: 412
                tray: popupRoot.tray
            }
        }
    }
}
