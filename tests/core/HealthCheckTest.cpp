/*
 * Feeds HealthCheck::run a made-up hardware snapshot, a permission state, an optional last
 * cleaning entry and a fixed clock, then checks the severity, order and wording of the findings.
 * machine() builds a snapshot that is healthy by default and fills its assessment through
 * HealthEvaluator, so the report tests also depend on the evaluator's thresholds. ids() reduces a
 * report to its finding ids in order, which lets one comparison cover both presence and ranking.
 * Tests that compare text hold a ScopedLanguage while they run, because the expected strings are
 * Simplified Chinese.
 */
#include "monitor/HealthCheck.h"
#include "monitor/HealthEvaluator.h"
#include "text/Format.h"

#include "I18nTesting.h"

#include <gtest/gtest.h>

using namespace zelvo;
using namespace std::chrono_literals;

namespace {

// A fixed instant in whole seconds keeps relative times and checkedAt independent of the wall
// clock.
const auto kNow = std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000));

// Free bytes and used percent are set separately and never reconciled, so a test can cross one
// limit without the other. The defaults agree: 400 GB free of 1 TB is 60% used.
HardwareStatus machine(int64_t free = 400'000'000'000, int used = 60, int cpu = 12, ThermalState thermal = ThermalState::nominal,
    MemoryPressure pressure = MemoryPressure::normal)
{
    HardwareStatus s;
    s.disk = DiskUsage::empty();
    s.disk.name = "debian-root";
    s.disk.totalBytes = 1'000'000'000'000;
    s.disk.freeBytes = free;
    s.disk.usedPercent = used;
    s.cpu.usagePercent = cpu;
    s.cpu.coreCount = 8;
    s.cpu.thermalState = thermal;
    s.memory = {.totalBytes = 16LL << 30, .usedBytes = 8LL << 30, .freeBytes = 8LL << 30, .usedPercent = 50, .pressure = pressure};
    // Computed last, from the values set above. A test that later changes the load or the disk
    // figures would keep a stale assessment; the battery is not an input here, so it can be set
    // afterwards.
    s.assessment = HealthEvaluator::assess(s.disk, cpu, thermal, pressure);
    return s;
}

