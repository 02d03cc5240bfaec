// The dashboard's heading, status strip and summary cards.
#include "presenters/DashboardRules.h"

#include "I18nTesting.h"

#include <gtest/gtest.h>

using namespace zelvo;
using namespace zelvo::app;

namespace {

// Makes a snapshot whose figures differ from one another, so a text that picks the wrong field
// shows a wrong number. The purgeable bytes do not change the free bytes, and usedPercent is set
// by itself: the byte counts alone would give about 75.3.
HardwareStatus hardware(DiskCapacitySource source, int64_t purgeable)
{
    HardwareStatus h;
    h.chip = "AMD Ryzen 7";
    h.osVersion = "Debian 12";
    h.disk.name = "root";
    h.disk.totalBytes = 500'000'000'000;
    h.disk.freeBytes = 123'400'000'000;
    h.disk.strictFreeBytes = 100'000'000'000;
    h.disk.purgeableBytes = purgeable;
    h.disk.usedPercent = 75;
    h.disk.capacitySource = source;
    h.memory.usedPercent = 63;
    h.memory.usedBytes = 5'000'000'000;
    h.cpu.usagePercent = 40;
    h.battery.present = true;
    h.battery.percent = 81;
    return h;
}

} // namespace

// The pairs sit on both sides of each limit: 39 and 40, 74 and 75. A load equal to a limit belongs
// to the higher rating.
TEST(DashboardRules, CpuRating)
{
    zelvo::testing::ScopedLanguage zh(AppLanguage::zhHans);
    const std::vector<std::pair<int, std::string>> cases = {{0, "优良"}, {39, "优良"}, {40, "正常"},
                                                            {74, "正常"}, {75, "偏高"}, {100, "偏高"}};
    for (const auto& [load, text] : cases)
        EXPECT_EQ(cpuLoadText(load), text) << load;
}

// Without a snapshot the figures read zero, and a load of 0 still gets its rating. The battery
// says it is being detected, which differs from the "no battery" text of a snapshot whose battery
// is absent.
TEST(DashboardRules, StripWithoutSnapshot)
{
    zelvo::testing::ScopedLanguage zh(AppLanguage::zhHans);
    const StripTexts t = stripTexts(std::nullopt);
    EXPECT_EQ(t.diskFraction, 0);
    EXPECT_EQ(t.diskTitle, "系统磁盘 存储空间");
    EXPECT_EQ(t.diskFree, "0 B 可用");
    EXPECT_EQ(t.diskTotal, "/ 0 B");
    EXPECT_EQ(t.diskNote, "");
    EXPECT_EQ(t.diskTooltip, "");
    EXPECT_EQ(t.memoryPercent, "0%");
    EXPECT_EQ(t.memoryUsed, "(0 B)");
    EXPECT_EQ(t.cpu, "0% 优良");
    EXPECT_EQ(t.battery, "检测中");
}

// The footer takes chip and system from the machine information until there is a snapshot, then
// from the snapshot even though both are passed.
TEST(DashboardRules, TheMachineIsNamedAsItNamesItselfBeforeAndAfterTheFirstSnapshot)
{
    const SystemMetrics::Info machine{"LENOVO ThinkPad T14", "LENOVO ThinkPad T14", "Intel(R) Core(TM) i5-1135G7", 0,
                                      "Debian GNU/Linux 12 (bookworm)"};
    EXPECT_EQ(dashboardFooter(std::nullopt, machine), "Intel(R) Core(TM) i5-1135G7 · Debian GNU/Linux 12 (bookworm)");
    // With the chip left empty the separator goes too, so no stray dot stands before the system
    // name.
    SystemMetrics::Info osOnly;
    osOnly.osVersion = "Arch Linux";
    EXPECT_EQ(dashboardFooter(std::nullopt, osOnly), "Arch Linux");
    HardwareStatus snapshot = hardware(DiskCapacitySource::native, 0);
    EXPECT_EQ(dashboardFooter(snapshot, machine), "AMD Ryzen 7 · Debian 12");
}

