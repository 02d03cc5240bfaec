// The self-check's group "uninstall": issued and unissued uninstall targets, the program's own
// protection, the three outcome levels, the launch-item list (photographed on its tab) and the
// terminal script.
#include "capture/CaptureGroups.h"
#include "capture/CaptureRunner.h"
#include "capture/UIChecks.h"
#include "capture/UninstallChecks.h"
#include "model/AppModel.h"
#include "support/Task.h"

#include "I18n.h"
#include "LaunchItems.h"
#include "TerminalLauncher.h"
#include "UninstallEngine.h"
#include "platform/UserProcesses.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace zelvo::app {

void checkUninstallRun(CaptureRunner& runner, const UninstallResult& result, const std::vector<std::string>& orphans)
{
    runner.check(QStringLiteral("孤儿残留按签发类型分流并删除"), result.removed == orphans);
    runner.check(QStringLiteral("未签发的卸载目标被拒绝并计入失败"),
        result.failedCount == 1 && !result.failed.empty() &&
            result.failed.front().reason == L("未由本次扫描签发，已拒绝卸载")); // in the interface language
}

void checkSelfProtection(CaptureRunner& runner, const std::optional<std::string>& ownProgram)
{
    runner.check(QStringLiteral("不能卸载自身"),
        ownProgram && UninstallEngine::isSelf(*ownProgram, std::nullopt) &&
            UninstallEngine::isSelf("/x", std::string(UninstallEngine::selfBundleId)));
}

void checkOutcomeLevels(CaptureRunner& runner, DecideUninstallStatus decide)
{
    using Q = AppQuitStatus;
    using S = AppUninstallStatus;
    runner.check(QStringLiteral("卸载结论三层判定"),
        decide(Q::failed, false, true, 1) == S::failed && decide(Q::graceful, true, false, 1) == S::partial &&
            decide(Q::notRunning, true, false, 0) == S::complete);
}

void checkLaunchItemsRead(CaptureRunner& runner, const std::vector<LaunchItem>& items)
{
    runner.check(QStringLiteral("启动项可读取"), !items.empty(), QString::number(items.size()) + QStringLiteral(" 项"));
}

void checkTerminalScript(CaptureRunner& runner, const std::string& script)
{
    runner.check(QStringLiteral("终端启动器只开终端、不执行清理命令"),
        script.find("exec \"${SHELL:-/bin/bash}\" -l") != std::string::npos && script.find("clean") == std::string::npos &&
            script.find(" mo") == std::string::npos);
}

Task<> runUninstallChecks(CaptureRunner& runner)
{
    UninstallEngine& engine = UninstallEngine::shared();
    const std::vector<std::string> orphans = makeCaptureFixtures(QStringLiteral("orphan-target"), 1);
    // Never created: a target the scan did not issue.
    const std::string notIssued = (captureFixtureRoot() / "not-issued").string();

    engine.setEnforceIssuedTargets(true);
    engine.setIssuedTargetsForTest({}, orphans);
    std::vector<std::string> targets = orphans;
    targets.push_back(notIssued);
    const UninstallResult result = engine.execute(targets, [](const UninstallProgress&) {});
    engine.setEnforceIssuedTargets(false);

    checkUninstallRun(runner, result, orphans);
    checkSelfProtection(runner, platform::UserProcesses::current()->selfExecutable());
    checkOutcomeLevels(runner);

    const auto items = co_await background([] { return LaunchItems::list(); });
    checkLaunchItemsRead(runner, items);

    // The uninstall page's launch-items tab with the demo home's own jobs.
    AppModel& model = AppModel::shared();
    model.navigate(Ui::Route::uninstall);
    co_await pauseOnMain(0.8);
    if (QObject* presenter = co_await openLaunchItemsTab(runner)) {
        co_await pauseOnMain(0.4);
        runner.snapshot(QStringLiteral("main-uninstall-launch"));
        presenter->setProperty("tab", 0);
    }
    model.navigate(Ui::Route::dashboard);

    checkTerminalScript(runner, TerminalLauncher::scriptContent());
}

} // namespace zelvo::app
