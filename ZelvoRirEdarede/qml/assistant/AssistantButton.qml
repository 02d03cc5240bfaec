import QtQuick
import Zelvo

// The assistant at the foot of the sidebar: a round avatar with a drawn face that blinks now and
// then (and glances aside while a health check runs), an attention dot, and its caption. A tap
// opens or closes the bubble and starts the first health check.
Column {
    id: assistant

    objectName: "assistantButton"
    spacing: 7

    // 0 open ... 1 closed.
    property real blink: 0
    property real look: 0
    readonly property bool hovering: hover.hovered

    readonly property AssistantPresenter presenter: AssistantPresenter {}

    Item {
        id: avatar
        objectName: "assistantAvatar"
        anchors.horizontalCenter: parent.horizontalCenter
        width: 46
        height: 46

        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: assistant.hovering ? P.alpha(P.subtleFillHover, 1.4)
                                      : (P.isDark ? Qt.rgba(1, 1, 1, 0.08) : Qt.rgba(1, 1, 1, 0.7))
            border.width: 1
            border.color: P.isDark ? Qt.rgba(1, 1, 1, 0.16) : P.strokeStrong
        }

        AssistantFace {
            anchors.centerIn: parent
            width: 30
            height: 30
            blink: assistant.blink
            look: assistant.look
            color: assistant.hovering ? (P.isDark ? Qt.rgba(221 / 255, 214 / 255, 254 / 255, 1) : Qt.rgba(91 / 255, 52 / 255, 201 / 255, 1))
                                      : (P.isDark ? Qt.rgba(196 / 255, 181 / 255, 253 / 255, 1) : Qt.rgba(122 / 255, 75 / 255, 236 / 255, 1))
        }

        Rectangle {
            objectName: "assistantDot"
            visible: assistant.presenter.dotColor !== ""
            width: 10
            height: 10
            radius: 5
            x: parent.width - width + 1
            y: -1
            color: assistant.presenter.dotColor !== "" ? P[assistant.presenter.dotColor] : "transparent"
            border.width: 2
            border.color: P.isDark ? Qt.rgba(26 / 255, 15 / 255, 51 / 255, 1) : "#FFFFFF"
        }

        HoverHandler {
            id: hover
        }

        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            // The hit area is the disc, not its square.
            onClicked: mouse => {
                const dx = mouse.x - width / 2
                const dy = mouse.y - height / 2
                if (dx * dx + dy * dy <= (width / 2) * (width / 2))
                    assistant.presenter.tap()
            }
        }

        KitToolTip {
            text: qsTr("管家助手：查看体检报告")
            shown: assistant.hovering
        }
    }

    KitText {
        anchors.horizontalCenter: parent.horizontalCenter
        text: qsTr("管家助手")
        size: 11
        weight: Font.DemiBold
        color: P.ink(P.text, 0.5)
    }

    // ---- idle life: a blink after a random pause, and a glance aside while a check runs ----

    Behavior on look {
        enabled: !glance.running
        NumberAnimation { duration: 350; easing.type: Easing.InOutQuad }
    }

    // While a check runs the eyes rest looking right; afterwards they return to the middle.
    readonly property bool checking: assistant.presenter.checking
    onCheckingChanged: assistant.look = assistant.checking ? 2 : 0

    Timer {
        id: idle
        running: assistant.visible
        repeat: false
        interval: 3500 + Math.floor(Math.random() * 3501)
        onTriggered: {
            blinkOnce.start()
        }
    }

    SequentialAnimation {
        id: blinkOnce
        NumberAnimation { target: assistant; property: "blink"; to: 1; duration: 80; easing.type: Easing.InOutQuad }
        PauseAnimation { duration: 120 }
        NumberAnimation { target: assistant; property: "blink"; to: 0; duration: 100; easing.type: Easing.InOutQuad }
        ScriptAction {
            script: {
                if (assistant.presenter.checking)
                    glance.start()
                idle.interval = 3500 + Math.floor(Math.random() * 3501)
                idle.restart()
            }
        }
    }

    SequentialAnimation {
        id: glance
        NumberAnimation { target: assistant; property: "look"; to: -2; duration: 400; easing.type: Easing.InOutQuad }
        PauseAnimation { duration: 450 }
        NumberAnimation { target: assistant; property: "look"; to: 2; duration: 400; easing.type: Easing.InOutQuad }
    }
}
