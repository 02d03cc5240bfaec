import QtQuick
import Zelvo

// The dashboard: a placeholder with the page's heading until the page is built. The dashboard
// scrolls by itself (the page container does not wrap it).
PageScroll {
    objectName: "page-dashboard"

    PageHead {
        title: qsTr("仪表盘")
    }
}
