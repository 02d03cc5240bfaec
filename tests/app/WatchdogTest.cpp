// The watchdog's decisions with a fake clock, its memory in a real settings file, and its
// notifications through the D-Bus backend to a recording server on a private session bus.
#include "model/AppModel.h"
#include "Patience.h"
#include "platform/Notifications.h"
#include "platform/UserDefaults.h"
#include "shell/Watchdog.h"

#include "I18nTesting.h"
#include "PrivateSessionBus.h"
#include "TestEnv.h"
#include "store/LogStore.h"
#include "store/Settings.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QThread>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

namespace zelvo::app {
namespace {

using namespace std::chrono_literals;
using Clock = Watchdog::Clock;

// A notification server that keeps what it was sent.
class RecordingNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // Holds the arguments of one Notify call except the second and the sixth, which no test looks
    // at.
    struct Received {
        QString appName;
        QString icon;
        QString summary;
        QString body;
        QVariantMap hints;
        int timeout = 0;
    };
    // Grows across watchdogs within a test, so sizes are running totals. Read it through
    // delivered(), because calls still on their way over the bus are not in it yet.
    std::vector<Received> received;

public slots:
    // The parameter types form the D-Bus signature of the call, so changing one of them keeps the
    // client's message from finding this slot. The returned id is the new size: the first
    // notification gets 1, never 0.
    uint Notify(const QString& appName, uint, const QString& icon, const QString& summary, const QString& body,
                const QStringList&, const QVariantMap& hints, int timeout)
    {
        received.push_back({appName, icon, summary, body, hints, timeout});
        return uint(received.size());
    }
    // Besides answering as a notification server, this is the harmless call that delivered() uses
    // to wait for earlier posts.
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }
};


// Notifications whose permission state the test sets.
class PermissionNotifications final : public Notifications {
public:
    Authorization status = Authorization::authorized;
    bool grant = false;
    int requests = 0;
    std::vector<UserNotification> posted;

    // Both permission callbacks run before the method returns, so a test can inspect the outcome
    // right after evaluate() without an event loop.
    void authorization(std::function<void(Authorization)> done) override { done(status); }
    void requestAuthorization(std::function<void(bool)> done) override
    {
        ++requests;
        done(grant);
    }
    void post(const UserNotification& notification) override { posted.push_back(notification); }
};

class RecordingShell final : public ShellHooks {
public:
    // One entry per call, not per change, so two evaluations with the same result show up as two
    // equal entries.
    std::vector<bool> alertBadges;
    void showMainWindow() override {}
    bool mainWindowVisible() const override { return true; }
    void setAnnouncementBadge(bool) override {}
    void setAlertBadge(bool on) override { alertBadges.push_back(on); }
    void evaluateAlerts() override {}
    void quit() override {}
    bool openUrl(const QString&) override { return false; }
    bool loginItemEnabled() const override { return false; }
    std::optional<QString> setLoginItemEnabled(bool) override { return std::nullopt; }
};

DiskUsage disk(int64_t freeBytes, int usedPercent)
{
    // Free bytes and percentage are set independently and nothing checks that they agree, so
    // callers work out the percentage themselves. Of 245 GB, 2 GB free means 99.18% used, passed
    // as 99; 9 GB free means 96.3%, passed as 96.
    DiskUsage usage = DiskUsage::empty();
    usage.totalBytes = 245'000'000'000;
    usage.freeBytes = freeBytes;
    usage.usedPercent = usedPercent;
    return usage;
}

