#pragma once

#include "AppLanguage.h"

#include <QObject>
#include <QString>

#include <functional>

namespace zelvo::app {

// The one interface-language state. Views rebuild their texts when `languageChanged` fires.
class LanguageManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString code READ code NOTIFY languageChanged)

public:
    static LanguageManager& shared();

    // Chooses the start-up language: the stored choice, or in capture mode `ZELVO_LANG`.
    void load();
    // Applies a language ("system" resolved first). With refresh, the view-model, the main menu,
    // the window title and the status item's tooltip are rebuilt in it too. Stores nothing.
    void set(AppLanguage language, bool refresh);
    AppLanguage current() const { return m_current; }
    QString code() const;

    // What a refreshing switch rebuilds besides the views; the shell installs it.
    void setRefreshHook(std::function<void()> hook) { m_refresh = std::move(hook); }

signals:
    void languageChanged();

private:
    LanguageManager() = default;
    AppLanguage m_current = AppLanguage::zhHans;
    std::function<void()> m_refresh;
};

} // namespace zelvo::app
