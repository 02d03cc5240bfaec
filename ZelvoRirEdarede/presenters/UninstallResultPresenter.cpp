#include "presenters/UninstallResultPresenter.h"

#include "presenters/PageValues.h"
#include "presenters/UIState.h"

namespace zelvo::app {

namespace {
Pages::AppOutcome outcome(AppUninstallStatus status)
{
    switch (status) {
    case AppUninstallStatus::complete: return Pages::AppOutcome::complete;
    case AppUninstallStatus::partial: return Pages::AppOutcome::partial;
    default: return Pages::AppOutcome::failed;
    }
}
} // namespace

void UninstallResultPresenter::setResult(const std::optional<UninstallResult>& result)
{
    m_present = result.has_value();
    m_texts = result ? resultCardTexts(*result) : ResultCardTexts{};
    std::vector<UninstallAppLine> apps;
    for (const auto& line : m_texts.apps)
        apps.push_back({qs(line.appPath), static_cast<int>(outcome(line.status)), qs(line.badge), qs(line.name), qs(line.explanation)});
    m_apps.assign(std::move(apps));
    std::vector<UninstallFailureLine> failures;
    for (const auto& row : m_texts.failures)
        failures.push_back({qs(row.shortPath), qs(row.path), qs(row.reason)});
    m_failures.assign(std::move(failures));
    emit changed();
}

UninstallOverlayPresenter::UninstallOverlayPresenter(QObject* parent) : QObject(parent)
{
    UIState& ui = UIState::shared();
    connect(&ui, &UIState::uninstallExecChanged, this, [this, &ui] { setProgress(ui.uninstallExec()); });
    setProgress(ui.uninstallExec());
}

void UninstallOverlayPresenter::setProgress(const std::optional<UninstallProgress>& progress)
{
    m_active = progress.has_value();
    m_texts = progress ? overlayTexts(*progress) : OverlayTexts{};
    std::vector<UninstallRecentLine> recent;
    for (const auto& r : m_texts.recent)
        recent.push_back({r.ok, qs(r.shortPath)});
    m_recent.assign(std::move(recent));
    emit changed();
}

} // namespace zelvo::app
