/*
 * Holds the interface language of the running program. load() picks the start-up language and
 * passes it to set(), which applies it, records it and then announces it.
 */
#include "kit/LanguageManager.h"

#include "AppPaths.h"
#include "I18n.h"
#include "Settings.h"

#include <QByteArray>

namespace zelvo::app {

LanguageManager& LanguageManager::shared()
{
    static LanguageManager* instance = new LanguageManager;
    return *instance;
}

void LanguageManager::load()
{
    AppLanguage language = SettingsStore::shared().current().language;
    if (AppPaths::isCaptureMode()) {
        const QByteArray env = qgetenv("ZELVO_LANG");
        // Text that names no language falls back to zhHans.
        language = appLanguageFromString(env.isEmpty() ? std::string_view("zh-Hans") : std::string_view(env.constData(), static_cast<size_t>(env.size())))
                       .value_or(AppLanguage::zhHans);
    }
    set(language, false);
}

void LanguageManager::set(AppLanguage language, bool refresh)
{
    I18n::apply(language);
    // Read back after applying, because the argument may be "system" and m_current must hold what
    // it resolved to.
    m_current = I18n::language();
    emit languageChanged();
    if (refresh && m_refresh)
        m_refresh();
}

QString LanguageManager::code() const
{
    const auto text = toString(m_current);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace zelvo::app
