// The health model: the health check, the hardware refresh and the permission probe with the real
// samplers of this machine, and what it publishes.
#include "ModelTestSupport.h"
#include "model/HealthModel.h"
#include "Patience.h"

#include <QSignalSpy>

#include <algorithm>
#include <chrono>

using namespace zelvo;
using namespace zelvo::app;
using namespace zelvo::app::test;

namespace {

using HealthFlow = ModelFixture;

} // namespace

// The call runs up to its first suspension before returning, so the checking flag is already set
// while the shell has not been asked yet. The rest happens while finish() drives the task.
TEST_F(HealthFlow, StartupCheckPublishesTheReportAndLetsTheWatchdogLook)
{
    AppModel& m = makeModel();
    // The spy must exist before the check starts, or it could miss the first of the two changes:
    // flag on, then flag off.
    QSignalSpy checking(&m.health(), &HealthModel::assistantCheckingChanged);
    auto task = m.health().runStartupCheck(false);
    EXPECT_TRUE(m.health().assistantChecking());
    EXPECT_EQ(shell.evaluateCalls, 0);
    finish(task);

    EXPECT_FALSE(m.health().assistantChecking());
    EXPECT_EQ(checking.count(), 2);
    ASSERT_TRUE(m.health().hardware());
    ASSERT_TRUE(m.health().permissions());
    ASSERT_TRUE(m.health().report());
    EXPECT_FALSE(m.health().report()->findings.empty());
    EXPECT_FALSE(m.health().report()->headline.empty());
    // An empty clean log: the report says so.
    const auto& findings = m.health().report()->findings;
    // The finding is looked up by id, so the test does not depend on how the report orders its
    // findings.
    const auto last = std::find_if(findings.begin(), findings.end(), [](const HealthFinding& f) { return f.id == "last-clean"; });
    ASSERT_NE(last, findings.end());
    EXPECT_EQ(last->title, "尚未清理过");
    EXPECT_FALSE(m.health().assistantBubble()) << "not asked to show it";
    EXPECT_EQ(shell.evaluateCalls, 1);
}

TEST_F(HealthFlow, ABubbleShownByTheCheckClosesOnItsSchedule)
{
    // The entry is in the log before the check runs; with an empty log the same finding would
    // carry the never-cleaned title that the test above expects.
    log->append(CleanLogEntry{"0b4c9b7e-2a39-4e0f-9f3e-1c2d3e4f5a6b", 1.7e12, LogKind::clean, 4096, "系统清理", {}, 0});
    AppModel& m = makeModel();
    auto task = m.health().runStartupCheck(true);
    finish(task);
    const auto& findings = m.health().report()->findings;
    const auto last = std::find_if(findings.begin(), findings.end(), [](const HealthFinding& f) { return f.id == "last-clean"; });
    ASSERT_NE(last, findings.end());
    // Only the start of the title is compared, which leaves the wording after it free.
    EXPECT_TRUE(last->title.starts_with("最近一次清理")) << "the newest log entry reached the report";
    EXPECT_TRUE(m.health().assistantBubble());
    EXPECT_EQ(shell.evaluateCalls, 1);
    // A bubble closed and opened again is still closed by the first scheduled hide.
    m.health().hideAssistantBubble();
    m.health().setAssistantBubble(true);
    // No second check runs here, so the wait has to outlast the delay of the hide scheduled by the
    // first one. The 30000 is a generous upper limit, not the expected time.
    ASSERT_TRUE(waitUntil([&] { return !m.health().assistantBubble(); }, zelvo::test::patienceMs(30000)));
}

// Two states are followed separately: whether monitoring is on, and whether a refresh is under
// way. Stopping clears the first at once, while the second may last until the running refresh
// ends.
TEST_F(HealthFlow, HardwareRefreshRunsOnceAtATime)
{
    AppModel& m = makeModel();
    EXPECT_FALSE(m.health().hardwareRefreshRunning());
    QSignalSpy hardware(&m.health(), &HealthModel::hardwareChanged);
    m.health().startHardwareMonitoring();
    EXPECT_TRUE(m.health().hardwareRefreshRunning());
    EXPECT_TRUE(m.health().hardwareRefreshInFlight()) << "the immediate refresh";
    m.health().startHardwareMonitoring(); // neither a second timer nor a second refresh
    // At least one snapshot is required rather than exactly one, because monitoring is still on
    // and may deliver more before the wait looks again.
    ASSERT_TRUE(waitUntil([&] { return hardware.count() >= 1; }, zelvo::test::patienceMs(30000)));
    EXPECT_TRUE(m.health().hasHardware());
    m.health().stopHardwareMonitoring();
    EXPECT_FALSE(m.health().hardwareRefreshRunning());
    // A refresh begun before the stop may still publish. Counting waits until it has ended,
    // otherwise its late snapshot would look like one made after stopping.
    ASSERT_TRUE(waitUntil([&] { return !m.health().hardwareRefreshInFlight(); }, zelvo::test::patienceMs(30000)));
    const int snapshots = hardware.count();
    // Stopped: no further snapshots.
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(hardware.count(), snapshots);

    // A restart refreshes at once again.
    m.health().startHardwareMonitoring();
    EXPECT_TRUE(m.health().hardwareRefreshInFlight());
    // The restarted refresh is also waited for, so that none is left running when the test ends.
    ASSERT_TRUE(waitUntil([&] { return !m.health().hardwareRefreshInFlight(); }, zelvo::test::patienceMs(30000)));
    m.health().stopHardwareMonitoring();
}

