import QtQuick
import Zelvo

// The system-clean page in the scrolling frame of a page.
PageScroll {
    SystemCleanView {}
}
