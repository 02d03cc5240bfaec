import QtQuick

// A full-window layer built while `shown` and faded in and out over `duration` ms (0: at once).
// While it fades out it no longer takes input.
Item {
    id: layer

    property bool shown: false
    property Component component
    property int duration: 0

    anchors.fill: parent
    enabled: layer.shown
    visible: layer.shown || layer.opacity > 0
    opacity: layer.shown ? 1 : 0

    Behavior on opacity {
        enabled: layer.duration > 0
        NumberAnimation { duration: layer.duration; easing.type: Easing.OutQuad }
    }

    Loader {
        anchors.fill: parent
        active: layer.shown || layer.opacity > 0
        sourceComponent: layer.component
    }
}
