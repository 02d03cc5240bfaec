// Group "clean" and the sandbox clean that photographs the cleanup wizard at work.
#include "capture/CleanChecks.h"

#include "capture/CaptureRunner.h"
#include "model/AppModel.h"

#include "base/CancelToken.h"
#include "base/FileIO.h"
#include "junk/CleanEngine.h"
#include "safety/SafeDelete.h"
#include "store/AppPaths.h"
#include "store/LogStore.h"

#include <filesystem>
#include <utility>

namespace zelvo::app {

namespace {

constexpr int kWizardTargets = 60;
constexpr int kUnissuedTargets = 3;
constexpr int kCancelTargets = 200;
// The capture data folder starts empty on every run, so its audit log stays small.
constexpr size_t kAuditReadLimit = 64 * 1024 * 1024;

bool noneExists(const std::vector<std::string>& paths)
{
    std::error_code ec;
    for (const std::string& path : paths)
        if (std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found)
            return false;
    return true;
}

bool allExist(const std::vector<std::string>& paths)
{
    std::error_code ec;
    for (const std::string& path : paths)
        if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec)))
            return false;
    return true;
}

} // namespace

void checkSandboxClean(CaptureRunner& runner, const SandboxCleanSeen& seen)
{
    const CleanExecuteResult& result = seen.result;
    runner.check(QStringLiteral("清理沙盒目标全部删除"),
                 result.removedCount == seen.targets && result.failedCount == 0 && seen.targetsGone,
                 QStringLiteral("成功 %1 · 失败 %2").arg(result.removedCount).arg(result.failedCount));

    runner.check(QStringLiteral("已处理 = 成功 + 失败"), seen.processed == result.removedCount + result.failedCount);

    runner.check(QStringLiteral("清理写入本地日志"), !seen.cleanLog.empty() && seen.cleanLog.front().kind == LogKind::clean &&
                                                       seen.cleanLog.front().id == result.logId);

    runner.check(QStringLiteral("审计日志重定向到隔离目录"),
                 !seen.sandbox.empty() && seen.auditLog.find(seen.sandbox) != std::string::npos &&
                     seen.auditPath.find("zelvo-native-capture-userdata") != std::string::npos);
}

void checkUnissuedRefused(CaptureRunner& runner, const CleanExecuteResult& refused, int asked, bool allStayed)
{
    runner.check(QStringLiteral("未由扫描签发的路径被拒绝删除"),
                 refused.removedCount == 0 && refused.failedCount == asked && allStayed);
}

void checkStoppedHalfway(CaptureRunner& runner, const CleanExecuteResult& stopped, int asked)
{
    runner.check(QStringLiteral("清理可中途停止（剩余路径不动）"), stopped.removedCount < asked && stopped.cancelled,
                 QStringLiteral("%1 项中删除 %2 项后停下").arg(asked).arg(stopped.removedCount));
}

Task<> runSandboxClean(CaptureRunner& runner, bool withChecks)
{
    AppModel& model = AppModel::shared();
    const std::vector<std::string> targets = makeCaptureFixtures(QStringLiteral("wizard-target"), kWizardTargets);

    // The wizard shows the last scan's categories while it deletes the sandbox files.
    if (const auto& scan = model.cleaning().cleanScan())
        model.cleaning().openWizard(*scan);
    SafeDelete::setCaptureDelayPerItem(0.03);
    Task<std::optional<CleanExecuteResult>> clean = model.cleaning().clean(targets);
    co_await pauseOnMain(0.9);
    runner.snapshot(QStringLiteral("wizard-3-cleaning"));
    const std::optional<CleanExecuteResult> result = co_await clean;
    SafeDelete::setCaptureDelayPerItem(0);
    co_await pauseOnMain(0.4);
    runner.snapshot(QStringLiteral("wizard-4-done"));

    if (withChecks && result) {
        SandboxCleanSeen seen;
        seen.result = *result;
        seen.targets = kWizardTargets;
        seen.targetsGone = noneExists(targets);
        seen.processed = model.cleaning().cleanProgress() ? model.cleaning().cleanProgress()->processedItems : 0;
        seen.cleanLog = LogStore::shared().list();
        const std::filesystem::path audit = AppPaths::auditLog();
        seen.auditLog =
            fileio::readFile(audit.string(), kAuditReadLimit, fileio::OverLimit::fail).value_or(std::string());
        seen.auditPath = audit.string();
        seen.sandbox = (captureFixtureRoot() / "wizard-target").string();
        checkSandboxClean(runner, seen);
    }
    model.cleaning().closeWizard();
}

Task<> runCleanChecks(CaptureRunner& runner)
{
    co_await runSandboxClean(runner, true);

    // Paths the last scan did not issue are refused, however they reach the engine.
    CleanEngine& engine = CleanEngine::shared();
    const std::vector<std::string> unissued = makeCaptureFixtures(QStringLiteral("unissued"), kUnissuedTargets);
    engine.setEnforceIssuedTargets(true);
    engine.setIssuedTargetsForTest({});
    // On the worker pool like every clean: the window keeps answering while the engine checks.
    auto refuse = [&engine, unissued] {
        CleanExecuteResult refused = engine.execute(unissued, [](const CleanProgress&) {});
        return std::pair{std::move(refused), allExist(unissued)};
    };
    const auto refusal = co_await background(std::move(refuse));
    engine.setEnforceIssuedTargets(false);
    checkUnissuedRefused(runner, refusal.first, kUnissuedTargets, refusal.second);

    // A clean stops between items once its task is cancelled, and leaves the rest alone.
    const std::vector<std::string> many = makeCaptureFixtures(QStringLiteral("cancel-target"), kCancelTargets);
    const double delayBefore = SafeDelete::captureDelayPerItem();
    SafeDelete::setCaptureDelayPerItem(0.01);
    auto stopHalfway = [&engine, many] {
        return engine.execute(many, [](const CleanProgress& progress) {
            if (progress.processedItems > 0)
                TaskRegistry::shared().cancel(TaskKind::execute);
        });
    };
    const CleanExecuteResult stopped = co_await background(std::move(stopHalfway));
    SafeDelete::setCaptureDelayPerItem(delayBefore);
    checkStoppedHalfway(runner, stopped, kCancelTargets);
}

} // namespace zelvo::app
