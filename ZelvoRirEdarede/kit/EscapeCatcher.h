#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QWindow;

namespace zelvo::app {

// Watches its window's key presses and announces every Escape press (not its auto-repeats)
// without consuming it, so a focused text field still gets its Escape key. Presses in other
// windows (the popup panel) are not seen.
class EscapeCatcher : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit EscapeCatcher(QQuickItem* parent = nullptr);
    ~EscapeCatcher() override;

signals:
    void escape();

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch(QWindow* window);

    QPointer<QWindow> m_window;
};

} // namespace zelvo::app
