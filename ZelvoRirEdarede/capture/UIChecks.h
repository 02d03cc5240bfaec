#pragma once

#include "support/Task.h"

#include <QPointF>
#include <QString>

class QQuickItem;
class QQuickWindow;

namespace zelvo::app {

class CaptureRunner;

// Group "ui": the window chrome answers where its buttons are, the main window is a normal
// application window, and the version, OS name, health rules, startup disk, units, privacy probe,
// network counters and two user-visible texts are what the interface relies on.
Task<> runUIChecks(CaptureRunner& runner);

// The two chrome checks over `window`; nothing is printed without a window and its content.
void runWindowChromeChecks(CaptureRunner& runner, QQuickWindow* window);

// The item a left click at `point` (window coordinates) reaches: the topmost visible, enabled item
// there that takes left clicks, or null.
QQuickItem* clickTarget(QQuickWindow* window, QPointF point);
// The first item of that object name in the visual tree below `item`, or null.
QQuickItem* findNamedItem(QQuickItem* item, const QString& name);
// "QQuickMouseArea in settingsButton": the item's type and its nearest named item.
QString describeItem(QQuickItem* item);

} // namespace zelvo::app
