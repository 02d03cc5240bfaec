#pragma once

// The shell's process-wide objects as QML singletons, registered through foreign wrappers so QML
// gets the very instance the C++ side uses.

#include "shell/QmlSingletons.h"
#include "shell/StatusBarController.h"
#include "shell/WindowCoordinator.h"

#include <QtQml/qqmlregistration.h>

namespace zelvo::app {

struct WindowCoordinatorForeign {
    Q_GADGET
    QML_FOREIGN(zelvo::app::WindowCoordinator)
    QML_SINGLETON
    QML_NAMED_ELEMENT(WindowCoordinator)
public:
    static WindowCoordinator* create(QQmlEngine*, QJSEngine*) { return cppOwned(&WindowCoordinator::shared()); }
};

struct StatusBarControllerForeign {
    Q_GADGET
    QML_FOREIGN(zelvo::app::StatusBarController)
    QML_SINGLETON
    QML_NAMED_ELEMENT(StatusBarController)
public:
    static StatusBarController* create(QQmlEngine*, QJSEngine*) { return cppOwned(&StatusBarController::shared()); }
};

} // namespace zelvo::app
