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

    visible: tip.shown && tip.placed && tip.text !== ""
    delay: 600
    padding: 6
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