const DiskUsage kAmple = disk(120'000'000'000, 51);
const DiskUsage kCritical = disk(2'000'000'000, 99);

class WatchdogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The bus and both connections are shared by the whole suite. The object is registered
        // before the service name, so whoever sees the name can already reach the object. The
        // client has its own connection, which makes each notification travel over the bus instead
        // of being short-cut inside one connection.
        bus = std::make_unique<zelvo::test::PrivateSessionBus>();
        server = std::make_unique<RecordingNotificationServer>();
        serverBus = std::make_unique<QDBusConnection>(bus->connect(QStringLiteral("zelvo-test-notification-server")));
        serverBus->registerObject(QStringLiteral("/org/freedesktop/Notifications"), server.get(),
                                  QDBusConnection::ExportAllSlots);
        serverBus->registerService(QStringLiteral("org.freedesktop.Notifications"));
        clientBus = std::make_unique<QDBusConnection>(bus->connect(QStringLiteral("zelvo-test-notification-client")));
        dbusNotifications = std::make_unique<DBusNotifications>(*clientBus);
    }
    static void TearDownTestSuite()
    {
        // Released in reverse order of creation: the notifications before the connection they use,
        // the server's connection before the server object it exports, and the bus last.
        dbusNotifications.reset();
        clientBus.reset();
        serverBus.reset();
        server.reset();
        bus.reset();
    }

    void SetUp() override
    {
        ASSERT_FALSE(bus->address.isEmpty()) << "no private session bus";
        ASSERT_TRUE(clientBus->isConnected());
        // The server outlives each test, so what an earlier test sent has to be dropped or the
        // expected counts would be too high.
        server->received.clear();
    }

    Watchdog& watchdog(Notifications* notifications = nullptr)
    {
        // Each call builds a new watchdog and destroys the previous one, so references from
        // earlier calls become invalid. What carries over is what the fixture holds, above all the
        // defaults, which is how tests play a restart. The lambdas read the fixture's members when
        // called, so a test can move the clock or change the samples after construction.
        m_watchdog = std::make_unique<Watchdog>(Watchdog::Services{
            &model, notifications ? notifications : dbusNotifications.get(), &defaults, [this] { return now; },
            [this] {
                diskSampleThread = QThread::currentThread();
                // Keeps the sampler busy until the test clears the flag, which makes an
                // overlapping tick reproducible. The flag and the counter are atomic because this
                // loop runs on another thread than the test.
                while (holdDiskSample.load())
                    QThread::msleep(1);
                ++diskSamples;
                return sampledDisk;
            },
            [this] { return sampledThermal; }, [this] { return capture; }});
        return *m_watchdog;
    }

    // Everything posted so far has reached the server: it answers a later call in order.
    std::vector<RecordingNotificationServer::Received> delivered()
    {
        // The call must use the same connection as the notifications, since D-Bus keeps the order
        // only between messages of one sender. It is asynchronous because the server lives on this
        // same thread: a blocking call would stop the event loop that has to answer it. On a
        // timeout the test is marked failed and gets whatever has arrived.
        QDBusPendingCall call = clientBus->asyncCall(QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("GetCapabilities")));
        EXPECT_TRUE(waitUntil([&call] { return call.isFinished(); }, zelvo::test::patienceMs(10000)));
        return server->received;
    }

    AlertPolicy::Memory storedMemory() const
    {
        // Read back from the file, as the next launch would.
        const auto data = FileUserDefaults(defaultsFile).data(QStringLiteral("zelvo.watchdog.memory"));
        // A missing entry and an undecodable one both give an empty Memory. An empty field
        // therefore doesn't prove that anything was stored, while a field equal to the fake time
        // does.
        if (!data)
            return {};
        return AlertPolicy::Memory::decode(data->toStdString()).value_or(AlertPolicy::Memory{});
    }

    static inline std::unique_ptr<zelvo::test::PrivateSessionBus> bus;
    static inline std::unique_ptr<RecordingNotificationServer> server;
    static inline std::unique_ptr<QDBusConnection> serverBus;
    static inline std::unique_ptr<QDBusConnection> clientBus;
    static inline std::unique_ptr<DBusNotifications> dbusNotifications;

    // Members are destroyed from the bottom up: the watchdog goes first, while the model, the
    // defaults and the values its lambdas read still exist, and the directory goes last, after the
    // stores inside it.
    zelvo::test::TempDir root;
    zelvo::testing::ScopedLanguage language{AppLanguage::zhHans};
    SettingsStore settings{root / "settings.json"};
    LogStore log{root / "cleanup-logs.json"};
    RecordingShell shell;
    AppModel model{AppModelServices{nullptr, nullptr, &settings, &log, &shell}};
    QString defaultsFile = QString::fromStdString((root / "config/user-defaults.conf").string());
    FileUserDefaults defaults{defaultsFile};
    // A fixed start in whole seconds, moved only by the tests, so cooldowns can be hit to the
    // second and the stored number is predictable.
    Clock::time_point now = Clock::time_point(std::chrono::seconds(1'750'000'000));
    bool capture = false;
    DiskUsage sampledDisk = kAmple;
    ThermalState sampledThermal = ThermalState::nominal;
    std::atomic<bool> holdDiskSample{false};
    std::atomic<int> diskSamples{0};
    QThread* diskSampleThread = nullptr;

private:
    std::unique_ptr<Watchdog> m_watchdog;
};

TEST_F(WatchdogTest, ACriticalDiskNotifiesOnceAndRemembersItAcrossLaunches)
{
    Watchdog& dog = watchdog();
    dog.evaluate(kCritical, ThermalState::nominal);

    auto received = delivered();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].summary, QStringLiteral("磁盘空间严重不足"));
    // Sizes are shown in decimal units: 2,000,000,000 bytes read as 2.0 GB, where binary units
    // would give 1.9.
    EXPECT_EQ(received[0].body, QStringLiteral("系统磁盘 仅剩 2.0 GB 可用（已用 99%）。打开钧禾 Zov iz清理一下吧。"));
    EXPECT_EQ(received[0].appName, QStringLiteral("钧禾 Zov iz"));
    EXPECT_TRUE(received[0].hints.value("x-zelvo-identifier").toString().startsWith("zelvo-alert-"));
    EXPECT_EQ(received[0].hints.value("desktop-entry").toString(), QStringLiteral("com.zelvo.riredarede"));
    EXPECT_TRUE(received[0].hints.contains("sound-name"));
    EXPECT_TRUE(model.health().alertActive());
    EXPECT_EQ(shell.alertBadges, std::vector<bool>{true});

    const AlertPolicy::Memory memory = storedMemory();
    EXPECT_EQ(memory.diskAlertAt, now);
    EXPECT_EQ(memory.diskAlertFreeBytes, 2'000'000'000);
    EXPECT_FALSE(memory.thermalAlertAt.has_value());
    // Seconds since 2001-01-01 UTC, the stored form.
    const auto raw = FileUserDefaults(defaultsFile).data("zelvo.watchdog.memory");
    ASSERT_TRUE(raw.has_value());
    // The fake time of 1,750,000,000 minus the 978,307,200 seconds between the two epochs gives
    // 771,692,800. Checking the raw text pins the stored format, which a round trip through encode
    // and decode would not.
    EXPECT_NE(raw->indexOf("\"diskAlertAt\":771692800"), -1) << raw->toStdString();

    // A minute later, a new watchdog (as after a restart) with the same disk: no repeat, flag and dot stay.
    now += 60s;
    // This destroys the first watchdog, so dog must not be used from here on. The new one knows of
    // the earlier alert only through the stored memory.
    watchdog().evaluate(kCritical, ThermalState::nominal);
    EXPECT_EQ(delivered().size(), 1u);
    EXPECT_TRUE(model.health().alertActive());
    EXPECT_EQ(shell.alertBadges, (std::vector<bool>{true, true}));
}

