#include "presenters/SettingsPresenter.h"

#include "model/LanguageManager.h"

#include "I18n.h"
#include "platform/SystemProbe.h"

#include <QPointer>
#include <QVariantMap>

namespace zelvo::app {

namespace {

Task<> permissionsOf(AppModel* model) { co_await model->health().refreshPermissions(); }

} // namespace

// ---- language menu ----

LanguageMenuPresenter::LanguageMenuPresenter(QObject* parent)
    : PresenterBase(parent), m_preferred([] { return I18n::systemPreferredLanguages(); })
{
    connect(&LanguageManager::shared(), &LanguageManager::languageChanged, this, &LanguageMenuPresenter::changed);
}

void LanguageMenuPresenter::connectModel(AppModel& m)
{
    connect(&m, &AppModel::settingsChanged, this, &LanguageMenuPresenter::changed);
}

QVariantList LanguageMenuPresenter::items() const
{
    QVariantList out;
    for (const LanguageMenuItem& item : languageMenu(model().settings().language, I18n::language(), m_preferred())) {
        out.append(QVariantMap{{"value", QString::fromUtf8(toString(item.value).data(), toString(item.value).size())},
                               {"label", QString::fromStdString(item.label)},
                               {"secondary", QString::fromStdString(item.secondary)},
                               {"checked", item.checked},
                               {"separatorBefore", item.separatorBefore}});
    }
    return out;
}

QString LanguageMenuPresenter::label() const
{
    return QString::fromStdString(languagePickerLabel(model().settings().language));
}

bool LanguageMenuPresenter::select(const QString& value)
{
    const auto language = appLanguageFromString(value.toStdString());
    if (!language)
        return false;
    const AppLanguage picked = *language;
    model().updateSettings([picked](AppSettings& s) { s.language = picked; });
    LanguageManager::shared().set(picked, true);
    return true;
}

// ---- settings ----

SettingsPresenter::SettingsPresenter(QObject* parent) : PresenterBase(parent)
{
    connect(&LanguageManager::shared(), &LanguageManager::languageChanged, this, &SettingsPresenter::changed);
}

void SettingsPresenter::connectModel(AppModel& m)
{
    connect(&m, &AppModel::settingsChanged, this, &SettingsPresenter::changed);
    connect(&m.health(), &HealthModel::permissionsChanged, this, &SettingsPresenter::changed);
}

QVariantList SettingsPresenter::themeSegmentList() const
{
    QVariantList out;
    for (const ThemeSegment& s : themeSegments(model().settings().theme)) {
        out.append(QVariantMap{{"mode", static_cast<int>(toThemeChoice(s.mode))},
                               {"label", q(s.label)},
                               {"symbol", q(s.symbol)},
                               {"selected", s.selected}});
    }
    return out;
}

PermissionRow SettingsPresenter::row() const
{
    if (!m_platformSet) {
        const bool protects = platform::SystemProbe::current()->hasPrivacyProtection();
        return permissionRow(model().health().permissions(), protects, fullDiskAccessSettingsLink(protects));
    }
    return permissionRow(model().health().permissions(), m_systemProtects, m_settingsLink);
}

void SettingsPresenter::appeared() { keep(permissionsOf(&model())); }

void SettingsPresenter::close() { model().setSettingsOpen(false); }

void SettingsPresenter::selectTheme(int choice)
{
    if (choice < static_cast<int>(ThemeChoice::dark) || choice > static_cast<int>(ThemeChoice::system))
        return;
    model().setTheme(static_cast<ThemeChoice>(choice));
}

void SettingsPresenter::toggleTrayKeepAlive()
{
    model().updateSettings([](AppSettings& s) { s.trayKeepAlive = !s.trayKeepAlive; });
    model().toast(L("设置已更新"), ToastKind::success);
}

void SettingsPresenter::toggleAutoLaunch()
{
    AppModel& m = model();
    const bool before = m.settings().autoLaunch;
    m.setAutoLaunch(!before);
    if (const auto text = autoLaunchToast(before, m.settings().autoLaunch))
        m.toast(*text, ToastKind::success);
}

void SettingsPresenter::toggleAutoCheckUpdates()
{
    model().updates().setAutoCheckUpdates(!model().settings().autoCheckUpdates);
    model().toast(L("设置已更新"), ToastKind::success);
}

void SettingsPresenter::recheckPermissions()
{
    if (m_rechecking)
        return;
    keep(recheckFlow());
}

Task<> SettingsPresenter::recheckFlow()
{
    // The modal may close meanwhile: the check still ends, publishes and toasts.
    QPointer<SettingsPresenter> self(this);
    AppModel* m = &model();
    m_rechecking = true;
    emit recheckingChanged();
    const PermissionsStatus status = co_await m->health().refreshPermissions();
    if (self) {
        self->m_rechecking = false;
        emit self->recheckingChanged();
    }
    const ToastText toast = recheckToast(status);
    m->toast(toast.text, toast.kind);
}

void SettingsPresenter::openFullDiskAccessSettings()
{
    const PermissionRow r = row();
    if (!r.grantEnabled)
        return;
    const auto link = m_platformSet ? m_settingsLink : fullDiskAccessSettingsLink(true);
    if (!link || !model().openExternal(q(*link)))
        return;
    model().toast(L("已打开隐私设置，请允许本应用访问文件"), ToastKind::info);
}

void SettingsPresenter::quit() { model().quitApplication(); }

} // namespace zelvo::app
