/*
 * Feeds made-up proc and sys files to the processor and memory readers and checks the figures they
 * derive. Each fixture owns a file tree and installs a probe that reads from it, so a test moves
 * the counters by rewriting proc/stat between samples. The sampler remembers the previous counters
 * and load, which makes the order of writes and reads part of each processor test. Memory figures
 * are checked row by row, each with a fixture of its own.
 */
#include "monitor/CpuSampler.h"
#include "monitor/MemoryMetrics.h"
#include "platform/SystemProbe.h"

#include "SysFixtureTree.h"

#include <gtest/gtest.h>

using namespace zelvo;
using platform::LinuxSystemProbe;
using platform::SystemProbe;

namespace {

std::string statLine(int cpu, uint64_t busy, uint64_t idle)
{
    // All busy time goes into the first column and idle time into the fourth. The rest are zero,
    // so a processor's total is simply busy plus idle.
    return "cpu" + std::to_string(cpu) + " " + std::to_string(busy) + " 0 0 " + std::to_string(idle) + " 0 0 0 0 0 0\n";
}

struct CpuFixture {
    SysFixtureTree tree;
    // Declared after tree because it is built from the tree's paths. Members are destroyed in
    // reverse order, so the guard also goes before the tree does.
    SystemProbe::Scoped guard{std::make_shared<LinuxSystemProbe>(platform::ProbeRoots{tree.proc(), tree.sys(), tree.etc()})};

    // Per-processor cumulative busy and idle ticks.
    void ticks(std::initializer_list<std::pair<uint64_t, uint64_t>> cpus)
    {
        // The summary line stays at zero, so the expected loads can only come from the
        // per-processor lines.
        std::string text = "cpu  0 0 0 0 0 0 0 0 0 0\n";
        int i = 0;
        for (auto [busy, idle] : cpus)
            text += statLine(i++, busy, idle);
        tree.write("proc/stat", text);
    }
};

} // namespace

TEST(CpuSampler, FirstSampleIsZeros)
{
    CpuFixture f;
    f.ticks({{100, 100}, {100, 100}, {5, 5}});
    CpuSampler s;
    // With no earlier sample there is no difference to take, so the result is 0 and not the 50 %
    // that the raw counters would give.
    auto [load, perCore] = s.cpuUsage();
    EXPECT_EQ(load, 0);
    EXPECT_EQ(perCore, (std::vector<int>{0, 0, 0}));
}

TEST(CpuSampler, DifferencesAndSmoothing)
{
    CpuFixture f;
    CpuSampler s;
    f.ticks({{0, 0}, {0, 0}});
    s.cpuUsage();
    f.ticks({{25, 75}, {25, 75}}); // 25 % each: first smoothed value is the plain average
    EXPECT_EQ(s.cpuUsage().first, 25);
    f.ticks({{75, 125}, {125, 75}}); // differences 50/100 and 100/100
    // Only the load is smoothed. The per-processor values are the shares of this interval alone,
    // and their mean of 75 is what enters the smoothing.
    auto [load, perCore] = s.cpuUsage();
    EXPECT_EQ(perCore, (std::vector<int>{50, 100}));
    EXPECT_EQ(load, 45); // 75 * 0.4 + 25 * 0.6
}

TEST(CpuSampler, UnchangedAndBackwardCounters)
{
    CpuFixture f;
    CpuSampler s;
    f.ticks({{100, 100}, {100, 100}});
    s.cpuUsage();
    f.ticks({{100, 100}, {50, 20}}); // first unchanged, second reset below its previous count
    EXPECT_EQ(s.cpuUsage().second, (std::vector<int>{0, 0}));
    // The previous sample became the baseline although it reported 0: the first processor adds 50
    // busy ticks out of 100, the second 50 out of 50.
    f.ticks({{150, 150}, {100, 20}}); // measured from the reset counters
    EXPECT_EQ(s.cpuUsage().second, (std::vector<int>{50, 100}));
}

