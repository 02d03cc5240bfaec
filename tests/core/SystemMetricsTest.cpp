#include "monitor/SystemMetrics.h"
#include "platform/HomeLayout.h"
#include "platform/SystemProbe.h"

#include "SysFixtureTree.h"
#include "TestEnv.h"
#include "Unprivileged.h"
#include "I18nTesting.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

using namespace zelvo;

TEST(SystemMetrics, ModelNames)
{
    EXPECT_EQ(SystemMetrics::modelName("Mac15,3"), "MacBook Pro (M3)");
    EXPECT_EQ(SystemMetrics::modelName("MacBookPro18,1"), "MacBook Pro 16\" (M1 Pro)");
    EXPECT_EQ(SystemMetrics::modelName("iMac21,2"), "iMac 24\" (M1)");
    EXPECT_EQ(SystemMetrics::modelName("MacBookPro16,1"), "MacBookPro16,1");
    EXPECT_EQ(SystemMetrics::modelName("ThinkPad X1"), "ThinkPad X1");
}

TEST(SystemMetrics, OsDisplay)
{
    EXPECT_EQ(SystemMetrics::osDisplay(13, 6, 0), "macOS 13 Ventura");
    EXPECT_EQ(SystemMetrics::osDisplay(26, 0, 1), "macOS 26 Tahoe");
    EXPECT_EQ(SystemMetrics::osDisplay(9, 2, 0), "macOS 9.2");
    EXPECT_EQ(SystemMetrics::osDisplay(14, 5, 0), "macOS 14 Sonoma");
    EXPECT_EQ(SystemMetrics::osDisplay(27, 0, 0), "macOS 27 Golden Gate");
    EXPECT_EQ(SystemMetrics::osDisplay(20, 1, 0), "macOS 20 Sequoia");
    EXPECT_EQ(SystemMetrics::osDisplay(10, 15, 7), "macOS 10.15.7 Catalina");
}

TEST(SystemMetrics, InfoFallbacksAndSources)
{
    SysFixtureTree t;
    platform::SystemProbe::Scoped guard(std::make_shared<platform::LinuxSystemProbe>(platform::ProbeRoots{t.proc(), t.sys(), t.etc()}));
    auto bare = SystemMetrics::readInfo();
    // Nothing named: the interface says "Computer" and leaves the processor out.
    EXPECT_EQ(bare.model, "");
    EXPECT_EQ(bare.modelName, "");
    EXPECT_EQ(bare.chip, "");
    EXPECT_EQ(bare.memoryTotalBytes, 0);

    t.write("sys/class/dmi/id/sys_vendor", "Dell Inc.\n");
    t.write("sys/class/dmi/id/product_name", "XPS 13 9310\n");
    t.write("proc/cpuinfo", "model name\t: Test CPU\n");
    t.write("proc/meminfo", "MemTotal: 2048 kB\n");
    t.write("etc/os-release", "PRETTY_NAME=\"Test OS 1\"\n");
    auto info = SystemMetrics::readInfo();
    EXPECT_EQ(info, (SystemMetrics::Info{"Dell Inc. XPS 13 9310", "Dell Inc. XPS 13 9310", "Test CPU", 2048 * 1024, "Test OS 1"}));
}

TEST(SystemMetrics, MachineLineNamesAnUnknownModelInTheInterfaceLanguage)
{
    zelvo::testing::ScopedLanguage en(AppLanguage::en);
    const int64_t gb = 1'000'000'000;
    EXPECT_EQ(SystemMetrics::machineLine("Dell Inc. XPS 13 9310", "Intel Core i7", 16 * gb), "Dell Inc. XPS 13 9310 (Intel Core i7 · 16 GB)");
    EXPECT_EQ(SystemMetrics::machineLine("", "", 8 * gb), "Computer (8 GB)");
    // Memory counts in the same units as every other size: 16 GiB is 17.2 GB.
    EXPECT_EQ(SystemMetrics::machineLine("", "", 16LL << 30), "Computer (17 GB)");
    zelvo::testing::ScopedLanguage ja(AppLanguage::ja);
    EXPECT_EQ(SystemMetrics::machineLine("", "Cortex-A72", 4 * gb), "コンピュータ (Cortex-A72 · 4 GB)");
}

namespace {
// Capture mode with a temporary demo home, so the probe paths lie in a test folder.
struct DemoHome {
    test::TempDir home;
    test::ScopedEnv env;
    DemoHome()
    {
        env.set("ZELVO_CAPTURE", "1");
        env.set("ZELVO_DEMO_HOME", home.path().string());
    }
};
} // namespace

