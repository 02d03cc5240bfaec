#pragma once

// The process-wide objects as QML singletons. Registered through foreign wrappers so QML gets the
// very instance the C++ side uses: a type with a public constructor would be constructed anew.

#include "kit/LanguageManager.h"
#include "kit/ThemeManager.h"
#include "model/AppModel.h"

#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

namespace zelvo::app {

template <class T>
T* cppOwned(T* object)
{
    QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
    return object;
}

struct AppModelForeign {
    Q_GADGET
    QML_FOREIGN(zelvo::app::AppModel)
    QML_SINGLETON
    QML_NAMED_ELEMENT(AppModel)
public:
    static AppModel* create(QQmlEngine*, QJSEngine*) { return cppOwned(&AppModel::shared()); }
};

struct ThemeManagerForeign {
    Q_GADGET
    QML_FOREIGN(zelvo::app::ThemeManager)
    QML_SINGLETON
    QML_NAMED_ELEMENT(ThemeManager)
public:
    static ThemeManager* create(QQmlEngine*, QJSEngine*) { return cppOwned(&ThemeManager::shared()); }
};

struct LanguageManagerForeign {
    Q_GADGET
    QML_FOREIGN(zelvo::app::LanguageManager)
    QML_SINGLETON
    QML_NAMED_ELEMENT(LanguageManager)
public:
    static LanguageManager* create(QQmlEngine*, QJSEngine*) { return cppOwned(&LanguageManager::shared()); }
};

} // namespace zelvo::app
