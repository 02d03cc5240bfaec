/*
 * Switches the whole process to one language: text lookup, Qt translator, default locale,
 * application font, attached QML engines and, on request, the view-model. load() and setLanguage()
 * only work out which language is meant and then go through set(). There languageChanged is
 * emitted after these steps, so its listeners find the new language and revision in place.
 */
#include "model/LanguageManager.h"

#include "kit/Fonts.h"
#include "kit/Translator.h"
#include "model/AppModel.h"

#include "store/AppPaths.h"
#include "store/Settings.h"
#include "text/I18n.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QLocale>
#include <QQmlEngine>

namespace zelvo::app {

// m_modelSet records that a model was named, so set() does not fall back to AppModel::shared()
// when that model was null or has since been destroyed.
void LanguageManager::setModel(AppModel* model)
{
    m_model = model;
    m_modelSet = true;
}

namespace {

QString fromView(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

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
        language = appLanguageFromString(std::string_view(env.constData(), static_cast<size_t>(env.size())))
                       .value_or(AppLanguage::zhHans);
    }
    set(language, false);
}

void LanguageManager::set(AppLanguage language, bool refresh)
{
    I18n::apply(language);
    // Read back instead of copying the argument, because the applied language can differ from the
    // requested one when that is "system".
    m_current = I18n::language();
    ++m_revision;
    if (QCoreApplication::instance())
        I18nTranslator::install();
    QLocale::setDefault(QLocale(localeName()));
    Fonts::applyApplicationFont();
    // Walks backwards so that removing a destroyed engine does not shift the entries still to be
    // visited.
    for (qsizetype i = m_engines.size() - 1; i >= 0; --i) {
        if (m_engines[i])
            m_engines[i]->retranslate();
        else
            m_engines.removeAt(i);
    }
    emit languageChanged();
    if (!refresh)
        return;
    // The shell's hook rebuilds the view-model's texts with the menu, title and tooltip.
    if (m_refresh) {
        m_refresh();
        return;
    }
    if (AppModel* model = m_model ? m_model.data() : (m_modelSet ? nullptr : &AppModel::shared()))
        model->refreshAfterLanguageChange();
}

bool LanguageManager::setLanguage(const QString& value, bool refresh)
{
    const QByteArray utf8 = value.toUtf8();
    const auto language = appLanguageFromString(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
    if (!language)
        return false;
    set(*language, refresh);
    return true;
}

QString LanguageManager::code() const
{
    return fromView(toString(m_current));
}

QString LanguageManager::localeName() const
{
    return fromView(localeIdentifier(m_current));
}

void LanguageManager::attachEngine(QQmlEngine* engine)
{
    if (!engine)
        return;
    // Attaching the same engine twice keeps one entry, so it is retranslated once per switch.
    for (const auto& e : m_engines)
        if (e == engine)
            return;
    m_engines.append(engine);
}

} // namespace zelvo::app