TEST(DashboardRules, StripDiskLines)
{
    zelvo::testing::ScopedLanguage zh(AppLanguage::zhHans);
    // A native disk without purgeable space: no third line, but the four-value tooltip.
    StripTexts t = stripTexts(hardware(DiskCapacitySource::native, 0));
    // The fraction follows usedPercent, not the byte counts. Since 0.75 is exact in binary, plain
    // equality is enough here.
    EXPECT_EQ(t.diskFraction, 0.75);
    // The disk name is put in capitals: "root" becomes "ROOT".
    EXPECT_EQ(t.diskTitle, "ROOT 存储空间");
    EXPECT_EQ(t.diskFree, "123.4 GB 可用");
    EXPECT_EQ(t.diskTotal, "/ 500 GB");
    EXPECT_EQ(t.diskNote, "");
    EXPECT_EQ(t.diskTooltip, "123.4 GB 可用 / 500 GB 总共 · 含约 0 B 系统可清除空间 · 立即空闲 100.0 GB");
    EXPECT_EQ(t.memoryPercent, "63%");
    EXPECT_EQ(t.memoryUsed, "(5.0 GB)");
    EXPECT_EQ(t.cpu, "40% 正常");
    EXPECT_EQ(t.battery, "81%");

    // A statfs disk with purgeable space: the purgeable line wins, the tooltip is the strict form.
    t = stripTexts(hardware(DiskCapacitySource::statfs, 2'500'000'000));
    EXPECT_EQ(t.diskNote, "含约 2.5 GB 系统可清除空间 · 立即空闲 100.0 GB");
    EXPECT_EQ(t.diskTooltip, "123.4 GB 可用 / 500 GB 总共（严格空闲口径，未计入系统可清除空间）");
    // The same source with no purgeable bytes falls back to the strict-free note. So the note has
    // three outcomes here: the purgeable line, the strict note for statfs, and nothing for a
    // native disk without purgeable space.
    t = stripTexts(hardware(DiskCapacitySource::statfs, 0));
    EXPECT_EQ(t.diskNote, "严格空闲口径（未计入系统可清除空间）");

    HardwareStatus desktop = hardware(DiskCapacitySource::native, 0);
    desktop.battery.present = false;
    EXPECT_EQ(stripTexts(desktop).battery, "无电池");
    // An empty name gives the same general title as having no snapshot.
    desktop.disk.name.clear();
    EXPECT_EQ(stripTexts(desktop).diskTitle, "系统磁盘 存储空间");
}

// The current time is passed in, so the age is exactly five seconds however slowly the test runs.
TEST(DashboardRules, Subtitle)
{
    zelvo::testing::ScopedLanguage zh(AppLanguage::zhHans);
    const auto now = std::chrono::system_clock::now();
    EXPECT_EQ(dashboardSubtitle(std::nullopt, now), "最近一次深度检测：尚未检测 · 核心模块运行平稳");
    EXPECT_EQ(dashboardSubtitle(now - std::chrono::seconds(5), now), "最近一次深度检测：刚刚 · 核心模块运行平稳");
}

TEST(DashboardRules, CleanCard)
{
    zelvo::testing::ScopedLanguage zh(AppLanguage::zhHans);
    CleanCardTexts t = cleanCardTexts(std::nullopt);
    EXPECT_EQ(t.value, "0");
    EXPECT_EQ(t.unit, "B");
    EXPECT_EQ(t.tag, "状态良好");
    EXPECT_EQ(t.tagTone, Kit::TagTone::neutral);
    EXPECT_FALSE(t.canClean);
    EXPECT_EQ(t.itemsText, "包含应用缓存、系统运行日志以及废纸篓残留，共 0 项。");
    // Just the two totals are set and there are no categories, so the card must read the totals
    // and not add up items. Any change from zero bytes here also switches the tag, its tone and
    // the clean button.
    CleanScanResult scan;
    scan.totalBytes = 3'000'000;
    scan.totalItems = 1;
    t = cleanCardTexts(scan);
    EXPECT_EQ(t.value, "3.00");
    EXPECT_EQ(t.unit, "MB");
    EXPECT_EQ(t.tag, "建议优化");
    EXPECT_EQ(t.tagTone, Kit::TagTone::green);
    EXPECT_TRUE(t.canClean);
    // Declared later in the same scope, this takes over from the Chinese setting for the rest of
    // the test. One item calls for the singular in English.
    zelvo::testing::ScopedLanguage en(AppLanguage::en);
    EXPECT_EQ(cleanCardTexts(scan).itemsText, "Includes app caches, system logs and Trash leftovers — 1 item in total.");
}

TEST(DashboardRules, UninstallCard)
{
    zelvo::testing::ScopedLanguage zh(AppLanguage::zhHans);
    UninstallCardTexts t = uninstallCardTexts(std::nullopt);
    EXPECT_EQ(t.leftovers, "0 个残留");
    EXPECT_EQ(t.idle, "/ 0 个长期闲置");
    EXPECT_EQ(t.tag, "干净");
    EXPECT_EQ(t.tagTone, Kit::TagTone::neutral);
    EXPECT_EQ(t.removeLeftovers, "清除残留（0 B）");
    UninstallScanResult scan;
    // Two applications, one of them idle: the installed count must say 2 and the idle count 1. The
    // leftover size comes from orphanBytes, as the orphan itself is left at its defaults.
    scan.apps = {InstalledApp{}, InstalledApp{}};
    scan.apps[1].idle = true;
    scan.orphans = {OrphanItem{}};
    scan.orphanBytes = 1536;
    t = uninstallCardTexts(scan);
    EXPECT_EQ(t.leftovers, "1 个残留");
    EXPECT_EQ(t.idle, "/ 1 个长期闲置");
    EXPECT_EQ(t.apps, "彻底清除已卸载软件的遗留缓存及支持库，本机已安装 2 个应用。");
    EXPECT_EQ(t.tag, "发现残留");
    EXPECT_EQ(t.tagTone, Kit::TagTone::rose);
    EXPECT_EQ(t.removeLeftovers, "清除残留（1.5 KB）");
    zelvo::testing::ScopedLanguage en(AppLanguage::en);
    EXPECT_EQ(uninstallCardTexts(scan).leftovers, "1 leftover");
}
