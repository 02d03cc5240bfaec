#pragma once

#include <QString>
#include <QVariantMap>

class QQmlEngine;
class QQuickWindow;
class QWindow;

namespace zelvo::app {

// The application's one QML engine; the main window and the popup panel live in it.
QQmlEngine& uiEngine();

// Creates the window a QML file declares, hidden whatever the file says, with `initial` properties
// set before its bindings first run. nullptr, with the errors printed, when the file fails to load.
QQuickWindow* createHiddenWindow(QQmlEngine& engine, const QString& url, const QVariantMap& initial = {});

// Raises and activates a shown window (headless platforms cannot raise and only say so).
void bringToFront(QWindow* window);

} // namespace zelvo::app