const PermissionsStatus kGranted{true, true, "granted", {}};
const PermissionsStatus kDenied{false, true, "denied", {}};
// The time is in milliseconds: (1'800'000'000 - 30) * 1000 is exactly 30 seconds before kNow.
const CleanLogEntry kLog{.id = "1", .time = (1'800'000'000.0 - 30) * 1000, .kind = LogKind::clean, .releasedBytes = 1536, .summary = "", .details = {}};

std::vector<std::string> ids(const HealthReport& r)
{
    std::vector<std::string> out;
    for (const auto& f : r.findings)
        out.push_back(f.id);
    return out;
}

} // namespace

TEST(HealthCheck, SeverityMapping)
{
    EXPECT_EQ(HealthCheck::severity(HealthLevel::excellent), HealthSeverity::good);
    EXPECT_EQ(HealthCheck::severity(HealthLevel::good), HealthSeverity::info);
    EXPECT_EQ(HealthCheck::severity(HealthLevel::attention), HealthSeverity::attention);
    EXPECT_EQ(HealthCheck::severity(HealthLevel::critical), HealthSeverity::urgent);
    // Raw value 4 belongs to no severity, so the conversion gives an empty optional instead of an
    // invalid enumerator.
    EXPECT_EQ(healthSeverityFromRaw(4), std::nullopt);
    struct Row { int64_t free; int used; int64_t total; HealthSeverity s; };
    // Either measure can raise the severity and the worse one wins: 9'999'999'999 free bytes are
    // urgent at only 10% used, and 97% used is urgent with 500 GB free. A total of 0 is rated good
    // even at 100% used.
    const Row rows[] = {
        {0, 100, 0, HealthSeverity::good},
        {9'999'999'999, 10, 1'000'000'000'000, HealthSeverity::urgent},
        {500'000'000'000, 97, 1'000'000'000'000, HealthSeverity::urgent},
        {24'999'999'999, 50, 1'000'000'000'000, HealthSeverity::attention},
        {500'000'000'000, 90, 1'000'000'000'000, HealthSeverity::attention},
        {500'000'000'000, 80, 1'000'000'000'000, HealthSeverity::info},
        {500'000'000'000, 79, 1'000'000'000'000, HealthSeverity::good},
    };
    for (const auto& r : rows) {
        DiskUsage d = DiskUsage::empty();
        d.totalBytes = r.total;
        d.freeBytes = r.free;
        d.usedPercent = r.used;
        EXPECT_EQ(HealthCheck::diskSeverity(d), r.s) << r.free << " " << r.used;
    }
}

TEST(HealthCheck, HealthyMachine)
{
    zelvo::testing::ScopedLanguage zh(AppLanguage::zhHans);
    const auto r = HealthCheck::run(machine(), kGranted, kLog, kNow);
    EXPECT_EQ(r.severity, HealthSeverity::good);
    // With all severities equal, this is the base order of the findings.
    EXPECT_EQ(ids(r), (std::vector<std::string>{"disk", "cpu", "memory", "last-clean"}));
    EXPECT_EQ(r.headline, "本机健康度：极佳");
    EXPECT_EQ(r.summary, "体检一切正常：磁盘可用 400.0 GB，CPU 12%。之后我会安静待着，有情况再叫你。");
    // Sizes use decimal units, so 400'000'000'000 bytes read as 400.0 GB and not as a power-of-two
    // figure.
    EXPECT_EQ(r.findings[0].detail, "debian-root 可用 400.0 GB / 1 TB。");
    EXPECT_EQ(r.findings[1].detail, "当前负载 12%，8 核。");
    // The expected title goes through the same formatter, so this checks that the entry's
    // milliseconds and the given clock reach it correctly.
    EXPECT_EQ(r.findings[3].title, "最近一次清理：" + Format::relativeTime(kNow - 30s, kNow));
    EXPECT_EQ(r.findings[3].detail, kLog.localizedSummary());
    EXPECT_EQ(r.checkedAt, kNow);
    for (const auto& f : r.findings)
        EXPECT_EQ(f.severity, HealthSeverity::good) << f.id;
}

TEST(HealthCheck, NeverCleanedWithoutFullDiskAccess)
{
    zelvo::testing::ScopedLanguage zh(AppLanguage::zhHans);
    const auto r = HealthCheck::run(machine(), kDenied, std::nullopt, kNow);
    EXPECT_EQ(r.severity, HealthSeverity::info);
    // The missing access and the missing cleaning entry move ahead of the hardware lines;
    // last-clean otherwise comes last.
    EXPECT_EQ(ids(r), (std::vector<std::string>{"fda", "last-clean", "disk", "cpu", "memory"}));
    EXPECT_EQ(r.findings[1].title, "尚未清理过");
    // Only the opening is compared. size() counts UTF-8 bytes, so the cut falls on a character
    // boundary.
    EXPECT_EQ(r.summary.substr(0, std::string("体检一切正常").size()), "体检一切正常");
}

TEST(HealthCheck, CriticalDiskLeadsTheReport)
{
    zelvo::testing::ScopedLanguage zh(AppLanguage::zhHans);
    // 8 GB free is under the 10 GB limit and 98% is over the 97% limit, so both measures call for
    // urgent.
    const auto r = HealthCheck::run(machine(8'000'000'000, 98), kGranted, kLog, kNow);
    EXPECT_EQ(r.severity, HealthSeverity::urgent);
    ASSERT_EQ(r.findings[0].id, "disk");
    EXPECT_EQ(r.findings[0].title, "磁盘空间告急");
    EXPECT_EQ(r.findings[0].detail, "debian-root 可用 8.0 GB，已用 98%，建议清理一下。");
    EXPECT_EQ(r.summary, "磁盘空间告急，需要尽快处理。处理后我会继续安静待着。");
    EXPECT_EQ(r.headline, "本机健康度：告急");

    auto unnamed = machine(8'000'000'000, 98);
    // Without a volume name the detail falls back to a generic label for the system disk.
    unnamed.disk.name.clear();
    EXPECT_EQ(HealthCheck::run(unnamed, kGranted, kLog, kNow).findings[0].detail, "系统磁盘 可用 8.0 GB，已用 98%，建议清理一下。");
}

TEST(HealthCheck, MildThermalStateReplacesTheProcessorLine)
{
    zelvo::testing::ScopedLanguage zh(AppLanguage::zhHans);
    const auto r = HealthCheck::run(machine(400'000'000'000, 60, 12, ThermalState::fair), kGranted, kLog, kNow);
    // The cpu id is gone although a load of 12% is healthy: thermal takes its place instead of
    // being added.
    EXPECT_EQ(ids(r), (std::vector<std::string>{"thermal", "disk", "memory", "last-clean"}));
    EXPECT_EQ(r.findings[0].severity, HealthSeverity::info);
    EXPECT_EQ(r.findings[0].detail, "系统热状态轻微。");
    EXPECT_EQ(r.findings[0].symbol, "thermometer.high");
}

TEST(HealthCheck, AttentionSummaryCountsPressingFindings)
{
    zelvo::testing::ScopedLanguage zh(AppLanguage::zhHans);
    auto s = machine(400'000'000'000, 60, 95);
    // The battery is judged by run() itself, since assess() never receives it.
    s.battery = {.percent = 15, .charging = false, .present = true};
    const auto r = HealthCheck::run(s, kGranted, kLog, kNow);
    EXPECT_EQ(r.severity, HealthSeverity::attention);
    // Cpu and battery are the two findings counted in the summary; both rank ahead of the good
    // ones.
    EXPECT_EQ(ids(r), (std::vector<std::string>{"cpu", "battery", "disk", "memory", "last-clean"}));
    EXPECT_EQ(r.summary, "有 2 项需要留意，不算紧急；其余各项正常。之后我会安静待着，有严重情况再提醒你。");
    EXPECT_EQ(r.findings[0].detail, "当前负载 95%，可在「系统监视器」查看占用较高的进程。");
}

TEST(HealthCheck, LowBatteryThreshold)
{
    struct Row { BatteryStats battery; bool reported; };
    // The battery fields are percent, charging and present. 15% is the highest level reported, and
    // a charging or absent battery stays silent even at 5%.
    const Row rows[] = {
        {{15, false, true}, true},
        {{16, false, true}, false},
        {{5, true, true}, false},
        {{5, false, false}, false},
    };
    for (const auto& r : rows) {
        auto s = machine();
        s.battery = r.battery;
        const auto report = HealthCheck::run(s, kGranted, kLog, kNow);
        const auto list = ids(report);
        EXPECT_EQ(std::find(list.begin(), list.end(), "battery") != list.end(), r.reported) << r.battery.percent;
        EXPECT_FALSE(report.findings.empty());
    }
}
