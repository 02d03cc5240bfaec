import QtQuick
import Zelvo

// The whole content of the main window, bottom to top: background, title bar with sidebar and
// page, the cleanup wizard, the assistant's bubble, the uninstall overlay, the settings and
// clean-log modals, the confirmation, the disclaimer, and the toasts over everything. The layers
// name their views by file, so the window's start reads none of them.
Item {
    id: root

    objectName: "rootView"

    // The window's content beneath the overlays; modal backdrops blur it.
    Item {
        id: base
        anchors.fill: parent

        AppBackground {
            anchors.fill: parent
        }

        TitleBar {
            id: titleBar
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
        }

        Sidebar {
            id: sidebar
            anchors.left: parent.left
            anchors.top: titleBar.bottom
            anchors.bottom: parent.bottom
        }

        ContentArea {
            id: content
            anchors.left: sidebar.right
            anchors.right: parent.right
            anchors.top: titleBar.bottom
            anchors.bottom: parent.bottom
        }

        Component.onCompleted: UIState.backdropSource = base
    }

    Layer {
        objectName: "wizardLayer"
        anchors.topMargin: 52
        shown: AppModel.cleaning.wizardOpen
        duration: 200
        // Built hidden after the first frame, so a scan's click opens it without building it.
        buildAhead: UIState.buildAhead
        // The start-up check's wizard may come a few frames later; a user's click opens it at once.
        waitForBuild: !AppModel.cleaning.wizardAsked
        source: Qt.resolvedUrl("../pages/CleanupWizard.qml")
    }

    Layer {
        id: bubbleLayer
        objectName: "assistantBubbleLayer"
        shown: AppModel.health.assistantBubble && !AppModel.cleaning.wizardOpen
        duration: 250
        source: Qt.resolvedUrl("../assistant/GrowingBubble.qml")
    }

    Layer {
        objectName: "uninstallLayer"
        shown: UIState.uninstallRunning
        source: Qt.resolvedUrl("../pages/UninstallExecOverlay.qml")
    }

    Layer {
        objectName: "settingsLayer"
        shown: AppModel.settingsOpen
        duration: 180
        source: Qt.resolvedUrl("../modals/SettingsModal.qml")
    }

    Layer {
        objectName: "logsLayer"
        shown: AppModel.logsOpen
        duration: 180
        source: Qt.resolvedUrl("../modals/LogModal.qml")
    }

    Layer {
        objectName: "confirmLayer"
        shown: UIState.hasConfirm
        source: Qt.resolvedUrl("PendingConfirm.qml")
    }

    Layer {
        objectName: "disclaimerLayer"
        shown: AppModel.disclaimerOpen
        source: Qt.resolvedUrl("../modals/DisclaimerModal.qml")
    }

    ToastHost {
        anchors.fill: parent
    }

    // The views the first frame does not show, read once it is on screen by the engine's loading
    // thread, one file after another: a view wanted at once meanwhile (the tray's panel, a click)
    // then waits behind one file at most, not behind them all. Each is read again at its first use,
    // from the engine's cache by then.
    property var readViews: []
    // The one being read now.
    property Component reading: null

    function readNextView() {
        const files = []
        for (let i = 0; i < root.children.length; ++i) {
            const source = root.children[i].source
            if (source !== undefined && String(source) !== "")
                files.push(source)
        }
        // The title bar's language menu.
        files.push(Qt.resolvedUrl("../assistant/LanguageMenu.qml"))
        const all = files.concat(content.laterFiles)
        while (root.readViews.length < all.length) {
            const component = Qt.createComponent(all[root.readViews.length], Component.Asynchronous)
            root.readViews.push(component)
            if (component.status === Component.Loading) {
                root.reading = component
                return
            }
        }
        root.reading = null
    }

    Connections {
        target: root.reading
        function onStatusChanged(status) {
            if (status !== Component.Loading)
                root.readNextView()
        }
    }

    Connections {
        id: firstFrame
        target: root.Window.window
        function onFrameSwapped() {
            firstFrame.enabled = false
            root.readNextView()
        }
    }

    EscapeCatcher {
        onEscape: UIState.handleEscape()
    }
}
