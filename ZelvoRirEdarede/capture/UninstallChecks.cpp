// The self-check's group "uninstall": issued and unissued uninstall targets, the program's own
// protection, the three outcome levels, the launch-item list (photographed on its tab), what an
// uninstall had to leave as the page says it (photographed), and the terminal script.
#include "capture/CaptureGroups.h"
#include "capture/CaptureRunner.h"
#include "capture/UIChecks.h"
#include "capture/UninstallChecks.h"
#include "model/AppModel.h"
#include "presenters/AppUninstallPresenter.h"
#include "support/Task.h"

#include "apps/LaunchItems.h"
#include "apps/TerminalLauncher.h"
#include "apps/UninstallEngine.h"
#include "platform/UserProcesses.h"
#include "store/AppPaths.h"
#include "text/I18n.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <filesystem>
#include <fstream>

namespace zelvo::app {

namespace {

// An AppImage of the demo home whose settings the protection list keeps, with its menu entry.
std::optional<std::string> plantAppLeavingProtectedData()
{
    const auto demo = AppPaths::demoHome();
    if (!demo)
        return std::nullopt;
    namespace fs = std::filesystem;
    const fs::path home = *demo;
    const fs::path image = home / "Applications/Obsidian-1.5.3.AppImage";
    std::error_code ec;
    fs::create_directories(image.parent_path(), ec);
    std::ofstream(image) << "#!/bin/sh\nexit 0\n";
    fs::permissions(image, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read, ec);
    fs::create_directories(home / ".local/share/applications", ec);
    std::ofstream(home / ".local/share/applications/appimagekit_e5-Obsidian.desktop")
        << "[Desktop Entry]\nType=Application\nName=Obsidian\nExec=\"" << image.string() << "\" %U\n"
        << "StartupWMClass=obsidian\n";
    writeFilledFile(home / ".config/obsidian/Preferences", 24 * 1024, 'p');
    return image.string();
}

// Uninstalls that application through the page as its row's button does, and photographs the
// result card (what stayed, with why) and the leftovers tab after the rescan.
Task<> photographWhatStayed(CaptureRunner& runner, AppModel& model)
{
    const auto image = plantAppLeavingProtectedData();
    model.navigate(Ui::Route::uninstall);
    co_await pauseOnMain(0.8);
    auto* page = qobject_cast<AppUninstallPresenter*>(
        shownPagePresenter(runner, QStringLiteral("page-AppUninstallView"), "presenterObject"));
    if (!image || !page)
        co_return;
    co_await page->rescanTask(false);
    RemovalRequest request;
    request.paths = {*image};
    request.names = {"Obsidian"};
    co_await page->removalTask(request);
    co_await pauseOnMain(0.6);
    if (QQuickWindow* window = runner.mainWindow()) {
        // The card follows the list: the page is scrolled to its end.
        scrollOverflowingFlickable(window);
        co_await pauseOnMain(0.4);
        runner.snapshot(QStringLiteral("main-uninstall-result"));
    }
    page->setTab(AppUninstallPresenter::Tab::Orphans);
    co_await pauseOnMain(0.6);
    runner.snapshot(QStringLiteral("main-uninstall-orphans"));
    page->setTab(AppUninstallPresenter::Tab::Apps);
}

} // namespace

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
    co_await photographWhatStayed(runner, model);
    model.navigate(Ui::Route::dashboard);

    checkTerminalScript(runner, TerminalLauncher::scriptContent());
}

} // namespace zelvo::app
