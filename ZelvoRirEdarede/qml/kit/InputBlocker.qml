import QtQuick

// Takes every click, hover, wheel turn and key press that reaches it, so nothing beneath an
// overlay or a modal reacts. Escape still reaches the window's Escape handling.
FocusScope {
    id: blocker

    signal clicked()
    // Return or Enter, for the layer's default action.
    signal accept()

    focus: true
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
            blocker.accept()
        event.accepted = event.key !== Qt.Key_Escape
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        preventStealing: true
        onClicked: blocker.clicked()
        onWheel: (wheel) => { wheel.accepted = true }
    }

    // Takes the keys when it shows, also when it was built ahead while hidden.
    onVisibleChanged: {
        if (blocker.visible)
            blocker.forceActiveFocus()
    }
    Component.onCompleted: {
        if (blocker.visible)
            blocker.forceActiveFocus()
    }
}
