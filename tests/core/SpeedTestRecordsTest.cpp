/*
 * Checks the speed test's plain record types: the defaults of an empty result, equality of
 * progress values, and the conversion of phases to text and back.
 */
#include "records/SpeedTestRecords.h"

#include <gtest/gtest.h>

using namespace zelvo;

TEST(SpeedTestRecords, EmptyResultHoldsTheDefaults)
{
    const SpeedTestResult r;
    EXPECT_EQ(r.downloadMbps, 0);
    EXPECT_EQ(r.uploadMbps, 0);
    EXPECT_FALSE(r.latencyMs.has_value());
    EXPECT_EQ(r.bytesDown, 0);
    EXPECT_EQ(r.bytesUp, 0);
    EXPECT_EQ(r.durationMs, 0);
    EXPECT_FALSE(r.cancelled);
    EXPECT_FALSE(r.error.has_value());
    EXPECT_EQ(r.endpoint, "");
    EXPECT_FALSE(r.uploadAvailable);
}

TEST(SpeedTestRecords, ProgressComparesEveryField)
{
    const SpeedTestProgress base{SpeedTestPhase::download, 40, 12.5, 0};
    EXPECT_FALSE(base.latencyMs.has_value());
    EXPECT_FALSE(base.message.has_value());

    auto withMessage = base;
    withMessage.message = "a";
    auto otherMessage = base;
    otherMessage.message = "b";
    // Both messages are set and only their text differs, so comparing mere presence would not be
    // enough.
    EXPECT_NE(withMessage, otherMessage);

    auto zeroLatency = base;
    // A latency of 0 is a value and must stay distinct from none measured.
    zeroLatency.latencyMs = 0;
    EXPECT_NE(base, zeroLatency);
    EXPECT_EQ(base, (SpeedTestProgress{SpeedTestPhase::download, 40, 12.5, 0, std::nullopt, std::nullopt}));
}

TEST(SpeedTestRecords, PhaseNamesRoundTrip)
{
    for (auto phase : {SpeedTestPhase::latency, SpeedTestPhase::download, SpeedTestPhase::upload, SpeedTestPhase::done,
                       SpeedTestPhase::error})
        EXPECT_EQ(speedTestPhaseFromString(toString(phase)), phase);
    EXPECT_EQ(speedTestPhaseFromString("done"), SpeedTestPhase::done);
    // Unknown text, including a known name in another case, gives no phase instead of a fallback.
    EXPECT_EQ(speedTestPhaseFromString("finished"), std::nullopt);
    EXPECT_EQ(speedTestPhaseFromString("Done"), std::nullopt);
}
