// Group "assistant" of the self-check: the start-up health report, the disk alert policy, and the
// whole update road without the network: a sample manifest applied, the update and an
// announcement in the assistant, About and the settings in the update's phases.
#include "capture/AssistantChecks.h"

#include "capture/CaptureRunner.h"
#include "model/AppModel.h"
#include "presenters/UIState.h"

#include "monitor/AlertPolicy.h"
#include "monitor/DiskMetrics.h"
#include "monitor/HealthCheck.h"
#include "text/I18n.h"
#include "update/UpdateChecker.h"

#include <chrono>

namespace zelvo::app {

namespace {

// Keeps the machine's own reading apart from the two overridden fields, so the policy sees an
// otherwise real disk. The 99 percent is fixed and does not follow from freeBytes.
DiskUsage diskWith(const DiskUsage& live, int64_t freeBytes)
{
    DiskUsage disk = live;
    disk.freeBytes = freeBytes;
    disk.usedPercent = 99;
    return disk;
}

void navigateAnimated(Route route)
{
    UIState::shared().navigateAnimated(static_cast<int>(route));
}

} // namespace

const std::string& sampleUpdateManifest()
{
    // Built on the first call and kept, so the returned reference stays valid for the whole
    // process.
    static const std::string manifest = [] {
        // The update server's own host, so every link passes the update hosts' check.
        const std::string url = UpdateChecker::manifestURL();
        const std::string host = url.substr(8, url.find('/', 8) - 8);
        return std::string(R"({"latest":{"version":"9.9.0",)")
            + R"("sha256":"3b6f0c0d7e9a4c1b2d8e5f60718293a4b5c6d7e8f90112233445566778899aab",)"
            + R"("package":"https://)" + host + R"(/releases/9.9.0/ZelvoRirEdarede-9.9.0-universal.dmg",)"
            + R"("notes":{"zh-Hans":"示例更新说明：修复若干问题。","en":"Sample release notes: bug fixes."},)"
            + R"("url":{"zh-Hans":"https://)" + host + R"(/zh/#download","en":"https://)" + host + R"(/en/#download"}},)"
            + R"("announcements":[{"id":"selftest-1","level":"important",)"
            + R"("title":{"zh-Hans":"示例公告","en":"Sample announcement"},)"
            + R"("body":{"zh-Hans":"这是一条自检用的公告，点「知道了」后不再出现。",)"
            + R"("en":"A self-test announcement; it disappears after “Got it”."}}]})";
    }();
    return manifest;
}

Task<> runAssistantChecks(CaptureRunner& runner)
{
    AppModel& model = AppModel::shared();

    // Awaited to its end, so the report read below is the one this run made.
    co_await model.health().runStartupCheck(true);
    co_await pauseOnMain(0.6);
    const auto& report = model.health().report();
    // The headline names one health level, in the language the check runs in.
    const auto namesALevel = [](const std::string& headline) {
        // The whole translated sentence is rebuilt for each level and compared, so a headline with
        // an untranslated or altered level text matches none of them.
        for (const HealthLevel level : {HealthLevel::excellent, HealthLevel::good, HealthLevel::attention, HealthLevel::critical})
            if (headline == L("本机健康度：{0}", text(level)))
                return true;
        return false;
    };
    runner.check(QStringLiteral("启动体检给出简明报告"),
                 report && !report->findings.empty() && namesALevel(report->headline),
                 report ? QString::fromStdString(report->headline) : QString());
    runner.snapshot(QStringLiteral("assistant-report"));

    const auto now = std::chrono::system_clock::now();
    const DiskUsage live = DiskMetrics::rootUsage();
    const AlertPolicy::Memory empty;
    // Stands for an alert given at this very moment with 2 GB free. The two checks using it
    // therefore differ in free space alone, as no time has passed in either.
    AlertPolicy::Memory recent;
    recent.diskAlertAt = now;
    recent.diskAlertFreeBytes = 2'000'000'000;
    runner.check(QStringLiteral("磁盘严重告急时提醒"),
                 AlertPolicy::shouldAlertDisk(diskWith(live, 2'000'000'000), empty, now));
    runner.check(QStringLiteral("同一问题 12 小时内不重复提醒"),
                 !AlertPolicy::shouldAlertDisk(diskWith(live, 2'000'000'000), recent, now));
    // Free space fell from the remembered 2,000,000,000 bytes to 900,000,000, less than half, so a
    // new alert is due although the last one was just now.
    runner.check(QStringLiteral("情况明显恶化时再次提醒"),
                 AlertPolicy::shouldAlertDisk(diskWith(live, 900'000'000), recent, now));
    const DiskUsage real = DiskMetrics::rootUsage();
    // A machine whose own disk is critical cannot show silence.
    runner.check(QStringLiteral("磁盘正常时保持静默"),
                 HealthCheck::diskSeverity(real) == HealthSeverity::urgent
                     || !AlertPolicy::shouldAlertDisk(real, empty, std::chrono::system_clock::now()));

    // The bubble is closed so that the update checks start without one left from the health
    // report.
    model.health().setAssistantBubble(false);
    co_await runUpdateChecks(runner);
}

// The steps build on each other: the manifest is applied once, then its update and announcement
// are shown, reminded of, dismissed and finally withdrawn. Moving a step changes what the later
// ones find.
Task<> runUpdateChecks(CaptureRunner& runner)
{
    AppModel& model = AppModel::shared();
    UpdateModel& updates = model.updates();

    const auto parsed = UpdateChecker::parse(sampleUpdateManifest());
    // The later checks all need the parsed manifest, so a single failed line ends the group here.
    if (!parsed.ok()) {
        runner.check(QStringLiteral("样例更新清单可解析"), false);
        co_return;
    }
    const UpdateChecker::Manifest& manifest = parsed.value();

    // Has to come before applyManifest, which fills the very value that is expected to be empty
    // here.
    runner.check(QStringLiteral("自检模式不自动联网检查更新"), !updates.update().has_value());
    updates.applyManifest(manifest, nowMs());
    const auto& update = updates.update();
    runner.check(QStringLiteral("发现新版本并给出下载地址"), update && update->hasUpdate && update->downloadURL);
    const auto announcement = updates.visibleAnnouncement();
    runner.check(QStringLiteral("公告进入管家助手"), announcement && announcement->id == "selftest-1");

    // Forgets which version was already announced, so the reminder below is due again.
    model.updateSettings([](AppSettings& s) { s.notifiedUpdateVersion.reset(); });
    const auto available = updates.availableUpdate();
    runner.check(QStringLiteral("新版本进入管家助手"), available && available->latestVersion == "9.9.0");

    // Closed first, so a bubble found open afterwards can only come from the reminder.
    model.health().setAssistantBubble(false);
    updates.remindUpdateOnce();
    runner.check(QStringLiteral("主窗口开着时管家助手提醒一次新版本"),
                 model.health().assistantBubble() && model.settings().notifiedUpdateVersion == "9.9.0");
    co_await pauseOnMain(0.4);
    runner.snapshot(QStringLiteral("assistant-update"));

    // The version is now noted in the settings, so this second call must leave the bubble closed.
    model.health().setAssistantBubble(false);
    updates.remindUpdateOnce();
    runner.check(QStringLiteral("同一个版本不再自动提醒"), !model.health().assistantBubble());

    navigateAnimated(Route::about);
    co_await pauseOnMain(0.6);
    runner.snapshot(QStringLiteral("about-update"));
    // A SHA-256 digest has 32 bytes, which makes 64 hex digits.
    runner.check(QStringLiteral("新版本可在应用内下载安装（带安装包直链与 SHA-256）"),
                 updates.update() && updates.update()->packageURL && updates.update()->sha256
                     && updates.update()->sha256->size() == 64);

    // The phases are published by hand to photograph the page; 0.42 stands for a download 42
    // percent done.
    updates.publishPhase(UpdatePhaseValue::downloading(0.42));
    co_await pauseOnMain(0.5);
    runner.snapshot(QStringLiteral("about-update-downloading"));
    updates.publishPhase(UpdatePhaseValue::ready(QStringLiteral("9.9.0")));
    co_await pauseOnMain(0.4);
    runner.snapshot(QStringLiteral("about-update-ready"));

    // Back to idle first, so the settings are not photographed in the "ready" phase.
    updates.publishPhase(UpdatePhaseValue::idle());
    model.setSettingsOpen(true);
    co_await pauseOnMain(0.6);
    // The extra pause is needed only when something was really scrolled.
    if (scrollOverflowingFlickable(runner.mainWindow()))
        co_await pauseOnMain(0.3);
    runner.snapshot(QStringLiteral("settings-update"));

    model.setSettingsOpen(false);
    model.health().setAssistantBubble(true);
    co_await pauseOnMain(1.2);
    runner.snapshot(QStringLiteral("assistant-announcement"));
    // The id must match the one in sampleUpdateManifest, or the announcement stays visible.
    updates.dismissAnnouncement("selftest-1");
    runner.check(QStringLiteral("公告关掉后不再出现"), !updates.visibleAnnouncement().has_value());

    // Opened again so that hiding it has something to hide; the available update must outlive the
    // bubble.
    model.health().setAssistantBubble(true);
    model.health().hideAssistantBubble();
    runner.check(QStringLiteral("点「稍后」只收起气泡，新版本红点保留到更新完成"),
                 !model.health().assistantBubble() && updates.availableUpdate().has_value());
    co_await pauseOnMain(0.6);
    runner.snapshot(QStringLiteral("assistant-update-badge"));

    // The same manifest is applied with automatic checks off: the update itself must still be
    // there, while its announcements are dropped.
    model.updateSettings([](AppSettings& s) { s.notifiedUpdateVersion.reset(); });
    updates.setAutoCheckUpdates(false);
    updates.applyManifest(manifest, nowMs());
    runner.check(QStringLiteral("关闭自动检查更新后不再显示公告"),
                 !updates.visibleAnnouncement() && updates.update() && updates.update()->announcements.empty());

    // Puts back what the checks changed, namely the switch, the dismissals, the published update,
    // the bubble and the page, so the next group does not start from sample data.
    updates.setAutoCheckUpdates(true);
    model.updateSettings([](AppSettings& s) { s.dismissedAnnouncements.clear(); });
    updates.publishResult(std::nullopt);
    model.health().setAssistantBubble(false);
    navigateAnimated(Route::dashboard);
}

} // namespace zelvo::app
