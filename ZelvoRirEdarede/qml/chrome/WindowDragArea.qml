import QtQuick

// Behind the title bar: a press moves the window, a double click zooms it (a third click starts a
// move again), and a right click opens the main menu.
MouseArea {
    id: area

    signal zoom()
    signal menu(real x, real y)

    property real lastPress: 0
    property point lastPoint
    property int clicks: 0

    acceptedButtons: Qt.LeftButton | Qt.RightButton
    onPressed: (mouse) => {
        if (mouse.button === Qt.RightButton) {
            const p = area.mapToItem(null, mouse.x, mouse.y)
            area.menu(p.x, p.y)
            return
        }
        const now = Date.now()
        const near = Math.abs(mouse.x - area.lastPoint.x) < 5 && Math.abs(mouse.y - area.lastPoint.y) < 5
        area.clicks = (now - area.lastPress <= Qt.styleHints.mouseDoubleClickInterval && near) ? area.clicks + 1 : 1
        area.lastPress = now
        area.lastPoint = Qt.point(mouse.x, mouse.y)
        if (area.clicks === 2) {
            area.zoom()
            return
        }
        if (area.Window.window)
            area.Window.window.startSystemMove()
    }
}
