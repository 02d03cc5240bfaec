#pragma once

#include "text/AppLanguage.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QQmlEngine;

namespace zelvo::app {

class AppModel;

// The one interface-language state. Publishing a language re-reads every `qsTr` text of the
// attached QML engines and makes the main window rebuild its whole view tree (`revision`).
class LanguageManager : public QObject {
    Q_OBJECT
    // The concrete language's stored value ("zh-Hans", "en", ...), never "system".
    Q_PROPERTY(QString language READ code NOTIFY languageChanged)
    Q_PROPERTY(QString code READ code NOTIFY languageChanged)
    // ICU/POSIX locale name of the language ("pt_BR").
    Q_PROPERTY(QString localeName READ localeName NOTIFY languageChanged)
    // Grows with every switch; the hosting roots rebuild their content when it changes.
    Q_PROPERTY(int revision READ revision NOTIFY languageChanged)

public:
    static LanguageManager& shared();

    // Chooses the start-up language: the stored choice, or in capture mode `ZELVO_LANG`
    // (unknown or missing: zh-Hans).
    void load();
    // Applies a language ("system" resolved first) and publishes it. With refresh, the
    // view-model's translated state, the main menu, the window title and the status item's
    // tooltip are rebuilt in it too. Stores nothing: callers store the choice first.
    void set(AppLanguage language, bool refresh);
    // The same for QML callers, by stored value; false for an unknown value.
    Q_INVOKABLE bool setLanguage(const QString& value, bool refresh = true);

    AppLanguage current() const { return m_current; }
    QString code() const;
    QString localeName() const;
    int revision() const { return m_revision; }

    // What a refreshing switch rebuilds besides the views: the view-model's translated state, the
    // main menu, the window title, the status item's tooltip. The shell installs it; without it
    // only the view-model is rebuilt.
    void setRefreshHook(std::function<void()> hook) { m_refresh = std::move(hook); }
    // The view-model rebuilt without a hook; none means `AppModel::shared()`.
    void setModel(AppModel* model);
    // Engines whose `qsTr` texts follow the language.
    void attachEngine(QQmlEngine* engine);

signals:
    void languageChanged();

private:
    LanguageManager() = default;

    AppLanguage m_current = AppLanguage::zhHans;
    int m_revision = 0;
    std::function<void()> m_refresh;
    QPointer<AppModel> m_model;
    bool m_modelSet = false;
    QList<QPointer<QQmlEngine>> m_engines;
};

} // namespace zelvo::app
