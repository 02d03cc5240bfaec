/*
 * Reads a list of launch items in the background, shows it through a list model, and switches
 * single items on or off. A load replaces the items and then resets the model, whose rows are
 * formatted on demand from those items. A switch marks its item's id as busy, runs the backend
 * call off the main thread, clears the mark and, on success, starts a new load so the shown state
 * comes from the backend. The item list, the busy ids and the load generation are changed by the
 * main-thread parts, while the background work uses its own copies.
 */
#include "presenters/LaunchItemsPresenter.h"

#include "model/AppModel.h"
#include "presenters/RichTemplate.h"
#include "support/Task.h"

#include "store/AppPaths.h"
#include "text/Format.h"
#include "text/I18n.h"

#include <QPointer>

namespace zelvo::app {

namespace {

std::string scopeText(LaunchItemScope scope)
{
    switch (scope) {
    case LaunchItemScope::autostart: return L("登录时启动");
    case LaunchItemScope::systemAutostart: return L("登录时启动（系统提供）");
    case LaunchItemScope::userService: return L("用户服务");
    case LaunchItemScope::systemUserService: return L("用户服务（系统提供）");
    case LaunchItemScope::systemService: return L("系统服务");
    }
    return {};
}

// Why an item has no switch here.
std::string lockText(LaunchItemLock lock)
{
    switch (lock) {
    case LaunchItemLock::otherDesktop: return L("仅在其他桌面启动");
    case LaunchItemLock::missingProgram: return L("程序未安装");
    case LaunchItemLock::adminRights:
    case LaunchItemLock::none: return L("需管理员权限");
    }
    return L("需管理员权限");
}

} // namespace

LaunchItemsPresenter::Backend LaunchItemsPresenter::systemBackend()
{
    return {[] { return LaunchItems::list(); },
        [](const std::string& id, bool enabled, const std::string& path) { return LaunchItems::setEnabled(id, enabled, path); }};
}

LaunchItemsPresenter::LaunchItemsPresenter(AppModel& model, Backend backend, QObject* parent)
    : LaunchItemsPresenter(parent)
{
    setModel(&model);
    m_backend = std::move(backend);
}

LaunchItemsPresenter::LaunchItemsPresenter(QObject* parent)
    : PresenterBase(parent),
      m_backend(systemBackend()),
      m_model({{IdRole, "itemId"}, {LabelRole, "label"}, {ProgramRole, "program"}, {ScopeRole, "scope"},
                  {LoadedRole, "loaded"}, {LoadedTextRole, "loadedText"}, {CanToggleRole, "canToggle"},
                  {ToggleTextRole, "toggleText"}, {BusyRole, "busy"}, {LockTextRole, "lockText"}},
          this)
{
    m_model.reset(0, [this](int row, int role) { return rowData(row, role); });
}

QVariant LaunchItemsPresenter::rowData(int row, int role) const
{
    // There is no bounds check here: the list model refuses rows at or past its count, and load()
    // sets that count from the same vector.
    const LaunchItem& item = m_items[static_cast<size_t>(row)];
    switch (role) {
    case IdRole: return qs(item.id);
    case LabelRole: return qs(item.label);
    case ProgramRole: return qs(Format::shortenPath(item.program, 60, AppPaths::home()));
    case ScopeRole: return qs(scopeText(item.scope));
    case LoadedRole: return item.loaded;
    case LoadedTextRole: return qs(item.loaded ? L("运行中") : L("未运行"));
    case CanToggleRole: return item.canToggle;
    case ToggleTextRole: return qs(item.disabled ? L("启用") : L("禁用"));
    case BusyRole: return m_busy.contains(item.id);
    // An item with no lock still gets the administrator text, so a non-empty text doesn't mean
    // that the item is locked; CanToggleRole tells that.
    case LockTextRole: return qs(lockText(item.lock));
    }
    return {};
}

void LaunchItemsPresenter::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    emit loadingChanged();
}

void LaunchItemsPresenter::load()
{
    const uint64_t generation = ++m_generation;
    setLoading(true);
    runInBackground(this, m_backend.list, [this, generation](std::vector<LaunchItem> items) {
        // With two loads started in a row, the first holds 1 and the second 2; the answer for 1 is
        // dropped whenever it comes, and loading stays true until the answer for 2 arrives.
        if (generation != m_generation)
            return; // a newer read is under way; its list is the one to show
        // The items must be in place before the reset, because the views read the new rows through
        // rowData() as soon as the model announces them.
        m_items = std::move(items);
        m_model.reset(count(), [this](int row, int role) { return rowData(row, role); });
        emit itemsChanged();
        setLoading(false);
    });
}

void LaunchItemsPresenter::refreshItem(const std::string& id)
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].id == id)
            m_model.refreshRows(static_cast<int>(i), static_cast<int>(i), {BusyRole});
}

void LaunchItemsPresenter::toggle(int row)
{
    if (row < 0 || row >= count())
        return;
    toggle(m_items[static_cast<size_t>(row)]);
}

void LaunchItemsPresenter::toggle(const LaunchItem& item)
{
    // The insert both tests and sets the mark: it reports false when the id is already there. The
    // switchable test comes first so that a locked item is never left marked as busy.
    if (!item.canToggle || !m_busy.insert(item.id).second)
        return;
    refreshItem(item.id);
    const bool enable = item.disabled;
    // The id and path are copied because the item may be a reference into m_items, which a load
    // can replace while the work runs.
    auto work = [setEnabled = m_backend.setEnabled, id = item.id, path = item.path, enable] {
        return setEnabled(id, enable, path);
    };
    // The toast belongs to the window, so it is posted even when the page has gone meanwhile.
    QPointer<LaunchItemsPresenter> self(this);
    AppModel* app = &model();
    runInBackground(app, std::move(work), [self, app, id = item.id, label = item.label, enable](LaunchItems::ToggleResult r) {
        if (self) {
            // The marks are kept by id outside m_items, so a load that finishes during the switch
            // still shows its item as busy until this point.
            self->m_busy.erase(id);
            self->refreshItem(id);
        }
        if (r.ok) {
            app->toast((enable ? L("已启用") : L("已禁用")) + " " + label, ToastKind::success);
            if (self)
                self->load();
        } else {
            app->toast(L("操作失败：{0}", r.error ? *r.error : L("未知原因")), ToastKind::error);
        }
    });
}

} // namespace zelvo::app
