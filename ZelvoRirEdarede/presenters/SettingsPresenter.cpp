/*
 * Feeds the language menu and the settings modal from the model and carries the user's choices
 * back to it. Both presenters work in a loop: an action changes the model, a change signal or
 * languageChanged calls refresh, and refresh compares the new values with the kept ones before it
 * emits. Actions leave the kept values alone, apart from the rechecking flag, so a change made
 * elsewhere shows up by the same route. model() needs a connected model, which is why the language
 * handlers and the setters ask hasModel() first.
 */
#include "presenters/SettingsPresenter.h"

#include "model/LanguageManager.h"

#include "platform/SystemProbe.h"
#include "text/I18n.h"

#include <QPointer>
#include <QSignalBlocker>
#include <QVariantMap>

namespace zelvo::app {

namespace {

// A free coroutine that takes just the model, so a presenter closed during the wait is not
// touched. The status it awaits is dropped; the access row follows permissionsChanged instead.
Task<> permissionsOf(AppModel* model) { co_await model->health().refreshPermissions(); }

} // namespace

// ---- language menu ----

LanguageMenuPresenter::LanguageMenuPresenter(QObject* parent)
    : PresenterBase(parent), m_preferred([] { return I18n::systemPreferredLanguages(); })
{
    // The items and the label hold translated text, so a language switch makes them stale even
    // when no setting changed.
    connect(&LanguageManager::shared(), &LanguageManager::languageChanged, this, [this] {
        if (hasModel())
            refresh();
    });
}

void LanguageMenuPresenter::connectModel(AppModel& m)
{
    connect(&m, &AppModel::settingsChanged, this, &LanguageMenuPresenter::refresh);
    // The first state, taken while a view's binding may be reading it: no change signals.
    const QSignalBlocker quiet(this);
    refresh();
}

void LanguageMenuPresenter::setPreferredLanguages(std::function<std::vector<std::string>()> source)
{
    m_preferred = std::move(source);
    if (hasModel())
        refresh();
}

void LanguageMenuPresenter::refresh()
{
    QVariantList items;
    for (const LanguageMenuItem& item : languageMenu(model().settings().language, I18n::language(), m_preferred())) {
        // The value is built from a pointer and a length, so it does not rely on a terminating
        // zero.
        items.append(QVariantMap{{"value", QString::fromUtf8(toString(item.value).data(), toString(item.value).size())},
                                 {"label", QString::fromStdString(item.label)},
                                 {"secondary", QString::fromStdString(item.secondary)},
                                 {"checked", item.checked},
                                 {"separatorBefore", item.separatorBefore}});
    }
    // Whole lists are compared, so a settings change that has nothing to do with the language does
    // not make the views rebuild the menu.
    if (items != m_items) {
        m_items = std::move(items);
        emit itemsChanged();
    }
    const QString label = QString::fromStdString(languagePickerLabel(model().settings().language));
    if (label != m_label) {
        m_label = label;
        emit labelChanged();
    }
}

bool LanguageMenuPresenter::select(const QString& value)
{
    const auto language = appLanguageFromString(value.toStdString());
    // An unknown value leaves before anything is stored or applied.
    if (!language)
        return false;
    const AppLanguage picked = *language;
    // Stored before it is applied: languageChanged calls refresh, which reads the stored choice
    // for the check mark and the label. The other way round it would still find the old one.
    model().updateSettings([picked](AppSettings& s) { s.language = picked; });
    LanguageManager::shared().set(picked, true);
    return true;
}

// ---- settings ----

SettingsPresenter::SettingsPresenter(QObject* parent) : PresenterBase(parent)
{
    connect(&LanguageManager::shared(), &LanguageManager::languageChanged, this, [this] {
        if (hasModel())
            refresh(AllGroups);
    });
}

void SettingsPresenter::connectModel(AppModel& m)
{
    // Each source refreshes the groups that read it; the access row takes nothing from the
    // settings.
    connect(&m, &AppModel::settingsChanged, this, [this] { refresh(ThemeGroup | SwitchesGroup); });
    connect(&m.health(), &HealthModel::permissionsChanged, this, [this] { refresh(AccessGroup); });
    // The first state, taken while a view's binding may be reading it: no change signals.
    const QSignalBlocker quiet(this);
    refresh(AllGroups);
}

void SettingsPresenter::setAccessPlatform(bool systemProtects, std::optional<std::string> settingsLink)
{
    // Tells a given "no link" from nothing given at all, so std::nullopt replaces the system's
    // answer too.
    m_platformSet = true;
    m_systemProtects = systemProtects;
    m_settingsLink = std::move(settingsLink);
    if (hasModel())
        refresh(AccessGroup);
}

void SettingsPresenter::refresh(unsigned groups)
{
    const AppModel& m = model();
    // The groups are bits: a settings change passes 1 | 2 = 3, and 3 & AccessGroup (4) is 0, so
    // the system is not probed for it.
    if (groups & ThemeGroup) {
        std::vector<ThemeSegmentRow> segments;
        for (const ThemeSegment& s : zelvo::app::themeSegments(m.settings().theme))
            segments.push_back({static_cast<int>(toThemeChoice(s.mode)), q(s.label), q(s.symbol), s.selected});
        m_themeSegments.assign(std::move(segments));
    }
    if (groups & SwitchesGroup) {
        const SwitchValues switches{m.settings().trayKeepAlive, m.settings().autoLaunch, m.settings().autoCheckUpdates};
        if (switches != m_switches) {
            m_switches = switches;
            emit switchesChanged();
        }
    }
    if (groups & AccessGroup) {
        // The system is asked once per change, not once per property read.
        const bool protects = m_platformSet ? m_systemProtects : platform::SystemProbe::current()->hasPrivacyProtection();
        // Both platform facts come from one source, either set by setAccessPlatform or asked of
        // the system, and are not mixed.
        PermissionRow row = permissionRow(m.health().permissions(), protects,
            m_platformSet ? m_settingsLink : fullDiskAccessSettingsLink(protects));
        if (row != m_row) {
            m_row = std::move(row);
            emit accessChanged();
        }
    }
}

QVariantList SettingsPresenter::lockedPlaces() const
{
    QVariantList places;
    for (const LockedPlaceRow& place : m_row.lockedPlaces)
        places.push_back(QVariantMap{{QStringLiteral("name"), q(place.name)}, {QStringLiteral("path"), q(place.path)}});
    return places;
}

void SettingsPresenter::appeared() { keep(permissionsOf(&model())); }

void SettingsPresenter::close() { model().setSettingsOpen(false); }

void SettingsPresenter::selectTheme(int choice)
{
    // The number comes from QML and may be anything. The check relies on dark being the lowest
    // ThemeChoice and system the highest.
    if (choice < static_cast<int>(ThemeChoice::dark) || choice > static_cast<int>(ThemeChoice::system))
        return;
    model().setTheme(static_cast<ThemeChoice>(choice));
}

void SettingsPresenter::toggleTrayKeepAlive()
{
    // Flips the value found in the settings at the moment of the update, not the kept copy in
    // m_switches.
    model().updateSettings([](AppSettings& s) { s.trayKeepAlive = !s.trayKeepAlive; });
    model().toast(L("设置已更新"), ToastKind::success);
}

void SettingsPresenter::toggleAutoLaunch()
{
    AppModel& m = model();
    // Copied before the call, since setAutoLaunch may leave the setting as it was: false before
    // and false after gives no toast.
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
    // The flag is set by recheckFlow and cleared after its wait, so a second press during a check
    // is dropped.
    if (m_rechecking)
        return;
    keep(recheckFlow());
}

Task<> SettingsPresenter::recheckFlow()
{
    // The modal may close meanwhile: the check still ends, publishes and toasts.
    QPointer<SettingsPresenter> self(this);
    // Taken before the wait, because model() cannot be asked once this presenter is gone. After
    // the co_await the code uses m, self and locals alone.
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
    if (!m_row.grantEnabled)
        return;
    // The row keeps whether a link exists but not the link, so it is fetched again from the source
    // that refresh used.
    const auto link = m_platformSet ? m_settingsLink : fullDiskAccessSettingsLink(true);
    if (!link || !model().openExternal(q(*link)))
        return;
    model().toast(L("已打开隐私设置，请允许本应用访问文件"), ToastKind::info);
}

void SettingsPresenter::quit() { model().quitApplication(); }

} // namespace zelvo::app
