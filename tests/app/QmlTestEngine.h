#pragma once

#include <QQmlEngine>

namespace zelvo::test {

// One QML engine for the windows a test process loads, importing the application's module.
inline QQmlEngine& qmlTestEngine()
{
    static QQmlEngine* engine = [] {
        auto* e = new QQmlEngine;
        e->addImportPath(QStringLiteral("qrc:/"));
        return e;
    }();
    return *engine;
}

} // namespace zelvo::test
