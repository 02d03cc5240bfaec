#pragma once

// A view-model over a demo home of its own: capture mode, a private data folder and Trash, real
// engines and stores for that home, and a shell that records what it was asked.

#include "model/AppModel.h"

#include "Patience.h"
#include "Printers.h"

#include "FakePreferredLanguages.h"
#include "I18nTesting.h"
#include "TestEnv.h"
#include "UninstallFakes.h"
#include "apps/UninstallEngine.h"
#include "junk/CleanEngine.h"
#include "monitor/HealthCheck.h"
#include "store/LogStore.h"
#include "store/Settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zelvo::app::test {

// Every call the view-model made of the shell.
class RecordingShell final : public ShellHooks {
public:
    bool windowVisible = true;
    bool loginItem = false;
    std::optional<QString> loginItemError;
    // A copy that replaces itself; tests that download name what it replaces.
    InstallKind kind{InstallKind::Updates::replace, {}};

    int showWindowCalls = 0;
    int evaluateCalls = 0;
    int quitCalls = 0;
    std::vector<bool> announcementBadges;
    std::vector<bool> alertBadges;
    std::vector<QString> openedUrls;
    std::vector<bool> loginItemRequests;
    std::vector<QString> relaunched;

    void showMainWindow() override { ++showWindowCalls; }
    bool mainWindowVisible() const override { return windowVisible; }
    void setAnnouncementBadge(bool on) override { announcementBadges.push_back(on); }
    void setAlertBadge(bool on) override { alertBadges.push_back(on); }
    void evaluateAlerts() override { ++evaluateCalls; }
    void quit() override { ++quitCalls; }
    bool openUrl(const QString& url) override
    {
        openedUrls.push_back(url);
        return true;
    }
    bool loginItemEnabled() const override { return loginItem; }
    std::optional<QString> setLoginItemEnabled(bool on) override
    {
        loginItemRequests.push_back(on);
        if (loginItemError)
            return loginItemError;
        loginItem = on;
        return std::nullopt;
    }
    InstallKind installKind() const override { return kind; }
    void relaunchAndQuit(const QString& program) override { relaunched.push_back(program); }

    bool badgeOn() const { return !announcementBadges.empty() && announcementBadges.back(); }
};

// One demo home with engines, stores and a view-model over it. Tests build the files first and
// then call makeModel(), so the engines see the finished home.
class ModelFixture : public ::testing::Test {
protected:
    ModelFixture();
    ~ModelFixture() override;

    // The view-model over this home; `acceptedDisclaimer` stores the current disclaimer version first.
    AppModel& makeModel(bool acceptedDisclaimer = true);

    // A file of `bytes` bytes under the demo home; returns its path.
    std::string file(const std::string& relative, size_t bytes = 4096);
    std::string at(const std::string& relative) const { return home + "/" + relative; }

    // Waits for a flow and fails the test when it does not end in time.
    template <class T>
    void finish(const Task<T>& task, int timeoutMs = 60000)
    {
        ASSERT_TRUE(waitFor(task, zelvo::test::patienceMs(timeoutMs))) << "flow did not end";
    }

    zelvo::test::TempDir root;
    zelvo::test::ScopedEnv env;
    zelvo::testing::ScopedLanguage language{AppLanguage::zhHans};
    platform::PreferredLanguages::Scoped languages{
        std::make_shared<zelvo::testing::FakePreferredLanguages>(std::vector<std::string>{"zh-Hans-CN"})};
    std::shared_ptr<zelvo::test::FakeRunningApps> running = std::make_shared<zelvo::test::FakeRunningApps>();
    platform::RunningApps::Scoped runningGuard{running};
    std::string home;
    std::filesystem::path dataDir;
    std::optional<SettingsStore> settings;
    std::optional<LogStore> log;
    std::optional<CleanEngine> cleanEngine;
    std::optional<UninstallEngine> uninstallEngine;
    RecordingShell shell;
    std::unique_ptr<AppModel> model;
};

// Every path of a scan's items.
std::vector<std::string> itemPaths(const CleanScanResult& scan);

// A report that asks for attention (the disk almost full) with the first `findings` of its three
// findings: disk, memory, last clean.
inline HealthReport diskAlertReport(size_t findings = 3)
{
    HealthReport r;
    r.checkedAt = std::chrono::system_clock::now();
    r.severity = HealthSeverity::attention;
    r.headline = "磁盘快满了";
    r.summary = "还剩 3 GB";
    r.findings = {{"disk", "internaldrive", "磁盘空间", "还剩 3 GB", HealthSeverity::attention},
                  {"memory", "memorychip", "内存", "占用 60%", HealthSeverity::good},
                  {"last-clean", "sparkles", "上次清理", "3 天前", HealthSeverity::info}};
    r.findings.resize(std::min(findings, r.findings.size()));
    return r;
}

} // namespace zelvo::app::test
