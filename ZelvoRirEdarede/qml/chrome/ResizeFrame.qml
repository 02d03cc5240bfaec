import QtQuick

// Edges and corners that resize the frameless window through the window manager.
Item {
    id: frame

    property int edge: 5
    property int corner: 12

    anchors.fill: parent
    visible: frame.Window.window !== null && frame.Window.visibility === Window.Windowed

    component Grip: MouseArea {
        id: grip
        required property int edges
        cursorShape: (grip.edges === (Qt.LeftEdge | Qt.TopEdge) || grip.edges === (Qt.RightEdge | Qt.BottomEdge)) ? Qt.SizeFDiagCursor
                   : (grip.edges === (Qt.RightEdge | Qt.TopEdge) || grip.edges === (Qt.LeftEdge | Qt.BottomEdge)) ? Qt.SizeBDiagCursor
                   : (grip.edges === Qt.LeftEdge || grip.edges === Qt.RightEdge) ? Qt.SizeHorCursor : Qt.SizeVerCursor
        onPressed: if (grip.Window.window) grip.Window.window.startSystemResize(grip.edges)
    }

    Grip { edges: Qt.LeftEdge; x: 0; y: frame.corner; width: frame.edge; height: frame.height - 2 * frame.corner }
    Grip { edges: Qt.RightEdge; x: frame.width - frame.edge; y: frame.corner; width: frame.edge; height: frame.height - 2 * frame.corner }
    Grip { edges: Qt.TopEdge; x: frame.corner; y: 0; width: frame.width - 2 * frame.corner; height: frame.edge }
    Grip { edges: Qt.BottomEdge; x: frame.corner; y: frame.height - frame.edge; width: frame.width - 2 * frame.corner; height: frame.edge }
    Grip { edges: Qt.LeftEdge | Qt.TopEdge; x: 0; y: 0; width: frame.corner; height: frame.corner }
    Grip { edges: Qt.RightEdge | Qt.TopEdge; x: frame.width - frame.corner; y: 0; width: frame.corner; height: frame.corner }
    Grip { edges: Qt.LeftEdge | Qt.BottomEdge; x: 0; y: frame.height - frame.corner; width: frame.corner; height: frame.corner }
    Grip { edges: Qt.RightEdge | Qt.BottomEdge; x: frame.width - frame.corner; y: frame.height - frame.corner; width: frame.corner; height: frame.corner }
}