TEST_F(HealthFlow, PermissionsAreProbedOffTheMainThreadAndPublished)
{
    AppModel& m = makeModel();
    QSignalSpy changed(&m.health(), &HealthModel::permissionsChanged);
    auto task = m.health().refreshPermissions();
    // A task still pending straight after the call shows that the probe did not complete inside
    // it.
    EXPECT_FALSE(task.isDone());
    finish(task);
    EXPECT_EQ(changed.count(), 1);
    ASSERT_TRUE(m.health().permissions());
    // The caller's result and the published value must agree. Reading the result is valid because
    // finish() has completed the task, and the assertion above guards the dereference.
    EXPECT_EQ(*m.health().permissions(), task.result());
}

// A language switch must redo the texts without passing for a new check: time, severity and number
// of findings stay, and the headline changes.
TEST_F(HealthFlow, ALanguageSwitchRebuildsTheReportWithItsOwnTime)
{
    AppModel& m = makeModel();
    auto task = m.health().runStartupCheck(false);
    finish(task);
    // This is a copy, not a reference, because the rebuild replaces the report held by the model.
    const HealthReport before = *m.health().report();
    {
        // The scope limits English to this block, so the earlier language returns at its closing
        // brace. The report is read right after the call, which requires the rebuild to happen
        // inside it.
        zelvo::testing::ScopedLanguage english(AppLanguage::en);
        m.refreshAfterLanguageChange();
        ASSERT_TRUE(m.health().report());
        EXPECT_EQ(m.health().report()->checkedAt, before.checkedAt);
        EXPECT_EQ(m.health().report()->severity, before.severity);
        EXPECT_EQ(m.health().report()->findings.size(), before.findings.size());
        EXPECT_NE(m.health().report()->headline, before.headline) << "now in English";
        ASSERT_TRUE(waitUntil([&] { return true; }, 10));
    }
    // Let the permission refresh it started finish before the model goes.
    auto drain = m.health().refreshPermissions();
    finish(drain);
}

// A status or report made elsewhere (a fixed snapshot, a report built for a given moment) is held and
// announced exactly as the model's own flows publish theirs.
TEST_F(HealthFlow, PublishedStatusAndReportAreHeldAndAnnouncedOnce)
{
    AppModel& m = makeModel();
    HealthModel& health = m.health();
    // One spy per signal shows that each publish call announces its own value and does not set off
    // the others.
    QSignalSpy hardware(&health, &HealthModel::hardwareChanged);
    QSignalSpy permissions(&health, &HealthModel::permissionsChanged);
    QSignalSpy report(&health, &HealthModel::reportChanged);

    HardwareStatus status;
    status.deviceModel = "test machine";
    const PermissionsStatus granted = SystemMetrics::permissions();
    // A moment three hours back differs clearly from the current time. If the report were stamped
    // on creation or on publishing, the comparison of checkedAt below would fail.
    const auto at = std::chrono::system_clock::now() - std::chrono::hours(3);
    health.publishHardware(status);
    health.publishPermissions(granted);
    health.publishReport(HealthCheck::run(status, granted, std::nullopt, at));

    // Nothing waits between publishing and counting, so the signals have to be emitted within the
    // calls themselves.
    EXPECT_EQ(hardware.count(), 1);
    EXPECT_EQ(permissions.count(), 1);
    EXPECT_EQ(report.count(), 1);
    ASSERT_TRUE(health.hasHardware());
    EXPECT_EQ(health.hardware()->deviceModel, "test machine");
    ASSERT_TRUE(health.permissions());
    EXPECT_EQ(*health.permissions(), granted);
    ASSERT_TRUE(health.hasReport());
    EXPECT_EQ(health.report()->checkedAt, at);

    // Publishing an empty optional takes the report away, and that counts as a change too: the
    // signal count goes from 1 to 2.
    health.publishReport(std::nullopt);
    EXPECT_EQ(report.count(), 2);
    EXPECT_FALSE(health.hasReport());
}