TEST_F(WatchdogTest, ADiskThatLostMoreThanHalfOfItsSpaceAlertsAgainWithinTheCooldown)
{
    Watchdog& dog = watchdog();
    dog.evaluate(kCritical, ThermalState::nominal);
    now += 60s;
    // The comparison is with the free space at the last alert, 2.0 GB. As this evaluation posts
    // nothing, that base stays: 0.9 GB is below half of 2.0 and alerts next, though it is far more
    // than half of 1.0.
    dog.evaluate(disk(1'000'000'000, 99), ThermalState::nominal); // exactly half: no
    EXPECT_EQ(delivered().size(), 1u);
    now += 60s;
    dog.evaluate(disk(900'000'000, 99), ThermalState::nominal);
    EXPECT_EQ(delivered().size(), 2u);
    EXPECT_EQ(storedMemory().diskAlertFreeBytes, 900'000'000);
    // After the cooldown the same disk alerts again.
    now += 12h;
    dog.evaluate(disk(900'000'000, 99), ThermalState::nominal);
    EXPECT_EQ(delivered().size(), 3u);
}

TEST_F(WatchdogTest, ACriticalThermalStateAlertsAtMostTwiceADay)
{
    // One move of the clock followed by one evaluation. The count is the total since the start of
    // the test, while the flag describes this step alone.
    struct Step {
        std::chrono::seconds after;
        ThermalState state;
        size_t notifications;
        bool flag;
    };
    // The times add up: the first alert comes at hour 0, the repeat at hour 6 is held back, and
    // the critical state at 6 + 5 + 1 = 12 hours alerts again. The flag drops at hour 11 although
    // the cooldown is still running.
    const std::vector<Step> steps = {
        {0s, ThermalState::serious, 0, false},  {0s, ThermalState::critical, 1, true},
        {6h, ThermalState::critical, 1, true},  {5h, ThermalState::nominal, 1, false},
        {1h, ThermalState::critical, 2, true},  {1h, ThermalState::fair, 2, false},
    };
    Watchdog& dog = watchdog();
    for (const Step& step : steps) {
        now += step.after;
        dog.evaluate(kAmple, step.state);
        const auto received = delivered();
        EXPECT_EQ(received.size(), step.notifications) << int(step.state);
        EXPECT_EQ(model.health().alertActive(), step.flag) << int(step.state);
        if (!received.empty()) {
            EXPECT_EQ(received.back().summary, QStringLiteral("机器温度过高"));
            EXPECT_EQ(received.back().body, QStringLiteral("系统已进入严重热状态并可能降频，建议暂停高负载任务。"));
        }
    }
    EXPECT_EQ(shell.alertBadges, (std::vector<bool>{false, true, true, false, true, false}));
}

TEST_F(WatchdogTest, AThermalAlertInTheFutureBlocksUntilTwelveHoursAfterIt)
{
    AlertPolicy::Memory memory;
    memory.thermalAlertAt = now + 2h; // the clock was set back
    // The first watchdog serves only to write the memory in its stored form; the next line
    // replaces it with one that has to pick it up from the defaults.
    watchdog().saveMemory(memory);
    Watchdog& dog = watchdog();
    dog.evaluate(kAmple, ThermalState::critical);
    // The stored alert lies at hour 2. At hour 13 only 11 hours have passed since then, so it
    // still blocks; one more hour makes 12 and the alert goes out.
    now += 13h;
    dog.evaluate(kAmple, ThermalState::critical);
    EXPECT_EQ(delivered().size(), 0u);
    now += 1h;
    dog.evaluate(kAmple, ThermalState::critical);
    EXPECT_EQ(delivered().size(), 1u);
}

TEST_F(WatchdogTest, BothAlertsInOneEvaluationHaveTheirOwnIdentifiers)
{
    watchdog().evaluate(kCritical, ThermalState::critical);
    const auto received = delivered();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].summary, QStringLiteral("磁盘空间严重不足"));
    EXPECT_EQ(received[1].summary, QStringLiteral("机器温度过高"));
    // The clock stands still between the two posts, so an identifier built from the time alone
    // would be the same for both.
    EXPECT_NE(received[0].hints.value("x-zelvo-identifier"), received[1].hints.value("x-zelvo-identifier"));
    const auto memory = storedMemory();
    EXPECT_EQ(memory.diskAlertAt, now);
    EXPECT_EQ(memory.thermalAlertAt, now);
}

