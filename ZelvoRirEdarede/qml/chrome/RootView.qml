import QtQuick
import Zelvo

// The whole content of the main window, bottom to top: background, title bar with sidebar and
// page, the cleanup wizard, the assistant's bubble, the uninstall overlay, the settings and
// clean-log modals, the confirmation, the disclaimer, and the toasts over everything.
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
        component: Component {
            CleanupWizard {}
        }
    }

    Layer {
        id: bubbleLayer
        objectName: "assistantBubbleLayer"
        shown: AppModel.health.assistantBubble && !AppModel.cleaning.wizardOpen
        duration: 250
        component: Component {
            Item {
                AssistantBubble {
                    id: bubble
                    anchors.left: parent.left
                    anchors.leftMargin: 116
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 20
                    // Grows from its bottom-left corner, next to the assistant's button.
                    transformOrigin: Item.BottomLeft
                    scale: 0.9
                    Component.onCompleted: grow.start()

                    NumberAnimation {
                        id: grow
                        target: bubble
                        property: "scale"
                        to: 1
                        duration: 300
                        easing.type: Easing.OutBack
                        easing.overshoot: 0.8
                    }
                }
            }
        }
    }

    Layer {
        objectName: "uninstallLayer"
        shown: UIState.uninstallRunning
        component: Component {
            UninstallExecOverlay {}
        }
    }

    Layer {
        objectName: "settingsLayer"
        shown: AppModel.settingsOpen
        duration: 180
        component: Component {
            SettingsModal {}
        }
    }

    Layer {
        objectName: "logsLayer"
        shown: AppModel.logsOpen
        duration: 180
        component: Component {
            LogModal {}
        }
    }

    Layer {
        objectName: "confirmLayer"
        shown: UIState.hasConfirm
        component: Component {
            PendingConfirm {}
        }
    }

    Layer {
        objectName: "disclaimerLayer"
        shown: AppModel.disclaimerOpen
        component: Component {
            DisclaimerModal {}
        }
    }

    ToastHost {
        anchors.fill: parent
    }

    EscapeCatcher {
        onEscape: UIState.handleEscape()
    }
}
