#include "presenters/SystemCleanPresenter.h"

#include "Format.h"
#include "I18n.h"

namespace zelvo::app {

namespace {
QString q(const std::string& s) { return QString::fromStdString(s); }
} // namespace

SystemCleanPresenter::SystemCleanPresenter(QObject* parent)
    : PresenterBase(parent),
      m_categories(m_selection, m_expanded, this),
      m_failures(this),
      m_hint([](const AppModel& m) -> const std::optional<CleanScanResult>& { return m.cleanScan(); },
             [this] {
                 // Repeats the kind of the last scan.
                 const auto& scan = model().cleanScan();
                 return scanFlow(scan && scan->source == CleanScanSource::deep);
             },
             this)
{
}

void SystemCleanPresenter::connectModel(AppModel& m)
{
    connect(&m, &AppModel::cleanScanChanged, this, &SystemCleanPresenter::scanUpdated);
    connect(&m, &AppModel::cleanResultChanged, this, &SystemCleanPresenter::resultUpdated);
    connect(&m, &AppModel::permissionsChanged, this, &SystemCleanPresenter::permissionsChanged);
    auto busyUpdated = [this] {
        emit busyChanged();
        emit selectionChanged(); // the clean button's state follows the busy flag too
    };
    connect(&m, &AppModel::wizardOpenChanged, this, busyUpdated);
    connect(&m, &AppModel::wizardStageChanged, this, busyUpdated);
    const auto& scan = m.cleanScan();
    m_categories.setCategories(scan ? scan->categories : std::vector<CleanCategory>{});
    if (const auto& result = m.cleanResult())
        m_failures.setFailures(listedFailures(*result));
}

bool SystemCleanPresenter::busy() const
{
    const AppModel& m = model();
    return m.wizardOpen() && (m.wizardStage() == WizardStage::scanning || m.wizardStage() == WizardStage::cleaning);
}

QString SystemCleanPresenter::scanSummary() const
{
    const auto& scan = model().cleanScan();
    int64_t count = 0;
    if (scan)
        for (const CleanCategory& category : scan->categories)
            count += category.itemCount;
    return q(Lp("{0} 项 · 可释放 {1}", count, count, Format::bytes(scan ? scan->totalBytes : 0, 2)));
}

QString SystemCleanPresenter::engineTag() const
{
    const auto& scan = model().cleanScan();
    if (!scan)
        return {};
    return q(L("引擎：{0}", scan->source == CleanScanSource::deep ? L("深度扫描") : L("内置快速扫描")));
}

QString SystemCleanPresenter::engineTagTone() const
{
    const auto& scan = model().cleanScan();
    return scan && scan->source == CleanScanSource::deep ? "green" : "neutral";
}

QString SystemCleanPresenter::cleanButtonText() const
{
    return q(L("清理选中（{0}）", Format::bytes(m_selection.chosenBytes(model().cleanScan()), 2)));
}

bool SystemCleanPresenter::cleanEnabled() const { return !busy() && m_selection.chosenCount(model().cleanScan()) > 0; }

QString SystemCleanPresenter::selectAllState() const { return q(toString(m_selection.allState(model().cleanScan()))); }

QVariantList SystemCleanPresenter::selectionSummary() const
{
    const auto& scan = model().cleanScan();
    const int64_t count = m_selection.chosenCount(scan);
    return toVariantList(templateText(I18n::templateOf("已选 {0} 项 · {1}", count),
                                      {boldText(std::to_string(count), "textStrong"),
                                       styled(Format::bytes(m_selection.chosenBytes(scan), 2))}));
}

bool SystemCleanPresenter::fullDiskAccess() const
{
    const auto& permissions = model().permissions();
    return permissions && permissions->fullDiskAccess;
}

QString SystemCleanPresenter::permissionsDetail() const
{
    const auto& permissions = model().permissions();
    return permissions ? q(permissions->detail) : QString();
}

QVariantList SystemCleanPresenter::resultSummaryText() const
{
    const auto& result = model().cleanResult();
    return result ? toVariantList(resultSummary(*result)) : QVariantList{};
}

QString SystemCleanPresenter::resultShieldColorName() const
{
    const auto& result = model().cleanResult();
    return result ? q(resultShieldColor(*result)) : QString();
}

QString SystemCleanPresenter::resultDurationText() const
{
    const auto& result = model().cleanResult();
    return result ? q(resultDuration(*result)) : QString();
}

QString SystemCleanPresenter::failureHeadingText() const
{
    const auto& result = model().cleanResult();
    return result ? q(failureHeading(*result)) : QString();
}

void SystemCleanPresenter::start() { keep(startFlow()); }

Task<> SystemCleanPresenter::startFlow()
{
    QPointer<SystemCleanPresenter> self(this);
    AppModel* m = &model();
    co_await m->refreshPermissions();
    if (!self || m_didInit)
        co_return;
    m_didInit = true;
    if (const auto& scan = m->cleanScan()) {
        // A scan made elsewhere: everything it found starts chosen.
        m_selection.selectAll(*scan);
        selectionUpdated();
    } else if (!m->wizardOpen()) {
        co_await scanFlow(false);
    }
}

void SystemCleanPresenter::runScan(bool deep)
{
    if (busy())
        return;
    keep(scanFlow(deep));
}

Task<> SystemCleanPresenter::scanFlow(bool deep)
{
    QPointer<SystemCleanPresenter> self(this);
    AppModel* m = &model();
    const std::optional<CleanScanResult> result = co_await m->scanClean(deep);
    if (!self || !result)
        co_return;
    m_selection.selectSafe(*result);
    selectionUpdated();
    if (!result->warnings.empty())
        m->toast(result->warnings.front(), ToastKind::error);
    m->closeWizard();
}

void SystemCleanPresenter::toggleSelectAll()
{
    m_selection.toggleAll(model().cleanScan());
    selectionUpdated();
}

void SystemCleanPresenter::toggleCategory(const QString& id)
{
    if (const CleanCategory* category = m_categories.category(id.toStdString())) {
        m_selection.toggleCategory(*category);
        selectionUpdated();
    }
}

void SystemCleanPresenter::toggleExpanded(const QString& id)
{
    const std::string key = id.toStdString();
    if (!m_expanded.erase(key))
        m_expanded.insert(key);
    m_categories.expandedChanged();
}

void SystemCleanPresenter::expandCategory(const QString& id)
{
    if (m_expanded.insert(id.toStdString()).second)
        m_categories.expandedChanged();
}

void SystemCleanPresenter::toggleItem(const QString& path)
{
    m_selection.toggle(path.toStdString());
    selectionUpdated();
}

void SystemCleanPresenter::confirmClean()
{
    // Exactly what the dialog counts is what the clean receives: the chosen items of the scan
    // shown now, never a path that a newer scan dropped.
    const std::vector<CleanItem> chosen = m_selection.chosenItems(model().cleanScan());
    std::vector<std::string> paths;
    paths.reserve(chosen.size());
    for (const CleanItem& item : chosen)
        paths.push_back(item.path);
    QPointer<SystemCleanPresenter> self(this);
    ConfirmPort* port = &confirmPort();
    port->ask(ConfirmSpec{L("确认清理"), cleanConfirmMessage(chosen), L("永久删除"), true, [self, port, paths] {
                              port->dismiss();
                              if (self)
                                  self->keep(self->cleanFlow(paths));
                          }});
}

Task<> SystemCleanPresenter::cleanFlow(std::vector<std::string> paths)
{
    if (paths.empty())
        co_return;
    QPointer<SystemCleanPresenter> self(this);
    AppModel* m = &model();
    const std::optional<CleanExecuteResult> result = co_await m->clean(std::move(paths));
    if (!self)
        co_return;
    const PageCleanReport report = reportCleanResult(result, m->wizardError());
    if (!report.keepSelection) {
        m_selection.clear();
        selectionUpdated();
    }
    if (report.toast)
        m->toast(report.toast->text, report.toast->kind);
}

void SystemCleanPresenter::scanUpdated()
{
    const auto& scan = model().cleanScan();
    m_categories.setCategories(scan ? scan->categories : std::vector<CleanCategory>{});
    m_hint.refresh();
    emit scanChanged();
    emit selectionChanged();
}

void SystemCleanPresenter::resultUpdated()
{
    const auto& result = model().cleanResult();
    m_failures.setFailures(result ? listedFailures(*result) : std::vector<CleanFailure>{});
    emit resultChanged();
}

void SystemCleanPresenter::selectionUpdated()
{
    m_categories.selectionChanged();
    emit selectionChanged();
}

} // namespace zelvo::app