TEST(SystemMetrics, ProbeReportAndPermissions)
{
    DemoHome demo;
    const auto& home = demo.home;
    std::filesystem::create_directories(home / ".mozilla");
    std::filesystem::create_directories(home / ".local/share/keyrings");
    std::ofstream(home / ".thunderbird") << "x"; // a regular file is opened, not listed

    const auto paths = SystemMetrics::fdaProbePaths();
    ASSERT_EQ(paths.size(), 8u);
    EXPECT_EQ(paths[0], (home / ".local/share/recently-used.xbel").string());
    EXPECT_EQ(paths[7], (home / ".system/var/lib/polkit-1").string());

    const auto report = SystemMetrics::fdaProbeReport();
    ASSERT_EQ(report.size(), 8u);
    const std::string reasons[] = {"ENOENT", "ok", "ok", "ENOENT", "ok", "ENOENT", "ENOENT", "ENOENT"};
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(report[i].path, paths[i]);
        EXPECT_EQ(report[i].reason, reasons[i]) << paths[i];
        EXPECT_EQ(report[i].readable, reasons[i] == "ok") << paths[i];
    }

    // Capture mode with a demo home: granted without probing, Library writable; this system
    // withholds nothing from the user's own processes, and the detail says what keeps files out.
    zelvo::testing::ScopedLanguage zh(AppLanguage::zhHans);
    auto status = SystemMetrics::permissions();
    EXPECT_TRUE(status.fullDiskAccess);
    EXPECT_TRUE(status.canWriteLibrary);
    EXPECT_EQ(status.detail, "本应用以你的账户运行：你的账户能读取的文件它都能扫描，无需另外授权；系统文件和其他用户的文件受文件权限保护，会自动排除。");

    std::filesystem::remove_all(home / ".local");
    EXPECT_FALSE(SystemMetrics::permissions().canWriteLibrary);
}

// The system's own places the junk scan visits are named where this user may not remove what is in
// them (system logs need an administrator), and not where the user may, or where there is none.
TEST(SystemMetrics, LockedPlacesAreTheSystemPlacesThisUserCannotWrite)
{
    namespace fs = std::filesystem;
    test::TempDir root;
    fs::permissions(root.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                                     | fs::perms::others_read | fs::perms::others_exec);
    HomeLayout layout = HomeLayout::forDemoHome((root.path() / "home").string());
    layout.systemRoot = (root.path() / "system").string();
    fs::create_directories(layout.systemLogs());
    fs::permissions(layout.systemRoot, fs::perms::all, fs::perm_options::add);
    fs::permissions(root.path() / "system/var", fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(layout.systemLogs(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);

    const auto kinds = [&layout] {
        std::string text;
        for (const LockedPlace& place : SystemMetrics::lockedPlaces(layout))
            text += (place.kind == LockedPlace::Kind::systemLogs ? "logs:" : "crash:") + place.path + ";";
        return text;
    };
    // No crash folder on this system: only the logs, which an ordinary user cannot write in.
    const std::string logs = "logs:" + layout.systemLogs() + ";";
    if (::geteuid() == 0) {
        EXPECT_EQ(kinds(), "") << "root may remove anything there";
    }
    EXPECT_EQ(test::answerAsNobody(kinds), logs);

    // A shared crash folder anyone may write in (sticky, as the system makes it) is open to the user.
    fs::create_directories(layout.systemCrashReports());
    fs::permissions(layout.systemCrashReports(), fs::perms::all | fs::perms::sticky_bit);
    EXPECT_EQ(test::answerAsNobody(kinds), logs);
    fs::permissions(layout.systemCrashReports(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    EXPECT_EQ(test::answerAsNobody(kinds), logs + "crash:" + layout.systemCrashReports() + ";");
}

TEST(SystemMetrics, ProbeReportsRefusedFolder)
{
    DemoHome demo;
    const auto& home = demo.home;
    std::filesystem::create_directories(home / ".mozilla");
    std::filesystem::permissions(home.path(), std::filesystem::perms::all, std::filesystem::perm_options::add);
    std::filesystem::permissions(home / ".mozilla", std::filesystem::perms::none);

    EXPECT_TRUE(test::runUnprivileged([] {
        const auto report = SystemMetrics::fdaProbeReport();
        return report[1].reason == "EACCES" && !report[1].readable;
    }));
}

TEST(SystemMetrics, RealMachineInfoIsFilled)
{
    // The model may be unnamed (containers and virtual machines often have no firmware table).
    const auto info = SystemMetrics::info();
    EXPECT_FALSE(info.chip.empty());
    EXPECT_GT(info.memoryTotalBytes, 0);
    EXPECT_FALSE(info.osVersion.empty());
    const auto b = SystemMetrics::battery();
    EXPECT_GE(b.percent, 0);
    EXPECT_EQ(SystemMetrics::battery(), b);
}
