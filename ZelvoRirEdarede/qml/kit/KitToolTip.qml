import QtQuick
import QtQuick.Controls
import Zelvo

// The hover help of a control, in the palette's colours.
ToolTip {
    id: tip

    property bool shown: false
    // A control taken out of its window while its help waits for the delay (a page or a row going
    // away under the pointer) has nowhere to show it: the help does not open.
    readonly property bool placed: tip.parent !== null && tip.parent.Window.window !== null

    // The help opens from its own timer, which asks afresh whether the control is still in a
    // window: a view that goes away first stops its bindings (a loader does), so a delay held by
    // the popup itself would still open it with no window.
    function openIfWanted() {
        if (tip.shown && tip.text !== "" && tip.parent !== null && tip.parent.Window.window !== null)
            tip.open()
    }

    delay: 0
    padding: 6
    onShownChanged: {
        if (tip.shown) {
            wait.restart()
        } else {
            wait.stop()
            tip.close()
        }
    }
    onPlacedChanged: {
        if (!tip.placed) {
            wait.stop()
            tip.close()
        } else if (tip.shown) {
            wait.restart()
        }
    }
    onTextChanged: {
        if (tip.text === "")
            tip.close()
    }
    Component.onCompleted: {
        if (tip.shown)
            wait.restart()
    }

    Timer {
        id: wait
        interval: 600
        onTriggered: tip.openIfWanted()
    }

    contentItem: KitText {
        text: tip.text
        size: 11.5
        color: P.text
        wrapMode: Text.Wrap
    }
    background: Rectangle {
        radius: 7
        color: P.isDark ? "#2A1D48" : "#FFFFFF"
        border.width: 1
        border.color: P.strokeStrong
    }
}