TEST_F(WatchdogTest, TheFlagFollowsEveryEvaluationWhateverThePolicyPosts)
{
    Watchdog& dog = watchdog();
    dog.evaluate(kCritical, ThermalState::nominal);
    now += 60s;
    // Urgent but within the cooldown: no notification, the flag is still on.
    dog.evaluate(disk(9'000'000'000, 96), ThermalState::nominal);
    EXPECT_TRUE(model.health().alertActive());
    dog.evaluate(kAmple, ThermalState::serious);
    EXPECT_FALSE(model.health().alertActive());
    EXPECT_EQ(delivered().size(), 1u);
    EXPECT_EQ(shell.alertBadges, (std::vector<bool>{true, true, false}));
    // An unmeasured disk never alerts.
    dog.evaluate(DiskUsage::empty(), ThermalState::nominal);
    EXPECT_FALSE(model.health().alertActive());
}

TEST_F(WatchdogTest, CaptureModeNeverNotifiesButKeepsFlagDotAndMemory)
{
    capture = true;
    watchdog().evaluate(kCritical, ThermalState::critical);
    EXPECT_TRUE(delivered().empty());
    EXPECT_TRUE(model.health().alertActive());
    // Two alerts in one evaluation set the dot once, not once per alert.
    EXPECT_EQ(shell.alertBadges, std::vector<bool>{true});
    // The alerts are remembered as if they had been shown, so they start the cooldown even though
    // nobody was notified.
    EXPECT_EQ(storedMemory().diskAlertAt, now);
    EXPECT_EQ(storedMemory().thermalAlertAt, now);
}

TEST_F(WatchdogTest, UnreadableMemoryCountsAsNoEarlierAlertAndIsReplaced)
{
    // The entry is valid JSON with text where a number belongs, so it is the decoding of the field
    // that fails. The stored time below proves the replacement, because unreadable memory would
    // read back as empty.
    defaults.setData("zelvo.watchdog.memory", "{\"diskAlertAt\":\"yesterday\"}");
    watchdog().evaluate(kCritical, ThermalState::nominal);
    EXPECT_EQ(delivered().size(), 1u);
    EXPECT_EQ(storedMemory().diskAlertAt, now);
}

TEST_F(WatchdogTest, PermissionDecidesWhetherANotificationIsPosted)
{
    using A = Notifications::Authorization;
    struct Case {
        A status;
        bool grant;
        int requests;
        size_t posted;
    };
    // In the first and last rows grant is the opposite of the outcome, which shows that the answer
    // to a request counts only while the permission is undetermined. A denied permission is not
    // asked for again.
    for (const Case& c : std::vector<Case>{{A::authorized, false, 0, 1},
                                           {A::notDetermined, true, 1, 1},
                                           {A::notDetermined, false, 1, 0},
                                           {A::denied, true, 0, 0}}) {
        PermissionNotifications fake;
        fake.status = c.status;
        fake.grant = c.grant;
        // The clock doesn't move between the cases, so without this the alert remembered from the
        // previous case would hold back the next one.
        defaults.remove("zelvo.watchdog.memory");
        watchdog(&fake).evaluate(kCritical, ThermalState::nominal);
        EXPECT_EQ(fake.requests, c.requests) << int(c.status);
        // Stops the test on a wrong count, because the next check indexes the first element.
        ASSERT_EQ(fake.posted.size(), c.posted) << int(c.status);
        if (c.posted) {
            EXPECT_TRUE(fake.posted[0].identifier.startsWith("zelvo-alert-"));
        }
        // The memory is stored whether or not the notification got through.
        EXPECT_EQ(storedMemory().diskAlertAt, now);
    }
}

TEST_F(WatchdogTest, ATickSamplesTheDiskOffTheMainThreadAndNeverPilesUp)
{
    Watchdog& dog = watchdog();
    sampledDisk = kCritical;
    sampledThermal = ThermalState::nominal;
    // Must be set before the first tick, or the sample could finish before the second tick starts.
    holdDiskSample = true;
    Task<> first = dog.tick();
    Task<> second = dog.tick(); // skipped: the first is still sampling
    // The skipped tick returns a finished task instead of waiting for the running one. These two
    // checks don't stop the test when they fail, so the line that frees the sampler is still
    // reached.
    EXPECT_TRUE(second.isDone());
    EXPECT_TRUE(dog.tickRunning());
    holdDiskSample = false;
    ASSERT_TRUE(waitFor(first, zelvo::test::patienceMs(10000)));
    // Read only after the first task has finished, when the sampler no longer writes the thread
    // pointer. A count of 1 confirms that the second tick took no sample of its own.
    EXPECT_EQ(diskSamples.load(), 1);
    EXPECT_NE(diskSampleThread, QThread::currentThread());
    EXPECT_TRUE(model.health().alertActive());
    EXPECT_EQ(delivered().size(), 1u);
    // The next tick runs again.
    Task<> third = dog.tick();
    ASSERT_TRUE(waitFor(third, zelvo::test::patienceMs(10000)));
    EXPECT_EQ(diskSamples.load(), 2);
}

TEST(DBusNotifications, WithoutABusEverythingFailsQuietly)
{
    // A connection name that was never opened gives a disconnected QDBusConnection, so no bus is
    // needed.
    DBusNotifications notifications(QDBusConnection(QStringLiteral("zelvo-test-no-bus")));
    // Starts empty so that a callback that never ran differs from one that reported a refusal. The
    // values are checked at once, so both callbacks have to run before the calls return.
    std::optional<Notifications::Authorization> status;
    notifications.authorization([&](Notifications::Authorization s) { status = s; });
    EXPECT_EQ(status, Notifications::Authorization::denied);
    std::optional<bool> granted;
    notifications.requestAuthorization([&](bool g) { granted = g; });
    EXPECT_EQ(granted, false);
    notifications.post({"zelvo-alert-x", "title", "body"});
}

TEST(UserDefaultsFile, KeepsValuesAcrossInstancesAndReadsNothingAsNone)
{
    zelvo::test::TempDir root;
    // The nested directory doesn't exist yet, so writing has to create it, and reading before that
    // has to give no value instead of failing.
    const QString file = QString::fromStdString((root / "nested/defaults.conf").string());
    {
        // The inner scope ends the first instance before the second one opens, so the values can't
        // come from the same object.
        FileUserDefaults defaults(file);
        EXPECT_FALSE(defaults.data("zelvo.watchdog.memory").has_value());
        defaults.setData("zelvo.watchdog.memory", "{\"thermalAlertAt\":1.5}");
        defaults.setValue("ZelvoMainWindow", QStringLiteral("0 0 1220 840"));
    }
    FileUserDefaults again(file);
    EXPECT_EQ(again.data("zelvo.watchdog.memory"), QByteArray("{\"thermalAlertAt\":1.5}"));
    EXPECT_EQ(again.value("ZelvoMainWindow").toString(), QStringLiteral("0 0 1220 840"));
    again.remove("ZelvoMainWindow");
    // Opens a third instance while the second is still alive, so a removal has to be visible to
    // others without waiting for its destructor.
    EXPECT_FALSE(FileUserDefaults(file).value("ZelvoMainWindow").isValid());
}

} // namespace
} // namespace zelvo::app

#include "WatchdogTest.moc"
