/*
 * Turns the result and the progress of an uninstall run into the properties and row lists that
 * views bind to. Each update works out a full set of texts, compares it with the kept set,
 * replaces that set, refills the list models and only then signals the groups that differ. The
 * result card waits for a caller to hand it a result, while the overlay follows the shared UIState
 * by itself.
 */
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
    ResultCardTexts texts = result ? resultCardTexts(*result) : ResultCardTexts{};
    // Both flags must be worked out before m_texts is overwritten below, since they compare old
    // values with new ones. A missing result compares as default texts, so a change of presence
    // counts by itself.
    const bool summary = result.has_value() != m_present || texts.allDone != m_texts.allDone ||
                         texts.summary != m_texts.summary || texts.failedTail != m_texts.failedTail;
    const bool failureTexts = texts.failureHeading != m_texts.failureHeading || texts.failureNote != m_texts.failureNote
        || texts.keptHeading != m_texts.keptHeading || texts.rescanHint != m_texts.rescanHint;
    m_present = result.has_value();
    m_texts = std::move(texts);
    std::vector<UninstallAppLine> apps;
    // Reads m_texts because texts has been moved from.
    for (const auto& line : m_texts.apps)
        apps.push_back({qs(line.appPath), static_cast<int>(outcome(line.status)), qs(line.badge), qs(line.name), qs(line.explanation)});
    m_apps.assign(std::move(apps));
    std::vector<UninstallFailureLine> failures;
    for (const auto& row : m_texts.failures)
        failures.push_back({qs(row.shortPath), qs(row.path), qs(row.reason)});
    m_failures.assign(std::move(failures));
    std::vector<UninstallFailureLine> kept;
    for (const auto& row : m_texts.kept)
        kept.push_back({qs(row.shortPath), qs(row.path), qs(row.reason)});
    m_kept.assign(std::move(kept));
    // Signals come last so that a slot reading a property or a list sees the new result whole.
    if (summary)
        emit summaryChanged();
    if (failureTexts)
        emit failuresChanged();
}

UninstallOverlayPresenter::UninstallOverlayPresenter(QObject* parent) : QObject(parent)
{
    UIState& ui = UIState::shared();
    connect(&ui, &UIState::uninstallExecChanged, this, [this, &ui] { setProgress(ui.uninstallExec()); });
    // The signal reports only later changes, so a run already under way is picked up here.
    setProgress(ui.uninstallExec());
}

void UninstallOverlayPresenter::setProgress(const std::optional<UninstallProgress>& progress)
{
    OverlayTexts texts = progress ? overlayTexts(*progress) : OverlayTexts{};
    const bool active = progress.has_value() != m_active;
    const bool step = texts.phase != m_texts.phase || texts.detail != m_texts.detail || texts.fraction != m_texts.fraction;
    const bool processed = texts.processed != m_texts.processed;
    const bool tally = processed || texts.freed != m_texts.freed || texts.failed != m_texts.failed;
    m_active = progress.has_value();
    m_texts = std::move(texts);
    // Rebuilt only when the runs differ, and before tallyChanged, whose listeners read it.
    if (processed)
        m_processed = toVariantList(m_texts.processed);
    std::vector<UninstallRecentLine> recent;
    for (const auto& r : m_texts.recent)
        recent.push_back({r.ok, qs(r.shortPath)});
    m_recent.assign(std::move(recent));
    if (active)
        emit activeChanged();
    if (step)
        emit stepChanged();
    if (tally)
        emit tallyChanged();
}

} // namespace zelvo::app
