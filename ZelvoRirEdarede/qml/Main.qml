import QtQuick
import QtQuick.Window
import Zelvo

// The main window. It has no system frame: the title bar, its window buttons and the resize
// edges are drawn here; the window coordinator creates it hidden, shows it and applies the close
// rule. A change of interface language rebuilds the whole content.
Window {
    id: window

    width: 1220
    height: 840
    minimumWidth: 1020
    minimumHeight: 700
    // The window coordinator shows it once it has restored its frame.
    visible: false
    flags: Qt.Window | Qt.FramelessWindowHint
    title: qsTr("钧禾 Zov iz")
    color: P.bgBottom

    LocalizedRoot {
        anchors.fill: parent
        content: rootView
    }

    Component {
        id: rootView
        RootView {}
    }

    ResizeFrame {}
}
