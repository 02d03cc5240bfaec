/*
 * Creates the application's QML engine on first use, builds windows from QML against whichever
 * engine the caller passes, and brings a shown window forward.
 */
#include "shell/UiEngine.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QUrl>

#include <cstdio>

namespace zelvo::app {

QQmlEngine& uiEngine()
{
    // Held by pointer and never deleted, so no engine destructor runs during static destruction at
    // exit.
    static QQmlEngine* engine = [] {
        auto* e = new QQmlEngine;
        e->addImportPath(QStringLiteral("qrc:/"));
        return e;
    }();
    return *engine;
}

QQuickWindow* createHiddenWindow(QQmlEngine& engine, const QString& url, const QVariantMap& initial)
{
    QQmlComponent component(&engine, QUrl(url));
    QVariantMap properties = initial;
    // Inserted last, so it overrides a "visible" entry the caller may have put in `initial`.
    properties.insert(QStringLiteral("visible"), false);
    QObject* object = component.isReady() ? component.createWithInitialProperties(properties) : nullptr;
    auto* window = qobject_cast<QQuickWindow*>(object);
    if (!window) {
        for (const QQmlError& error : component.errors())
            std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
        if (object)
            std::fprintf(stderr, "%s: the root object is not a window\n", qPrintable(url));
        delete object;
        return nullptr;
    }
    // Explicit C++ ownership keeps the QML garbage collector from deleting the window; whoever
    // receives the pointer must delete it.
    QQmlEngine::setObjectOwnership(window, QQmlEngine::CppOwnership);
    return window;
}

void bringToFront(QWindow* window)
{
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        window->raise();
    window->requestActivate();
}

} // namespace zelvo::app
