import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zelvo

// The language menu of the settings' picker and the title bar's globe: "follow the system" naming
// the language it resolves to, a divider, then every language by its own name (and by its name in
// the interface language), the stored choice checked.
Menu {
    id: menu

    // {value, label, secondary, checked} per item, "system" first.
    property var items: []
    signal picked(string value)

    padding: 5
    implicitWidth: 300

    // While it is open, Escape is the menu's alone (the window's Escape would close what lies under it too).
    onAboutToShow: UIState.setMenuOpen(menu, true)
    onAboutToHide: UIState.setMenuOpen(menu, false)
    Component.onDestruction: UIState.setMenuOpen(menu, false)

    background: Rectangle {
        radius: 10
        color: P.isDark ? "#2A1D48" : "#FFFFFF"
        border.width: 1
        border.color: P.strokeStrong
    }

    delegate: MenuItem {}

    component LanguageItem: MenuItem {
        id: entry
        property var entryData: ({})
        // The menu the item reports to (inline components do not see the file's ids).
        property var owner: null
        implicitHeight: 28
        implicitWidth: 290
        onTriggered: if (entry.owner) entry.owner.picked(entry.entryData.value)
        contentItem: RowLayout {
            spacing: 8
            KitText {
                Layout.leftMargin: 4
                text: entry.entryData.label !== undefined ? entry.entryData.label : ""
                size: 12.5
                color: P.text
            }
            KitText {
                Layout.fillWidth: true
                text: entry.entryData.secondary !== undefined ? entry.entryData.secondary : ""
                size: 11.5
                color: P.textFaint
                elide: Text.ElideRight
            }
            Icon {
                Layout.rightMargin: 4
                opacity: entry.entryData.checked === true ? 1 : 0
                symbol: "checkmark"
                size: 11
                color: P.lavender
            }
        }
        background: Rectangle {
            radius: 6
            color: entry.highlighted ? P.subtleFillHover : "transparent"
        }
    }

    LanguageItem {
        objectName: "languageItem-system"
        owner: menu
        entryData: menu.items.length > 0 ? menu.items[0] : ({})
    }

    MenuSeparator {
        contentItem: Rectangle {
            implicitHeight: 1
            color: P.rowDivider
        }
    }

    Instantiator {
        model: menu.items.slice(1)
        delegate: LanguageItem {
            required property var modelData
            objectName: "languageItem-" + modelData.value
            owner: menu
            entryData: modelData
        }
        onObjectAdded: (index, object) => menu.insertItem(index + 2, object)
        onObjectRemoved: (index, object) => menu.removeItem(object)
    }
}
