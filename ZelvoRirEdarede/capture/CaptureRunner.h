#pragma once

#include <QObject>
#include <QPointer>

class QQuickWindow;

namespace zelvo::app {

// Capture mode's self-check: drives the live application, prints one line per check and exits.
class CaptureRunner : public QObject {
    Q_OBJECT

public:
    static CaptureRunner& shared();
    static bool requested();

    void start(QQuickWindow* window);

private:
    CaptureRunner() = default;
    void shoot();

    QPointer<QQuickWindow> m_window;
    bool m_started = false;
};

} // namespace zelvo::app
