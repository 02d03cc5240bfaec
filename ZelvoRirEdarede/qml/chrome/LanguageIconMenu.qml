import QtQuick
import Zelvo

// The title bar's language menu: a placeholder button until the language pickers are built.
IconButton {
    objectName: "languageMenu"
    symbol: "globe"
    size: 15
    help: qsTr("界面语言")
}
