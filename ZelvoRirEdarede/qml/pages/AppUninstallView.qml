import QtQuick
import Zelvo

// A placeholder with the page's heading until the page is built; the page container puts it in
// a PageScroll.
Column {
    objectName: "page-AppUninstallView"

    PageHead {
        title: qsTr("应用卸载")
    }
}
