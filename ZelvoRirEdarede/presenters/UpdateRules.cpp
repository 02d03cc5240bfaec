/*
 * Decides what the update views show from three inputs: the phase of the download or installation,
 * the last check's result and whether a check is running. The functions keep no state and change
 * nothing, so callers must work the values out again when an input changes. An absent result means
 * that no check has finished, which is worded apart from a result without a newer version. Colours
 * are returned as palette names.
 */
#include "presenters/UpdateRules.h"
#include "presenters/AssistantRules.h"

#include "text/Format.h"
#include "text/I18n.h"
#include "update/Version.h"

#include <algorithm>
#include <cmath>

namespace zelvo::app {

std::string appVersion()
{
    // The zelvo:: qualifier is needed: a bare appVersion() would find this function and recurse
    // without end.
    return std::string(zelvo::appVersion());
}

int downloadPercent(double fraction)
{
    // Written as a negation so that NaN, for which the comparison is false, also gives 0.
    if (!(fraction > 0))
        return 0;
    if (fraction >= 1)
        return 100;
    // The product may round up past a whole number (0.29 * 100 = 28.999...): the truncation
    // follows the fraction as written, so take the nearest value first when it is that close.
    const double scaled = fraction * 100.0;
    const double nearest = std::round(scaled);
    if (std::abs(scaled - nearest) < 1e-9)
        return static_cast<int>(nearest);
    // Truncation keeps an unfinished download from reading 100: 0.999 scales to 99.9, too far from
    // 100 for the tolerance above, and gives 99.
    return static_cast<int>(std::trunc(scaled));
}

UpdateStatusLine updateStatusLine(const UpdatePhaseValue& phase)
{
    switch (phase.kind) {
    case UpdatePhaseKind::idle:
        return {};
    case UpdatePhaseKind::downloading: {
        // NaN would pass through clamp unchanged, so non-finite fractions become 0 first. A
        // fraction of 0.426 fills the bar to 0.426 and reads 42%.
        const double f = std::isfinite(phase.fraction) ? std::clamp(phase.fraction, 0.0, 1.0) : 0.0;
        return {StatusLook::progress, L("正在下载新版本… {0}%", downloadPercent(phase.fraction)), "text72", f};
    }
    case UpdatePhaseKind::verifying:
        return {StatusLook::spinner, L("正在校验安装包的完整性与开发者签名…"), "text72", 0};
    case UpdatePhaseKind::installing:
        return {StatusLook::spinner, L("正在安装…"), "text72", 0};
    case UpdatePhaseKind::ready:
        return {StatusLook::text,
                L("V{0} 已下载，完整性与开发者签名校验通过。安装后应用会自动重新打开。", phase.version.toStdString()),
                "mint", 0};
    case UpdatePhaseKind::manual:
        return {StatusLook::text,
                L("安装包已下载并通过校验，但没有权限直接替换当前应用。请打开安装包，用其中的应用文件夹替换当前安装的版本。"),
                "gold", 0};
    case UpdatePhaseKind::failed:
        return {StatusLook::text, phase.message.toStdString(), "coral", 0};
    }
    return {};
}

UpdateStatusLine notifyStatusLine(const std::optional<UpdateChecker::Result>& update)
{
    if (!update || !update->hasUpdate)
        return {};
    return {StatusLook::text, L("发现新版本 V{0}，请通过软件包管理器更新。", update->latestVersion), "gold", 0};
}

PhaseButton phaseButton(const UpdatePhaseValue& phase, const std::optional<UpdateChecker::Result>& update)
{
    // Without an offered update there is no button in any phase, not even cancel.
    if (!update || !update->hasUpdate)
        return {};
    switch (phase.kind) {
    case UpdatePhaseKind::downloading:
        return {PhaseAction::cancel, L("取消"), "", "ghost"};
    case UpdatePhaseKind::ready:
        return {PhaseAction::install, L("安装并重启"), "arrow.triangle.2.circlepath", "primary"};
    case UpdatePhaseKind::manual:
        return {PhaseAction::openPackage, L("打开安装包"), "shippingbox", "primary"};
    // A failed attempt offers the download again, just as if none had started.
    case UpdatePhaseKind::idle:
    case UpdatePhaseKind::failed:
        return {PhaseAction::download, downloadButtonLabel(*update), "arrow.down.circle", "primary"};
    case UpdatePhaseKind::verifying:
    case UpdatePhaseKind::installing:
        break;
    }
    return {};
}

bool checkButtonEnabled(bool checking, const UpdatePhaseValue& phase)
{
    if (checking)
        return false;
    // Ready, manual and failed leave the check open, as idle does; only phases with work in
    // progress block it.
    return phase.kind != UpdatePhaseKind::downloading && phase.kind != UpdatePhaseKind::verifying
        && phase.kind != UpdatePhaseKind::installing;
}

ColoredText latestVersionValue(bool checking, const std::optional<UpdateChecker::Result>& update)
{
    // Tested first, so a running check hides the previous result.
    if (checking)
        return {L("正在检查…"), "textFaint"};
    if (!update)
        return {L("尚未检查"), "textFaint"};
    if (update->hasUpdate)
        return {L("V{0}（可更新）", update->latestVersion), "gold"};
    return {L("已是最新版本"), "mint"};
}

ColoredText settingsVersionStatus(bool checking, const std::optional<UpdateChecker::Result>& update, bool notifyOnly)
{
    // Chosen before the checking test, so a known update keeps the line gold while a new check
    // runs, unlike latestVersionValue, which turns faint.
    const std::string color = update && update->hasUpdate ? "gold" : "text50";
    if (checking)
        return {L("正在检查…"), color};
    if (!update)
        return {L("尚未检查"), color};
    if (update->hasUpdate && notifyOnly)
        return {L("发现新版本 V{0}，请通过软件包管理器更新。", update->latestVersion), color};
    if (update->hasUpdate)
        return {L("发现新版本 V{0}，可以在应用内直接下载安装。", update->latestVersion), color};
    return {L("已是最新版本"), color};
}

std::string lastCheckText(const std::optional<UpdateChecker::Result>& update, std::chrono::system_clock::time_point now)
{
    if (!update)
        return {};
    return L("上次检查：{0}", Format::relativeTime(update->checkedAt, now));
}

} // namespace zelvo::app
