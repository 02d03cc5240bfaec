/*
 * Feeds the dashboard page and the status strip from the cleaning, health and uninstall models.
 * Each presenter fills its cached texts once in connectModel and renews them when the model
 * signals a change. Longer work runs in coroutines passed to keep(), and both presenters use
 * wizardBusy so that neither starts a full check while the wizard scans or cleans.
 */
#include "presenters/DashboardPresenter.h"

#include "text/I18n.h"

namespace zelvo::app {

namespace {

bool wizardBusy(const AppModel& m)
{
    // The stage counts only while the wizard is open, and an open wizard in another stage, such as
    // the summary, is not busy.
    return m.cleaning().wizardOpen() && (m.cleaning().wizardStage() == WizardStage::scanning || m.cleaning().wizardStage() == WizardStage::cleaning);
}

// A free coroutine with the model as parameter: it does not touch the presenter, but the model has
// to outlive it.
Task<> fullCheckOf(AppModel* model) { co_await model->health().runFullCheck(); }

Task<> uninstallScanOf(AppModel* model) { co_await model->uninstaller().scanUninstall(); }

} // namespace

DashboardPresenter::DashboardPresenter(QObject* parent) : PresenterBase(parent)
{
    // The subtitle depends on the current time, so it is announced every 30 seconds even when no
    // model changes.
    m_clock.setInterval(30'000);
    connect(&m_clock, &QTimer::timeout, this, &DashboardPresenter::subtitleChanged);
}

void DashboardPresenter::connectModel(AppModel& m)
{
    // Signals report only later changes, so data that is already there has to be read here.
    m_clean = cleanCardTexts(m.cleaning().cleanScan());
    m_uninstall = uninstallCardTexts(m.uninstaller().uninstallScan());
    connect(&m.cleaning(), &CleanModel::lastScanAtChanged, this, &DashboardPresenter::subtitleChanged);
    connect(&m.health(), &HealthModel::hardwareChanged, this, [this] {
        emit hardwareChanged();
        emit subtitleChanged();
    });
    connect(&m.cleaning(), &CleanModel::cleanScanChanged, this, [this] {
        m_clean = cleanCardTexts(model().cleaning().cleanScan());
        emit cleanScanChanged();
    });
    connect(&m.uninstaller(), &UninstallModel::uninstallScanChanged, this, [this] {
        m_uninstall = uninstallCardTexts(model().uninstaller().uninstallScan());
        emit uninstallScanChanged();
    });
    auto busyUpdated = [this] {
        emit busyChanged();
        emit cleanScanChanged(); // the clean button follows the busy flag too
    };
    connect(&m.cleaning(), &CleanModel::wizardOpenChanged, this, busyUpdated);
    connect(&m.cleaning(), &CleanModel::wizardStageChanged, this, busyUpdated);
    m_clock.start();
}

QString DashboardPresenter::title() const { return q(L("准备就绪，钧禾 Zov iz随时待命")); }

QString DashboardPresenter::subtitle() const
{
    return q(dashboardSubtitle(model().cleaning().lastScanAt(), std::chrono::system_clock::now()));
}

QString DashboardPresenter::footer() const { return q(dashboardFooter(model().health().hardware(), SystemMetrics::info())); }

bool DashboardPresenter::busy() const { return wizardBusy(model()); }

void DashboardPresenter::start() { keep(refreshFlow()); }

Task<> DashboardPresenter::refreshFlow()
{
    // The presenter may be destroyed while the refresh is awaited. The model pointer is taken
    // beforehand and self is tested before any member is used again.
    QPointer<DashboardPresenter> self(this);
    AppModel* m = &model();
    co_await m->health().refreshHardware();
    if (!self)
        co_return;
    // Not awaited, so the uninstall scan does not hold up the check below.
    if (!m->uninstaller().hasUninstallScan())
        keep(uninstallScanOf(m));
    // Runs on its own only if no clean scan exists, the stored disclaimer version is at least 2
    // and the wizard is closed. This is evaluated after the await, so a wizard opened meanwhile
    // counts.
    if (!m->cleaning().hasCleanScan() && m->settings().disclaimerVersion >= 2 && !m->cleaning().wizardOpen())
        co_await m->health().runFullCheck(false);
}

void DashboardPresenter::openLogs() { model().setLogsOpen(true); }

void DashboardPresenter::startCleanFromCard()
{
    if (busy())
        return;
    const auto& scan = model().cleaning().cleanScan();
    // An existing scan with items opens in the wizard directly; a scan that found nothing is
    // treated like none and starts a new check.
    if (scan && scan->totalItems > 0)
        model().cleaning().openWizard(*scan);
    else
        keep(fullCheckOf(&model()));
}

void DashboardPresenter::navigate(Ui::Route route) { navigateAnimated(route); }

StatusStripPresenter::StatusStripPresenter(QObject* parent) : PresenterBase(parent) {}

void StatusStripPresenter::connectModel(AppModel& m)
{
    m_texts = stripTexts(m.health().hardware());
    connect(&m.health(), &HealthModel::hardwareChanged, this, [this] {
        m_texts = stripTexts(model().health().hardware());
        emit hardwareChanged();
    });
    connect(&m.cleaning(), &CleanModel::wizardOpenChanged, this, &StatusStripPresenter::wizardChanged);
    connect(&m.cleaning(), &CleanModel::wizardStageChanged, this, &StatusStripPresenter::wizardChanged);
}

bool StatusStripPresenter::scanning() const
{
    // Narrower than wizardBusy: during cleaning this is false, yet the quick scan stays disabled.
    return model().cleaning().wizardOpen() && model().cleaning().wizardStage() == WizardStage::scanning;
}

bool StatusStripPresenter::quickScanEnabled() const { return !wizardBusy(model()); }

void StatusStripPresenter::quickScan()
{
    // Tested again at the call, so one that arrives after the wizard became busy does nothing,
    // whatever the button still shows.
    if (!quickScanEnabled())
        return;
    keep(fullCheckOf(&model()));
}

} // namespace zelvo::app
