#include "capture/CaptureRunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QQuickWindow>
#include <QTimer>
#include <cstdio>

namespace zelvo::app {

CaptureRunner& CaptureRunner::shared()
{
    static CaptureRunner* instance = new CaptureRunner;
    return *instance;
}

bool CaptureRunner::requested()
{
    return qEnvironmentVariable("ZELVO_CAPTURE") == QLatin1String("1")
        && qEnvironmentVariable("ZELVO_E2E") == QLatin1String("1");
}

void CaptureRunner::start(QQuickWindow* window)
{
    m_window = window;
    // Wait for the first rendered frame, then give bindings a moment to settle.
    connect(m_window, &QQuickWindow::frameSwapped, this, [this] {
        if (m_started)
            return;
        m_started = true;
        QTimer::singleShot(300, this, &CaptureRunner::shoot);
    });
    m_window->update();
}

void CaptureRunner::shoot()
{
    const QString env = qEnvironmentVariable("ZELVO_CAPTURE_DIR");
    const QString dir = env.isEmpty() ? QStringLiteral("/tmp/zelvo-native-capture") : env;
    QDir().mkpath(dir);
    const QString file = QDir(dir).filePath(QStringLiteral("main-dark.png"));
    const QImage image = m_window->grabWindow();
    const bool saved = !image.isNull() && image.save(file, "PNG");
    std::printf("%s screenshot main-dark %s\n", saved ? "PASS" : "FAIL", qPrintable(file));
    std::printf("%d passed, %d failed\n", saved ? 1 : 0, saved ? 0 : 1);
    std::fflush(stdout);
    QCoreApplication::exit(saved ? 0 : 1);
}

} // namespace zelvo::app
