import QtQuick
import Zelvo

// A placeholder with the page's heading until the page is built; the page container puts it in
// a PageScroll.
Column {
    objectName: "page-FileCleanView"

    PageHead {
        title: qsTr("文件清理")
    }
}
