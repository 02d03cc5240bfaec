/*
 * Pins down the limits at which HealthEvaluator rates disk, cpu, heat and memory, and how assess()
 * combines the four ratings. The single-dimension tests probe values on both sides of each limit.
 * The assess() tests then check that the overall level is the worst one found and that the reasons
 * come out most severe first, each with its own measurements. HealthCheck's tests build their
 * snapshots through the same assess(), so a changed limit shows up there too.
 */
#include "monitor/HealthEvaluator.h"

#include "I18nTesting.h"

#include <gtest/gtest.h>

using namespace zelvo;
using D = HealthReason::Dimension;

namespace {
// Free bytes and percent are independent inputs, which lets a row hold one harmless while the
// other crosses its limit.
DiskUsage disk(int64_t free, int usedPercent, int64_t total = 1'000'000'000'000)
{
    DiskUsage d = DiskUsage::empty();
    d.totalBytes = total;
    d.freeBytes = free;
    d.usedPercent = usedPercent;
    return d;
}
// Far above the 25 GB limit, so in rows that use it only the percentage can lower the level.
constexpr int64_t kPlenty = 500'000'000'000;
} // namespace

TEST(HealthEvaluator, DiskLevelBoundaries)
{
    struct Row { int64_t free; int used; int64_t total; HealthLevel level; };
    // Free space is critical below 10 GB and attention below 25 GB; exactly 10'000'000'000 is
    // already attention and exactly 25'000'000'000 is excellent. The percentage limits are
    // inclusive: 80 is good, 90 attention, 97 critical. The last row has a total of 0 and is
    // excellent despite 100% used and nothing free.
    const Row rows[] = {
        {9'999'999'999, 10, 1'000'000'000'000, HealthLevel::critical},
        {10'000'000'000, 50, 1'000'000'000'000, HealthLevel::attention},
        {24'999'999'999, 50, 1'000'000'000'000, HealthLevel::attention},
        {25'000'000'000, 50, 1'000'000'000'000, HealthLevel::excellent},
        {kPlenty, 97, 1'000'000'000'000, HealthLevel::critical},
        {kPlenty, 96, 1'000'000'000'000, HealthLevel::attention},
        {kPlenty, 90, 1'000'000'000'000, HealthLevel::attention},
        {kPlenty, 89, 1'000'000'000'000, HealthLevel::good},
        {kPlenty, 80, 1'000'000'000'000, HealthLevel::good},
        {kPlenty, 79, 1'000'000'000'000, HealthLevel::excellent},
        {0, 100, 0, HealthLevel::excellent},
    };
    for (const auto& r : rows)
        EXPECT_EQ(HealthEvaluator::disk(disk(r.free, r.used, r.total)), r.level) << r.free << " " << r.used;
}

TEST(HealthEvaluator, OtherDimensionLevels)
{
    EXPECT_EQ(HealthEvaluator::cpu(69), HealthLevel::excellent);
    EXPECT_EQ(HealthEvaluator::cpu(70), HealthLevel::good);
    EXPECT_EQ(HealthEvaluator::cpu(89), HealthLevel::good);
    EXPECT_EQ(HealthEvaluator::cpu(90), HealthLevel::attention);
    // Load alone never goes beyond attention, even at 100%.
    EXPECT_EQ(HealthEvaluator::cpu(100), HealthLevel::attention);
    EXPECT_EQ(HealthEvaluator::thermal(ThermalState::nominal), HealthLevel::excellent);
    EXPECT_EQ(HealthEvaluator::thermal(ThermalState::fair), HealthLevel::good);
    EXPECT_EQ(HealthEvaluator::thermal(ThermalState::serious), HealthLevel::attention);
    EXPECT_EQ(HealthEvaluator::thermal(ThermalState::critical), HealthLevel::critical);
    // An unknown reading counts as excellent, so a machine that cannot report its heat raises no
    // alarm. Memory pressure below follows the same rule.
    EXPECT_EQ(HealthEvaluator::thermal(ThermalState::unknown), HealthLevel::excellent);
    EXPECT_EQ(HealthEvaluator::memory(MemoryPressure::normal), HealthLevel::excellent);
    EXPECT_EQ(HealthEvaluator::memory(MemoryPressure::unknown), HealthLevel::excellent);
    // Memory has no step at good: a warning goes straight from excellent to attention.
    EXPECT_EQ(HealthEvaluator::memory(MemoryPressure::warning), HealthLevel::attention);
    EXPECT_EQ(HealthEvaluator::memory(MemoryPressure::critical), HealthLevel::critical);
}

TEST(HealthEvaluator, AssessListsReasonsMostSevereFirst)
{
    // The name appears only in failure messages; reasons holds the expected dimensions and levels
    // in their exact order.
    struct Row {
        const char* name;
        DiskUsage disk;
        int cpu;
        ThermalState thermal;
        MemoryPressure memory;
        HealthLevel level;
        std::vector<std::pair<D, HealthLevel>> reasons;
    };
    // A dimension rated excellent leaves no reason, so healthy rows expect an empty list. Reasons
    // are sorted by level first and by a fixed dimension order on ties. In the last row disk at
    // 99% and memory are both critical and lead in that order, then thermal and cpu at 75% follow,
    // both good.
    const Row rows[] = {
        {"all healthy", disk(kPlenty, 50), 10, ThermalState::nominal, MemoryPressure::normal, HealthLevel::excellent, {}},
        {"unmeasured disk", disk(0, 0, 0), 10, ThermalState::unknown, MemoryPressure::unknown, HealthLevel::excellent, {}},
        {"cpu 69", disk(kPlenty, 50), 69, ThermalState::nominal, MemoryPressure::normal, HealthLevel::excellent, {}},
        {"cpu 70", disk(kPlenty, 50), 70, ThermalState::nominal, MemoryPressure::normal, HealthLevel::good, {{D::cpu, HealthLevel::good}}},
        {"cpu 95", disk(kPlenty, 50), 95, ThermalState::nominal, MemoryPressure::normal, HealthLevel::attention, {{D::cpu, HealthLevel::attention}}},
        {"disk before cpu at equal level", disk(20'000'000'000, 50), 95, ThermalState::nominal, MemoryPressure::normal, HealthLevel::attention,
         {{D::disk, HealthLevel::attention}, {D::cpu, HealthLevel::attention}}},
        {"critical thermal before good disk", disk(kPlenty, 85), 10, ThermalState::critical, MemoryPressure::normal, HealthLevel::critical,
         {{D::thermal, HealthLevel::critical}, {D::disk, HealthLevel::good}}},
        {"memory warning", disk(kPlenty, 50), 10, ThermalState::nominal, MemoryPressure::warning, HealthLevel::attention, {{D::memory, HealthLevel::attention}}},
        {"everything", disk(5'000'000'000, 99), 75, ThermalState::fair, MemoryPressure::critical, HealthLevel::critical,
         {{D::disk, HealthLevel::critical}, {D::memory, HealthLevel::critical}, {D::thermal, HealthLevel::good}, {D::cpu, HealthLevel::good}}},
    };
    for (const auto& r : rows) {
        const auto a = HealthEvaluator::assess(r.disk, r.cpu, r.thermal, r.memory);
        EXPECT_EQ(a.level, r.level) << r.name;
        // A fatal check, because the loop below indexes both lists. A wrong size therefore ends
        // the whole test, and later rows do not run.
        ASSERT_EQ(a.reasons.size(), r.reasons.size()) << r.name;
        for (size_t i = 0; i < r.reasons.size(); ++i) {
            EXPECT_EQ(a.reasons[i].dimension, r.reasons[i].first) << r.name << " #" << i;
            EXPECT_EQ(a.reasons[i].level, r.reasons[i].second) << r.name << " #" << i;
        }
    }
}

TEST(HealthEvaluator, ReasonsCarryTheirMeasurements)
{
    zelvo::testing::ScopedLanguage zh(AppLanguage::zhHans);
    // Nominal heat adds no reason, which leaves three. Memory and cpu are both at attention, and
    // memory comes first.
    const auto a = HealthEvaluator::assess(disk(8'000'000'000, 98), 92, ThermalState::nominal, MemoryPressure::warning);
    ASSERT_EQ(a.reasons.size(), 3u);
    // Whole reasons are compared. Fields not named here keep their defaults, so a cpu or memory
    // value leaking into the disk reason would fail the check.
    EXPECT_EQ(a.reasons[0], (HealthReason{.dimension = D::disk, .level = HealthLevel::critical, .freeBytes = 8'000'000'000, .usedPercent = 98}));
    EXPECT_EQ(a.reasons[1], (HealthReason{.dimension = D::memory, .level = HealthLevel::attention, .memoryPressure = MemoryPressure::warning}));
    EXPECT_EQ(a.reasons[2], (HealthReason{.dimension = D::cpu, .level = HealthLevel::attention, .cpuPercent = 92}));
    EXPECT_EQ(a.reasons[2].title(), "CPU 负载很高");
}
