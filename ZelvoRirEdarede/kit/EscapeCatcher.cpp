/*
 * Keeps an event filter on whichever window the item is in, moving it when the item changes scene,
 * and turns that window's Escape presses into a signal.
 */
#include "kit/EscapeCatcher.h"

#include <QKeyEvent>
#include <QQuickWindow>

namespace zelvo::app {

EscapeCatcher::EscapeCatcher(QQuickItem* parent) : QQuickItem(parent) {}

EscapeCatcher::~EscapeCatcher()
{
    watch(nullptr);
}

void EscapeCatcher::itemChange(ItemChange change, const ItemChangeData& data)
{
    QQuickItem::itemChange(change, data);
    // The window here is null when the item leaves its scene, which only takes the filter off.
    if (change == ItemSceneChange)
        watch(data.window);
}

void EscapeCatcher::watch(QWindow* window)
{
    if (m_window == window)
        return;
    // A destroyed window has already cleared the QPointer, so the filter is never removed from a
    // dead object.
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window)
        m_window->installEventFilter(this);
}

bool EscapeCatcher::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && !key->isAutoRepeat())
            emit escape();
    }
    return false;
}

} // namespace zelvo::app
