import QtQuick
import QtQuick.Controls
import Zelvo

// The scrolling frame of a page: padded 32 at the sides, 26 at the top and 22 at the bottom. Each
// child takes the full content width.
Flickable {
    id: scroll

    default property alias content: holder.data

    clip: true
    contentWidth: scroll.width
    contentHeight: holder.height + 48
    boundsBehavior: Flickable.StopAtBounds

    ScrollBar.vertical: ScrollBar {
        id: bar
        policy: ScrollBar.AsNeeded
        contentItem: Rectangle {
            implicitWidth: 6
            radius: 3
            color: P.alpha(P.text, 0.24)
            opacity: bar.size < 1.0 && (bar.active || scroll.moving) ? 1 : 0
            Behavior on opacity {
                NumberAnimation { duration: 250 }
            }
        }
    }

    Column {
        id: holder
        x: 32
        y: 26
        width: scroll.width - 64
        onChildrenChanged: {
            for (let i = 0; i < holder.children.length; ++i)
                holder.children[i].width = Qt.binding(() => holder.width)
        }
    }
}
