/*
 * Pins when a disk or thermal warning may be given again and how the memory of earlier warnings is
 * stored. The decisions take the measurement, the memory and the present time as arguments, so a
 * fixed clock and hand-built memories stand in for waiting. The last test joins both halves: it
 * decodes extreme stored values and passes them to the decisions.
 */
#include "monitor/AlertPolicy.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace zelvo;
using namespace std::chrono_literals;
using AlertPolicy::Memory;

namespace {
// Free bytes and percentage are set independently and need not agree with the total, so a row can
// trip one limit without the other.
DiskUsage disk(int64_t free, int usedPercent)
{
    DiskUsage d = DiskUsage::empty();
    d.totalBytes = 1'000'000'000'000;
    d.freeBytes = free;
    d.usedPercent = usedPercent;
    return d;
}
const auto kNow = std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000));
} // namespace

TEST(AlertPolicy, DiskDecision)
{
    const Memory empty;
    const Memory recent{.diskAlertAt = kNow - 60s, .diskAlertFreeBytes = 2'000'000'000};
    const Memory atCooldown{.diskAlertAt = kNow - 43'200s, .diskAlertFreeBytes = 2'000'000'000};
    const Memory recentNoBytes{.diskAlertAt = kNow - 60s};
    const Memory future{.diskAlertAt = kNow + 3600s, .diskAlertFreeBytes = 2'000'000'000};
    struct Row { const char* name; DiskUsage d; Memory m; bool alert; };
    // The repeat rules at their edges: 43,200 s after an alert it may sound again, the boundary
    // included. Within that time free space must fall strictly below half of the remembered 2 GB,
    // so 900 MB alerts and exactly 1 GB does not. A remembered time in the future counts as still
    // within the cooldown.
    const Row rows[] = {
        {"critical, empty memory", disk(2'000'000'000, 99), empty, true},
        {"same problem within cooldown", disk(2'000'000'000, 99), recent, false},
        {"below half of last alert", disk(900'000'000, 99), recent, true},
        {"exactly half", disk(1'000'000'000, 99), recent, false},
        {"half without remembered bytes", disk(900'000'000, 99), recentNoBytes, false},
        {"healthy disk", disk(50'000'000'000, 50), empty, false},
        {"98 percent used", disk(20'000'000'000, 98), empty, true},
        {"at the cooldown", disk(2'000'000'000, 99), atCooldown, true},
        {"clock set back", disk(2'000'000'000, 99), future, false},
        {"clock set back, halved", disk(900'000'000, 99), future, true},
        {"unmeasured", DiskUsage::empty(), empty, false},
    };
    for (const auto& r : rows)
        EXPECT_EQ(AlertPolicy::shouldAlertDisk(r.d, r.m, kNow), r.alert) << r.name;
}

TEST(AlertPolicy, ThermalDecision)
{
    EXPECT_FALSE(AlertPolicy::shouldAlertThermal(ThermalState::serious, Memory{}, kNow));
    EXPECT_TRUE(AlertPolicy::shouldAlertThermal(ThermalState::critical, Memory{}, kNow));
    EXPECT_FALSE(AlertPolicy::shouldAlertThermal(ThermalState::critical, Memory{.thermalAlertAt = kNow - 11h}, kNow));
    EXPECT_TRUE(AlertPolicy::shouldAlertThermal(ThermalState::critical, Memory{.thermalAlertAt = kNow - 12h}, kNow));
}

TEST(AlertPolicy, MemoryStoredForm)
{
    EXPECT_EQ(Memory{}.encode(), "{}");
    // Stored times count seconds from 978,307,200 s after the system clock's epoch, so this one is
    // written as 100.
    const Memory thermalOnly{.thermalAlertAt = std::chrono::system_clock::time_point(std::chrono::seconds(978'307'200 + 100))};
    const auto j = nlohmann::json::parse(thermalOnly.encode());
    ASSERT_EQ(j.size(), 1u);
    EXPECT_DOUBLE_EQ(j["thermalAlertAt"].get<double>(), 100.0);

    const Memory full{.diskAlertAt = kNow - 60s, .diskAlertFreeBytes = 123, .thermalAlertAt = kNow};
    EXPECT_EQ(Memory::decode(full.encode()), full);
    // An empty object is a valid, empty memory; a wrong type in one field rejects everything, told
    // apart as nullopt.
    EXPECT_EQ(Memory::decode("{}"), Memory{});
    EXPECT_EQ(Memory::decode(R"({"diskAlertAt":"yesterday"})"), std::nullopt);
    EXPECT_EQ(Memory::decode(R"({"diskAlertFreeBytes":1.5})"), std::nullopt);
    EXPECT_EQ(Memory::decode("[1]"), std::nullopt);
    EXPECT_EQ(Memory::decode("not json"), std::nullopt);
}

TEST(AlertPolicy, OutlandishStoredValues)
{
    // Free bytes beyond signed 64 bits do not fit the field: the whole memory is rejected.
    EXPECT_EQ(Memory::decode(R"({"diskAlertFreeBytes":18446744073709551615})"), std::nullopt);
    EXPECT_EQ(Memory::decode(R"({"diskAlertFreeBytes":9223372036854775807})")->diskAlertFreeBytes, INT64_MAX);

    // Times far outside the clock's range decode and still compare sensibly.
    const auto farFuture = Memory::decode(R"({"diskAlertAt":1e300,"thermalAlertAt":1e300,"diskAlertFreeBytes":4000000000})");
    ASSERT_TRUE(farFuture);
    EXPECT_FALSE(AlertPolicy::shouldAlertThermal(ThermalState::critical, *farFuture, kNow));
    // Half of the remembered 4 GB is 2 GB, and 2 GB free is not below it.
    EXPECT_FALSE(AlertPolicy::shouldAlertDisk(disk(2'000'000'000, 99), *farFuture, kNow));
    EXPECT_TRUE(AlertPolicy::shouldAlertDisk(disk(1'000'000'000, 99), *farFuture, kNow)); // halved
    const auto farPast = Memory::decode(R"({"diskAlertAt":-1e300,"thermalAlertAt":-1e300})");
    ASSERT_TRUE(farPast);
    EXPECT_TRUE(AlertPolicy::shouldAlertThermal(ThermalState::critical, *farPast, kNow));
    // No free bytes are remembered here, so the alert comes from the elapsed cooldown alone.
    EXPECT_TRUE(AlertPolicy::shouldAlertDisk(disk(2'000'000'000, 99), *farPast, kNow));
}
