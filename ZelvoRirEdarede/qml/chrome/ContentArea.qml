import QtQuick
import Zelvo

// The page of the current route, built anew on every change of route so its own state starts
// fresh. An animated change (from the sidebar or a dashboard card) moves the new page in from
// 8 px below while the old one fades out; any other change swaps at once. Once the window builds
// ahead, an animated change builds the new page between frames and starts moving it in when built.
// Only the dashboard is read with the window; the other pages' files are read ahead by the root view
// once the first frame is on screen, or at their first visit if that comes first.
Item {
    id: area

    objectName: "contentArea"
    clip: true

    property Item current: null

    // The file and uninstall pages scroll themselves: each is one list whose rows are built only as
    // they come into view, which a list nested in a scrolling page could not do.
    function fileFor(route) {
        switch (route) {
        case Ui.Route.clean: return Qt.resolvedUrl("../pages/SystemCleanPage.qml")
        case Ui.Route.files: return Qt.resolvedUrl("../pages/FileCleanView.qml")
        case Ui.Route.uninstall: return Qt.resolvedUrl("../pages/AppUninstallView.qml")
        case Ui.Route.about: return Qt.resolvedUrl("../pages/AboutView.qml")
        default: return ""
        }
    }

    // Route -> the page's component, read from its file.
    property var pages: ({})

    function pageFor(route) {
        const file = area.fileFor(route)
        if (file === "")
            return dashboardPage
        let component = area.pages[route]
        // One still being read ahead is finished here and now.
        if (!component || component.status !== Component.Ready) {
            component = Qt.createComponent(file)
            area.pages[route] = component
        }
        return component
    }

    // The files of the pages the window does not start on, for reading ahead.
    readonly property var laterFiles: [area.fileFor(Ui.Route.clean), area.fileFor(Ui.Route.files), area.fileFor(Ui.Route.uninstall),
                                       area.fileFor(Ui.Route.about)]

    // A page still being built for an animated change; the current page stays until it is done.
    property var pending: null

    // Drops a page still being built: its build is finished first, as Qt has no other way to stop it.
    function dropPending() {
        const incubator = area.pending
        if (!incubator)
            return
        area.pending = null
        if (incubator.status === Component.Loading)
            incubator.forceCompletion()
        if (incubator.object)
            incubator.object.destroy()
    }

    function show(animated) {
        area.dropPending()
        const component = area.pageFor(AppModel.route)
        if (animated && UIState.buildAhead) {
            // Built a few milliseconds at a time between frames, hidden; it fades in when done.
            const incubator = component.incubateObject(area, { width: area.width, height: area.height, visible: false })
            if (incubator.status !== Component.Loading) {
                area.place(incubator.object, true)
                return
            }
            area.pending = incubator
            incubator.onStatusChanged = function(status) {
                if (area.pending !== incubator)
                    return
                area.pending = null
                area.place(status === Component.Ready ? incubator.object : null, true)
            }
            return
        }
        area.place(component.createObject(area, { width: area.width, height: area.height }), animated)
    }

    function place(page, animated) {
        if (!page)
            page = area.pageFor(AppModel.route).createObject(area, { width: area.width, height: area.height })
        if (leave.running) {
            leave.stop()
            if (leave.target)
                leave.target.destroy()
            leave.target = null
        }
        if (enter.running) {
            enter.stop()
            enter.target.opacity = 1
            enter.target.y = 0
        }
        const old = area.current
        area.current = page
        area.current.width = Qt.binding(() => area.width)
        area.current.height = Qt.binding(() => area.height)
        if (animated) {
            area.current.opacity = 0
            area.current.y = 8
            enter.target = area.current
            enter.restart()
        }
        area.current.visible = true
        if (old) {
            if (animated) {
                leave.target = old
                leave.restart()
            } else {
                old.destroy()
            }
        }
    }

    Connections {
        target: AppModel
        function onRouteChanged() {
            const animated = UIState.routeAnimated
            UIState.clearRouteAnimated()
            area.show(animated)
        }
    }

    Component.onCompleted: area.show(false)

    ParallelAnimation {
        id: enter
        property Item target: null
        NumberAnimation { target: enter.target; property: "opacity"; to: 1; duration: 180; easing.type: Easing.OutQuad }
        NumberAnimation { target: enter.target; property: "y"; to: 0; duration: 180; easing.type: Easing.OutQuad }
    }

    SequentialAnimation {
        id: leave
        property Item target: null
        NumberAnimation { target: leave.target; property: "opacity"; to: 0; duration: 180; easing.type: Easing.OutQuad }
        ScriptAction { script: if (leave.target) leave.target.destroy() }
    }

    Component {
        id: dashboardPage
        DashboardView {}
    }
}