TEST(CpuSampler, ProcessorCountChangeAndMissingCounters)
{
    CpuFixture f;
    CpuSampler s;
    f.ticks({{0, 0}, {0, 0}});
    s.cpuUsage();
    f.ticks({{50, 50}, {50, 50}, {0, 0}});
    // A changed processor count discards the old baseline for all of them. The first two were busy
    // for 50 of 100 ticks, yet they report 0 until the next sample.
    EXPECT_EQ(s.cpuUsage().second, (std::vector<int>{0, 0, 0}));
    f.ticks({{100, 100}, {100, 100}, {100, 0}});
    EXPECT_EQ(s.cpuUsage().second, (std::vector<int>{50, 50, 100}));
    // Without processor lines the list is empty, not filled with zeros.
    f.tree.write("proc/stat", "intr 0\n");
    auto [load, perCore] = s.cpuUsage();
    EXPECT_EQ(load, 0);
    EXPECT_TRUE(perCore.empty());
}

TEST(CpuSampler, TemperatureFromSensorsIsRoundedAndReused)
{
    CpuFixture f;
    f.ticks({{0, 0}});
    f.tree.write("sys/class/hwmon/hwmon0/name", "k10temp\n");
    f.tree.write("sys/class/hwmon/hwmon0/temp1_input", "48260\n");
    f.tree.write("sys/class/hwmon/hwmon0/temp1_label", "Tctl\n");
    CpuSampler s;
    auto [value, source] = s.readTemperature();
    // The input is in thousandths of a degree: 48260 is 48.26, rounded to one decimal.
    EXPECT_EQ(value, 48.3);
    EXPECT_EQ(source, TemperatureSource::powermetrics);
    f.tree.write("sys/class/hwmon/hwmon0/temp1_input", "70000\n");
    EXPECT_EQ(s.readTemperature().first, 48.3); // within the 20 s reuse

    CpuFixture none;
    // A sampler of its own is needed here, since s would still answer with the value it holds.
    CpuSampler s2;
    EXPECT_EQ(s2.readTemperature(), (std::pair<std::optional<double>, TemperatureSource>{std::nullopt, TemperatureSource::unavailable}));
}

TEST(MemoryMetrics, UsedFreeSwapAndPercent)
{
    struct Row {
        const char* name;
        std::string meminfo;
        int64_t total, used, swapUsed;
        int percent;
    };
    // Amounts are in kB of 1024 bytes. In the first row 1000 - 250 = 750 kB are used, which is
    // 768000 bytes or 75 %. In the second, 100 + 50 + 200 + 50 = 400 kB count as free, leaving 600
    // kB used.
    const Row rows[] = {
        {"available estimate", "MemTotal: 1000 kB\nMemAvailable: 250 kB\nMemFree: 10 kB\nSwapTotal: 100 kB\nSwapFree: 40 kB\n", 1024000, 768000, 61440, 75},
        {"no estimate: free and caches", "MemTotal: 1000 kB\nMemFree: 100 kB\nBuffers: 50 kB\nCached: 200 kB\nSReclaimable: 50 kB\n", 1024000, 614400, 0, 60},
        {"available above total", "MemTotal: 1000 kB\nMemAvailable: 2000 kB\n", 1024000, 0, 0, 0},
        {"zero total", "MemTotal: 0 kB\nMemAvailable: 0 kB\n", 0, 0, 0, 0},
        {"unreadable", "", 0, 0, 0, 0},
        {"absurd total", "MemTotal: 99999999999999999 kB\nMemAvailable: 250 kB\n", 0, 0, 0, 0},
        {"negative estimate", "MemTotal: 1000 kB\nMemAvailable: -5 kB\nMemFree: 500 kB\n", 1024000, 512000, 0, 50},
    };
    // Bad input must still give consistent figures: an estimate above the total means nothing is
    // used, a negative one falls back to the free memory, and a total that would overflow 64 bits
    // once turned into bytes counts as 0.
    for (const auto& r : rows) {
        CpuFixture f;
        if (!r.meminfo.empty())
            f.tree.write("proc/meminfo", r.meminfo);
        f.tree.write("proc/pressure/memory", "some avg10=0.00 avg60=0 avg300=0 total=0\nfull avg10=0.00 avg60=0 avg300=0 total=0\n");
        const auto m = MemoryMetrics::sample();
        EXPECT_EQ(m.totalBytes, r.total) << r.name;
        EXPECT_EQ(m.usedBytes, r.used) << r.name;
        EXPECT_EQ(m.freeBytes, r.total - r.used) << r.name;
        EXPECT_EQ(m.usedPercent, r.percent) << r.name;
        EXPECT_EQ(m.swapUsedBytes, r.swapUsed) << r.name;
        EXPECT_EQ(m.pressure, MemoryPressure::normal) << r.name;
    }
}
