import QtQuick
import QtQuick.Window
import Zelvo

// The main window. It has no system frame: the title bar, its window buttons and the resize
// edges are drawn by the root view. A change of interface language rebuilds the whole content.
Window {
    id: window

    width: 1220
    height: 840
    minimumWidth: 1020
    minimumHeight: 700
    // Shown here until the shell's window coordinator shows it after restoring its frame.
    visible: true
    flags: Qt.Window | Qt.FramelessWindowHint
    title: qsTr("钧禾 Zov iz")
    color: P.bgBottom

    Loader {
        id: content
        objectName: "localizedRoot"
        anchors.fill: parent
        sourceComponent: rootView

        Connections {
            target: LanguageManager
            function onLanguageChanged() {
                content.sourceComponent = null
                content.sourceComponent = rootView
            }
        }
    }

    Component {
        id: rootView
        RootView {}
    }

    ResizeFrame {}
}
