#pragma once

#include "kit/LanguageManager.h"

#include <QQmlApplicationEngine>
#include <QRectF>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QTest>
#include <QUrl>

namespace zelvo::test {

// The first item of that name in the visual tree (items a Loader builds are not QObject children).
inline QQuickItem* findItemIn(QQuickItem* item, const QString& name)
{
    if (!item)
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = findItemIn(child, name))
            return found;
    return nullptr;
}

inline QQuickItem* findItem(QQuickWindow* window, const QString& name)
{
    return window ? findItemIn(window->contentItem(), name) : nullptr;
}

// Loads the application's main window from its module and shows it; null when it did not load or
// was not exposed.
inline QQuickWindow* showMainWindow(QQmlApplicationEngine& engine)
{
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.load(QUrl(QStringLiteral("qrc:/Zelvo/qml/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return nullptr;
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
    if (!window)
        return nullptr;
    window->show();
    return QTest::qWaitForWindowExposed(window) ? window : nullptr;
}

// An item's bounds in scene coordinates.
inline QRectF sceneRect(const QQuickItem* item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// Puts the interface back in its default language when a test that changes it ends, passed or not.
struct DefaultLanguageOnExit {
    ~DefaultLanguageOnExit() { app::LanguageManager::shared().set(AppLanguage::zhHans, true); }
};

// Narrows the window as far as it goes for a test and gives it its width back after, passed or not.
struct NarrowestWindow {
    explicit NarrowestWindow(QQuickWindow* window) : window(window), width(window->width())
    {
        window->setWidth(window->minimumWidth());
    }
    ~NarrowestWindow() { window->setWidth(width); }
    QQuickWindow* window;
    int width;
};

} // namespace zelvo::test
