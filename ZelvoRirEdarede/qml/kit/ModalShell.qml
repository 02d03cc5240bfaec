import QtQuick
import Zelvo

// The frame of every modal of the main window: a dimmed, blurred backdrop over the whole window
// and a centred card that springs in. With `dismissible`, a click on the backdrop (outside the
// card) emits `dismiss`. The content stacks in a column inside the card's padding.
Item {
    id: shell

    property real maxWidth: 520
    property bool dismissible: false
    readonly property real contentWidth: card.width - 48
    default property alias content: column.data
    signal dismiss()
    // Return or Enter pressed while the modal is open.
    signal accept()

    anchors.fill: parent

    InputBlocker {
        anchors.fill: parent
        onClicked: if (shell.dismissible) shell.dismiss()
        onAccept: shell.accept()
    }

    // The window beneath, blurred, shows faintly through the mask.
    PaintedEffect {
        id: backdrop
        anchors.fill: parent
        shape: PaintedEffect.Backdrop
        source: UIState.backdropSource
        blur: 24
        opacity: 0.35
        Component.onCompleted: backdrop.refresh()
    }

    Rectangle {
        anchors.fill: parent
        color: P.mask
    }

    Item {
        id: card
        width: Math.min(shell.maxWidth, shell.width - 48)
        height: column.implicitHeight + 44
        anchors.centerIn: parent
        opacity: 0
        scale: 0.97
        transform: Translate {
            id: drop
            y: 12
        }

        PaintedEffect {
            anchors.fill: parent
            anchors.margins: -72
            margin: 72
            radius: 22
            gradient: [P.modalTop, P.modalBottom]
            start: Qt.point(0, 0)
            end: Qt.point(1, 1)
            borderColor: P.strokeStrong
            borderWidth: 1
            shadowColor: Qt.rgba(0, 0, 0, P.isDark ? 0.6 : 0.18)
            shadowRadius: 35
            shadowOffset: Qt.point(0, 14)
        }

        // Clicks on the card never reach the backdrop.
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
        }

        Column {
            id: column
            x: 24
            y: 22
            width: card.width - 48
            spacing: 0
        }

        ParallelAnimation {
            id: entry
            NumberAnimation { target: card; property: "opacity"; to: 1; duration: 260; easing.type: Easing.OutCubic }
            NumberAnimation { target: card; property: "scale"; to: 1; duration: 300; easing.type: Easing.OutBack; easing.overshoot: 0.6 }
            NumberAnimation { target: drop; property: "y"; to: 0; duration: 300; easing.type: Easing.OutBack; easing.overshoot: 0.6 }
        }
    }

    Component.onCompleted: entry.start()
}
