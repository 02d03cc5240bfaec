/*
 * Checks the plain data records behind the hardware snapshot: their defaults, their conversion to
 * and from strings, their equality and the texts they show. No hardware is read; each test fills
 * in a record by hand. Language guards set the language wherever a displayed text is compared.
 */
#include "records/HardwareRecords.h"

#include "I18nTesting.h"

#include <gtest/gtest.h>

using namespace zelvo;

TEST(HardwareRecords, EmptyDiskIsUnmeasuredStartupDisk)
{
    const auto& d = DiskUsage::empty();
    // The stored name stays blank; displayName supplies a translated one on each call, so the same
    // object reads differently once the language changes.
    EXPECT_EQ(d.name, "");
    {
        // The inner block ends this guard before the German one begins.
        zelvo::testing::ScopedLanguage zh(AppLanguage::zhHans);
        EXPECT_EQ(d.displayName(), "系统磁盘");
    }
    zelvo::testing::ScopedLanguage de(AppLanguage::de);
    EXPECT_EQ(d.displayName(), "Systemlaufwerk");
    // A name that was set is shown as it is, in any language.
    EXPECT_EQ((DiskUsage{.name = "Samsung SSD 980 PRO 1TB"}).displayName(), "Samsung SSD 980 PRO 1TB");
    EXPECT_EQ(d.mountPoint, "/");
    EXPECT_EQ(d.totalBytes, 0);
    EXPECT_EQ(d.usedBytes, 0);
    EXPECT_EQ(d.freeBytes, 0);
    EXPECT_EQ(d.strictFreeBytes, 0);
    EXPECT_EQ(d.purgeableBytes, 0);
    EXPECT_EQ(d.usedPercent, 0);
    EXPECT_EQ(d.capacitySource, DiskCapacitySource::statfs);
}

TEST(HardwareRecords, EnumsParseOnlyTheirExactValues)
{
    // Parsing is case-sensitive and returns nullopt for unknown text instead of a default such as
    // unknown.
    EXPECT_EQ(thermalStateFromString("serious"), ThermalState::serious);
    EXPECT_EQ(thermalStateFromString("Serious"), std::nullopt);
    EXPECT_EQ(thermalStateFromString("hot"), std::nullopt);
    EXPECT_EQ(deviceKindFromString("timeMachine"), DeviceKind::timeMachine);
    EXPECT_EQ(deviceKindFromString("time-machine"), std::nullopt);
    EXPECT_EQ(deviceKindFromString("timemachine"), std::nullopt);
    EXPECT_EQ(diskCapacitySourceFromString("native"), DiskCapacitySource::native);
    EXPECT_EQ(temperatureSourceFromString("sysctl"), TemperatureSource::sysctl);
    // Going to text and back must give the same value, so the names in both directions have to
    // agree for the values listed.
    for (auto s : {ThermalState::nominal, ThermalState::fair, ThermalState::serious, ThermalState::critical, ThermalState::unknown})
        EXPECT_EQ(thermalStateFromString(toString(s)), s);
    for (auto k : {DeviceKind::disk, DeviceKind::timeMachine, DeviceKind::bluetooth, DeviceKind::other})
        EXPECT_EQ(deviceKindFromString(toString(k)), k);
}

TEST(HardwareRecords, OptionalFieldsDefault)
{
    // Designated initializers leave the fields not named at their defaults, and pressure must then
    // say unknown.
    MemoryStats m{.totalBytes = 8, .usedBytes = 4, .freeBytes = 4, .usedPercent = 50};
    EXPECT_EQ(m.pressure, MemoryPressure::unknown);
    CpuStats c{.model = "x", .coreCount = 2};
    EXPECT_FALSE(c.temperatureC.has_value());
    NetworkStats n;
    // An empty optional tells "not measured" apart from a measured zero or an empty text.
    EXPECT_FALSE(n.ipv4.has_value());
    ExternalDevice e;
    EXPECT_FALSE(e.totalBytes.has_value());
    EXPECT_FALSE(e.freeBytes.has_value());
}

TEST(HardwareRecords, SnapshotEqualityComparesEveryField)
{
    HardwareStatus a;
    a.devices.push_back(ExternalDevice{.id = "/media/u/X", .name = "X", .mountPoint = "/media/u/X", .totalBytes = 100, .freeBytes = 50});
    HardwareStatus b = a;
    EXPECT_EQ(a, b);
    // The difference sits inside a vector element, so equality has to reach into the nested
    // records.
    b.devices[0].freeBytes = 49;
    EXPECT_NE(a, b);
    // Starting again from a copy leaves exactly one difference per check; otherwise the previous
    // change would hide a field that isn't compared.
    b = a;
    b.timestamp += std::chrono::seconds(1);
    EXPECT_NE(a, b);
    b = a;
    // The level is left alone, so the added reason by itself must make the snapshots differ.
    b.assessment.reasons.push_back(HealthReason{.dimension = HealthReason::Dimension::cpu, .level = HealthLevel::good, .cpuPercent = 70});
    EXPECT_NE(a, b);
}

TEST(HardwareRecords, HealthTextFollowsTheAssessmentLevel)
{
    zelvo::testing::ScopedLanguage zh(AppLanguage::zhHans);
    HardwareStatus s;
    // Only the level is set and the reasons stay empty, so health and healthText can't depend on
    // them here.
    s.assessment.level = HealthLevel::attention;
    EXPECT_EQ(s.health(), HealthLevel::attention);
    EXPECT_EQ(s.healthText(), text(HealthLevel::attention));
    // The literal pins the wording, which the comparison with text alone would not.
    EXPECT_EQ(s.healthText(), "需关注");
}
