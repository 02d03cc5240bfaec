import QtQuick

// A full-window layer built while `shown` and faded in and out over `duration` ms (0: at once).
// While it fades out it no longer takes input. Its content is `component`, or the view file at
// `source`: a file is read only when the layer is first built, not with the window.
//
// With `buildAhead` the content is also built while hidden, a little at a time between frames, so
// opening it builds nothing; a layer opened before that build is done finishes it at once, or, with
// `waitForBuild`, lets it finish between frames and shows when it is built. After each closing the
// hidden content is built anew, so every opening starts fresh, as without it.
Item {
    id: layer

    property bool shown: false
    property Component component
    property url source
    property int duration: 0
    property bool buildAhead: false
    property bool waitForBuild: false

    // Drops the closed content before it is built again.
    property bool aheadReady: true

    // Shown and built: a build still going between frames is not shown yet.
    readonly property bool open: layer.shown && loader.status !== Loader.Loading

    anchors.fill: parent
    enabled: layer.open
    visible: layer.open || layer.opacity > 0
    opacity: layer.open ? 1 : 0

    Behavior on opacity {
        enabled: layer.duration > 0
        NumberAnimation { duration: layer.duration; easing.type: Easing.OutQuad }
    }

    onVisibleChanged: {
        if (!layer.visible && layer.buildAhead) {
            layer.aheadReady = false
            rebuild.restart()
        }
    }

    Timer {
        id: rebuild
        interval: 0
        onTriggered: layer.aheadReady = true
    }

    Loader {
        id: loader
        anchors.fill: parent
        // Turned off when the layer opens: an unfinished build completes then and there.
        asynchronous: layer.buildAhead && (!layer.shown || layer.waitForBuild)
        active: layer.shown || layer.opacity > 0 || (layer.buildAhead && layer.aheadReady)
        sourceComponent: layer.component
        source: layer.component ? "" : layer.source
    }
}
