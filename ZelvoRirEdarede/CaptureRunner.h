#pragma once

#include <QObject>
#include <QString>

class QQuickWindow;

namespace zelvo {

// Drives the application unattended when capture mode is on: saves screenshots and exits with a status.
class CaptureRunner : public QObject {
    Q_OBJECT

public:
    // True when ZELVO_CAPTURE is "1" and ZELVO_E2E is "1".
    static bool requested();
    // The screenshot folder: ZELVO_CAPTURE_DIR, else "/tmp/zelvo-native-capture".
    static QString captureDirectory();

    explicit CaptureRunner(QQuickWindow* window, QObject* parent = nullptr);
    void start();

private:
    void shoot();
    QQuickWindow* m_window;
    bool m_started = false;
};

} // namespace zelvo
