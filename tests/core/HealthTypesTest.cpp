/*
 * Checks the value types that carry health results: the order and raw values of the levels, their
 * string forms, and the Chinese texts that a reason or assessment produces. A reason turns its
 * dimension and level into a title and its measurements into a detail, and an assessment joins the
 * two into a summary. No evaluator runs here; the reasons are built by hand, including
 * combinations the evaluator tests do not produce.
 */
#include "records/HealthTypes.h"

#include "I18nTesting.h"

#include <gtest/gtest.h>

using namespace zelvo;

TEST(HealthTypes, LevelsAreOrderedByRawValue)
{
    EXPECT_LT(HealthLevel::excellent, HealthLevel::good);
    EXPECT_LT(HealthLevel::good, HealthLevel::attention);
    EXPECT_LT(HealthLevel::attention, HealthLevel::critical);
    // Raw 3 is the highest level; the neighbours of the range on both sides, 4 and -1, are refused
    // instead of clamped.
    EXPECT_EQ(healthLevelFromRaw(3), HealthLevel::critical);
    EXPECT_EQ(healthLevelFromRaw(4), std::nullopt);
    EXPECT_EQ(healthLevelFromRaw(-1), std::nullopt);
}

TEST(HealthTypes, Texts)
{
    zelvo::testing::ScopedLanguage zh(AppLanguage::zhHans);
    EXPECT_EQ(text(HealthLevel::excellent), "极佳");
    EXPECT_EQ(text(HealthLevel::good), "良好");
    EXPECT_EQ(text(HealthLevel::attention), "需关注");
    EXPECT_EQ(text(HealthLevel::critical), "告急");
    EXPECT_EQ(text(MemoryPressure::normal), "正常");
    EXPECT_EQ(text(MemoryPressure::warning), "警告");
    EXPECT_EQ(text(MemoryPressure::critical), "严重");
    EXPECT_EQ(text(MemoryPressure::unknown), "未知");
}

TEST(HealthTypes, RawStrings)
{
    EXPECT_EQ(memoryPressureFromString("warning"), MemoryPressure::warning);
    // Matching is case-sensitive, so a stored string must have the exact lower-case form.
    EXPECT_EQ(memoryPressureFromString("Warning"), std::nullopt);
    EXPECT_EQ(toString(MemoryPressure::unknown), "unknown");
    EXPECT_EQ(healthDimensionFromString("thermal"), HealthReason::Dimension::thermal);
    EXPECT_EQ(toString(HealthReason::Dimension::memory), "memory");
}

TEST(HealthTypes, ReasonTitles)
{
    zelvo::testing::ScopedLanguage zh(AppLanguage::zhHans);
    using D = HealthReason::Dimension;
    using H = HealthLevel;
    struct Row { D d; H l; const char* title; };
    // Not every level has its own text. Memory uses one title for attention and good, and for cpu
    // only attention differs, with critical and good sharing a title.
    const Row rows[] = {
        {D::disk, H::critical, "磁盘空间告急"}, {D::disk, H::attention, "磁盘空间偏紧"}, {D::disk, H::good, "磁盘占用较多"},
        {D::thermal, H::critical, "机器严重过热"}, {D::thermal, H::attention, "机器温度较高"}, {D::thermal, H::good, "机器略有发热"},
        {D::memory, H::critical, "内存严重不足"}, {D::memory, H::attention, "内存压力偏大"}, {D::memory, H::good, "内存压力偏大"},
        {D::cpu, H::critical, "CPU 负载较高"}, {D::cpu, H::attention, "CPU 负载很高"}, {D::cpu, H::good, "CPU 负载较高"},
    };
    for (const auto& r : rows)
        EXPECT_EQ((HealthReason{.dimension = r.d, .level = r.l}.title()), r.title) << toString(r.d) << static_cast<int>(r.l);
}

TEST(HealthTypes, ReasonEqualityCoversAllFields)
{
    HealthReason a{.dimension = HealthReason::Dimension::memory, .level = HealthLevel::attention, .memoryPressure = MemoryPressure::warning};
    HealthReason b = a;
    EXPECT_EQ(a, b);
    b.memoryPressure = MemoryPressure::critical;
    EXPECT_NE(a, b);
    b = a;
    // The free space has no meaning for a memory reason, yet it still makes the two unequal:
    // equality does not look at the dimension to choose its fields.
    b.freeBytes = 1;
    EXPECT_NE(a, b);
}

TEST(HealthTypes, DetailsAndSummary)
{
    zelvo::testing::ScopedLanguage zh(AppLanguage::zhHans);
    using D = HealthReason::Dimension;
    const HealthReason disk{.dimension = D::disk, .level = HealthLevel::critical, .freeBytes = 8'000'000'000, .usedPercent = 98};
    EXPECT_EQ(disk.detail(), "可用 8.0 GB，已用 98%");
    // The summary is the title and the detail of the reason, joined by a middle dot.
    EXPECT_EQ((HealthAssessment{HealthLevel::critical, {disk}}.summary()), "磁盘空间告急 · 可用 8.0 GB，已用 98%");
    // No reasons gives no value at all, not an empty string, so callers must test for it.
    EXPECT_EQ(HealthAssessment{}.summary(), std::nullopt);
    EXPECT_EQ((HealthReason{.dimension = D::cpu, .level = HealthLevel::good, .cpuPercent = 75}.detail()), "当前负载 75%");
    EXPECT_EQ((HealthReason{.dimension = D::memory, .level = HealthLevel::attention, .memoryPressure = MemoryPressure::warning}.detail()), "系统内存压力：警告");
    // Heat details are worded from the level alone, as these reasons carry no thermal reading.
    EXPECT_EQ((HealthReason{.dimension = D::thermal, .level = HealthLevel::critical}.detail()), "系统热状态严重");
    EXPECT_EQ((HealthReason{.dimension = D::thermal, .level = HealthLevel::attention}.detail()), "系统热状态较高");
    EXPECT_EQ((HealthReason{.dimension = D::thermal, .level = HealthLevel::good}.detail()), "系统热状态轻微");
}

