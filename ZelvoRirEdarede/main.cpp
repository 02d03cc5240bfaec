#include "AppModel.h"
#include "CaptureRunner.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>

int main(int argc, char* argv[])
{
    // Headless runs have no GPU; the software renderer keeps screenshots reliable there.
    if (qEnvironmentVariable("QT_QPA_PLATFORM") == QLatin1String("offscreen"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);

    QGuiApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("ZelvoRirEdarede"));
    app.setOrganizationName(QStringLiteral("zelvo"));

    auto& model = zelvo::AppModel::shared();
    QQmlApplicationEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("appModel"), &model);
    engine.load(QUrl(QStringLiteral("qrc:/qml/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;

    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
    if (!window)
        return 1;

    if (zelvo::CaptureRunner::requested()) {
        auto* runner = new zelvo::CaptureRunner(window, &app);
        runner->start();
    }
    return app.exec();
}
