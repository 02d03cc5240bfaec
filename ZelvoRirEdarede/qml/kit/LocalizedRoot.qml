import QtQuick
import Zelvo

// Hosts a window's whole content and builds it anew whenever the interface language changes, so
// every text is looked up again and every view starts fresh.
Loader {
    id: root

    // The content to host.
    property Component content

    objectName: "localizedRoot"
    sourceComponent: root.content

    Connections {
        target: LanguageManager
        function onLanguageChanged() {
            root.sourceComponent = null
            root.sourceComponent = Qt.binding(() => root.content)
        }
    }
}
