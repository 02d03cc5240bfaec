#include "capture/CaptureRunner.h"
#include "kit/LanguageManager.h"
#include "model/AppModel.h"

#include "AppPaths.h"

#include <QApplication>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

int main(int argc, char* argv[])
{
    const bool capture = zelvo::AppPaths::isCaptureMode();
    // Before anything reads the stores or the screens: the sandbox data folder, the fixture folder
    // and the screenshot scale.
    if (capture)
        if (const int refused = zelvo::app::CaptureRunner::prepareProcess())
            return refused;

    // Headless runs have no GPU; the software renderer keeps screenshots reliable there.
    if (qEnvironmentVariable("QT_QPA_PLATFORM") == QLatin1String("offscreen"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);

    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("ZelvoRirEdarede"));
    app.setOrganizationName(QStringLiteral("zelvo"));
    app.setQuitOnLastWindowClosed(false);

    zelvo::app::LanguageManager::shared().load();
    auto& model = zelvo::app::AppModel::shared();
    model.bootstrap();

    QQmlApplicationEngine engine;
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
                     Qt::QueuedConnection);
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.load(QUrl(QStringLiteral("qrc:/Zelvo/qml/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
    if (!window)
        return 1;

    if (capture)
        zelvo::app::CaptureRunner::shared().start(window);
    return app.exec();
}
