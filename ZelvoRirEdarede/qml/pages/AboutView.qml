import QtQuick
import Zelvo

// The About page: a placeholder with the page's heading until the page is built. Not wrapped in
// a scroll frame by the page container.
Item {
    objectName: "page-about"

    PageHead {
        anchors.top: parent.top
        anchors.topMargin: 26
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 32
        anchors.rightMargin: 32
        title: qsTr("关于")
    }
}
