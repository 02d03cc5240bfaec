#include "presenters/UninstallResultPresenter.h"

#include "presenters/PageValues.h"
#include "presenters/UIState.h"

namespace zelvo::app {

void UninstallResultPresenter::setResult(const std::optional<UninstallResult>& result)
{
    m_present = result.has_value();
    m_texts = result ? resultCardTexts(*result) : ResultCardTexts{};
    emit changed();
}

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

QVariantList UninstallResultPresenter::apps() const
{
    QVariantList list;
    for (const auto& line : m_texts.apps)
        list.append(QVariantMap{{QStringLiteral("appPath"), qs(line.appPath)},
            {QStringLiteral("status"), static_cast<int>(outcome(line.status))}, {QStringLiteral("badge"), qs(line.badge)},
            {QStringLiteral("name"), qs(line.name)}, {QStringLiteral("explanation"), qs(line.explanation)}});
    return list;
}

QVariantList UninstallResultPresenter::failures() const
{
    QVariantList list;
    for (const auto& row : m_texts.failures)
        list.append(QVariantMap{{QStringLiteral("shortPath"), qs(row.shortPath)}, {QStringLiteral("path"), qs(row.path)},
            {QStringLiteral("reason"), qs(row.reason)}});
    return list;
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
    emit changed();
}

QVariantList UninstallOverlayPresenter::recent() const
{
    QVariantList list;
    for (const auto& r : m_texts.recent)
        list.append(QVariantMap{{QStringLiteral("ok"), r.ok}, {QStringLiteral("path"), qs(r.shortPath)}});
    return list;
}

} // namespace zelvo::app
