#pragma once

// The process-wide objects as QML singletons. Registered through foreign wrappers so QML gets the
// very instance the C++ side uses: a type with a public constructor would be constructed anew.

#include "kit/Fonts.h"
#include "kit/Icons.h"
#include "kit/PaletteObject.h"
#include "kit/ThemeManager.h"
#include "kit/TrObject.h"
#include "model/AppModel.h"
#include "model/LanguageManager.h"
#include "presenters/TitleBarLayout.h"
#include "presenters/UIState.h"

#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

namespace zelvo::app {

template <class T>
T* cppOwned(T* object)
{
    QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
    return object;
}

// The model an engine's views and presenters show: the application's own, unless whoever made
// the engine named another before loading anything (a test's view over a demo home).
inline void showModelIn(QQmlEngine& engine, AppModel& model)
{
    engine.setProperty("zelvoAppModel", QVariant::fromValue(&model));
}

struct AppModelForeign {
    Q_GADGET
    QML_FOREIGN(zelvo::app::AppModel)
    QML_SINGLETON
    QML_NAMED_ELEMENT(AppModel)
public:
    static AppModel* create(QQmlEngine* engine, QJSEngine*)
    {
        auto* named = engine->property("zelvoAppModel").value<AppModel*>();
        return cppOwned(named ? named : &AppModel::shared());
    }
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
    static LanguageManager* create(QQmlEngine* engine, QJSEngine*)
    {
        LanguageManager::shared().attachEngine(engine);
        return cppOwned(&LanguageManager::shared());
    }
};

// The palette in force, the views' `p`: `P.text`, `P.cardTop`, ... (QtQuick already has a type
// named Palette).
struct PaletteForeign {
    Q_GADGET
    QML_FOREIGN(zelvo::app::PaletteObject)
    QML_SINGLETON
    QML_NAMED_ELEMENT(P)
public:
    static PaletteObject* create(QQmlEngine*, QJSEngine*) { return cppOwned(&PaletteObject::shared()); }
};

struct UIStateForeign {
    Q_GADGET
    QML_FOREIGN(zelvo::app::UIState)
    QML_SINGLETON
    QML_NAMED_ELEMENT(UIState)
public:
    static UIState* create(QQmlEngine*, QJSEngine*) { return cppOwned(&UIState::shared()); }
};

struct TitleBarLayoutForeign {
    Q_GADGET
    QML_FOREIGN(zelvo::app::TitleBarLayout)
    QML_SINGLETON
    QML_NAMED_ELEMENT(TitleBarLayout)
public:
    static TitleBarLayout* create(QQmlEngine*, QJSEngine*) { return cppOwned(&TitleBarLayout::shared()); }
};

// Stateless helpers: one per engine is fine.
struct FontsForeign {
    Q_GADGET
    QML_FOREIGN(zelvo::app::FontsObject)
    QML_SINGLETON
    QML_NAMED_ELEMENT(Fonts)
public:
    static FontsObject* create(QQmlEngine*, QJSEngine*) { return new FontsObject; }
};

struct IconsForeign {
    Q_GADGET
    QML_FOREIGN(zelvo::app::IconsObject)
    QML_SINGLETON
    QML_NAMED_ELEMENT(Icons)
public:
    static IconsObject* create(QQmlEngine*, QJSEngine*) { return new IconsObject; }
};

struct TrForeign {
    Q_GADGET
    QML_FOREIGN(zelvo::app::TrObject)
    QML_SINGLETON
    QML_NAMED_ELEMENT(Tr)
public:
    static TrObject* create(QQmlEngine* engine, QJSEngine*)
    {
        LanguageManager::shared().attachEngine(engine);
        return new TrObject;
    }
};

} // namespace zelvo::app
