#pragma once

#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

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

} // namespace zelvo::test
