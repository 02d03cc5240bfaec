#pragma once

#include "model/LanguageManager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QQmlApplicationEngine>
#include <QRectF>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QTest>
#include <QUrl>

#include "support/Task.h"

#include <functional>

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

// Waits until `regions` of the window (all of it when none) look the same in three pictures taken
// at least 60 ms apart: the toasts have faded, the page has come in, its rows are built and its
// buttons have faded to their state. True when it did within `limitMs`; `picture` gets the last
// whole picture. On a loaded machine this only takes longer, where a fixed wait would measure a
// half-drawn frame. Regions leave out what never rests, a spinner, say.
inline bool waitForSettledPicture(QQuickWindow* window, int limitMs, QImage* picture = nullptr, QList<QRect> regions = {})
{
    QList<QImage> last;
    QImage whole;
    int same = 0;
    QElapsedTimer since;
    const bool settled = app::waitUntil([&] {
        if (since.isValid() && since.elapsed() < 60)
            return false;
        since.start();
        // A page that was left is destroyed later; until then it lies under the new one. A plain
        // event-loop spin from a test leaves such deletions pending, so they are made here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        whole = window->grabWindow();
        const qreal dpr = whole.width() / qreal(window->width());
        QList<QImage> now;
        if (regions.isEmpty())
            now << whole;
        for (const QRect& region : regions)
            now << whole.copy(QRect(region.topLeft() * dpr, region.size() * dpr));
        same = !last.isEmpty() && now == last ? same + 1 : 0;
        last = std::move(now);
        return same >= 2;
    }, limitMs);
    if (picture)
        *picture = whole;
    return settled;
}

// The item's bounds in its window, as far as they lie inside it.
inline QRect regionOf(const QQuickItem* item)
{
    const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    const QQuickWindow* window = item->window();
    return window ? box.toAlignedRect().intersected(QRect(0, 0, window->width(), window->height())) : QRect();
}

// Whether nothing the item lies in is faded or scaled: a card springing in has come to rest.
inline bool atRest(const QQuickItem* item)
{
    for (; item; item = item->parentItem())
        if (item->opacity() != 1.0 || item->scale() != 1.0)
            return false;
    return true;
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
