// The view-model's shared actions: toasts, the disclaimer gate, bootstrap and the settings actions.
#include "ModelTestSupport.h"
#include "Patience.h"

#include "kit/ThemeManager.h"

#include <QSignalSpy>

#include <sys/stat.h>

using namespace zelvo;
using namespace zelvo::app;
using namespace zelvo::app::test;

namespace {

using SharedActions = ModelFixture;

// Reduces toasts to their ids in list order, so that one comparison shows both which toasts are
// left and in what order.
std::vector<int64_t> ids(const std::vector<Toast>& toasts)
{
    std::vector<int64_t> out;
    for (const auto& t : toasts)
        out.push_back(t.id);
    return out;
}

} // namespace

TEST_F(SharedActions, ToastsKeepPostingOrderAndLeaveOnTheirOwnSchedule)
{
    AppModel& m = makeModel();
    EXPECT_EQ(AppModel::toastLifetimeMs(ToastKind::info), 3600);
    EXPECT_EQ(AppModel::toastLifetimeMs(ToastKind::success), 3600);
    EXPECT_EQ(AppModel::toastLifetimeMs(ToastKind::error), 6000);

    QSignalSpy inserted(m.toastModel(), &QAbstractItemModel::rowsInserted);
    m.toast(QStringLiteral("已完成"), ToastKind::error);
    m.toast(QStringLiteral("已完成"), ToastKind::info);
    m.toast(QStringLiteral("另一条"), ToastKind::success);
    ASSERT_EQ(m.toasts().size(), 3u) << "equal texts are both shown";
    EXPECT_EQ(ids(m.toasts()), (std::vector<int64_t>{1, 2, 3}));
    EXPECT_EQ(m.toasts()[0], (Toast{1, "已完成", ToastKind::error}));
    EXPECT_EQ(m.toasts()[2].kind, ToastKind::success);
    EXPECT_EQ(inserted.count(), 3);
    EXPECT_EQ(m.toastModel()->data(m.toastModel()->index(1), ToastListModel::TextRole).toString(), QStringLiteral("已完成"));

    // The two short-lived ones leave first; the error stays until its own time.
    ASSERT_TRUE(waitUntil([&] { return m.toasts().size() == 1; }, zelvo::test::patienceMs(10000)));
    // Id 1 was posted first, so expiry cannot simply take the front of the list. It is due at 6000
    // ms, about 2400 ms after the two toasts with 3600 ms, which leaves time to see it alone.
    EXPECT_EQ(ids(m.toasts()), std::vector<int64_t>{1});
    ASSERT_TRUE(waitUntil([&] { return m.toasts().empty(); }, zelvo::test::patienceMs(10000)));

    m.toast(QStringLiteral("新的"), ToastKind::info);
    // The list was empty before this post and the id is still 4: ids do not follow the list's
    // size, so an expired toast's id is not handed out again.
    EXPECT_EQ(ids(m.toasts()), std::vector<int64_t>{4}) << "ids keep increasing";
}

TEST_F(SharedActions, GateRefusesUntilTheCurrentDisclaimerIsAccepted)
{
    // An acceptance of the previous version does not count.
    settings->update([](AppSettings& s) {
        // The flag alone says accepted, so the refusals below must come from the stored version.
        s.disclaimerAccepted = true;
        s.disclaimerVersion = 1;
    });
    file(".cache/com.example.Notes/data.bin");
    const std::string doc = file("Documents/big.bin", 8192);
    AppModel& m = makeModel(false);
    // Two later checks need a page other than the dashboard: a refusal must leave the route alone,
    // and the acceptance at the end must not start the full check.
    m.navigate(Route::clean);
    m.bootstrap();
    EXPECT_TRUE(m.disclaimerOpen()) << "opened at start-up";
    // Closed by hand here and before each gated flow; otherwise the disclaimer would still be open
    // from the step before, and finding it open would prove nothing.
    m.setDisclaimerOpen(false);

    EXPECT_FALSE(m.allowOperation());
    EXPECT_TRUE(m.disclaimerOpen());
    EXPECT_EQ(shell.showWindowCalls, 1);
    EXPECT_EQ(m.route(), Route::clean) << "the page stays";
    EXPECT_TRUE(m.toasts().empty());

    // Every gated flow does nothing but open the disclaimer.
    m.setDisclaimerOpen(false);
    auto clean = m.cleaning().clean(std::vector<std::string>{at(".cache/com.example.Notes")});
    finish(clean);
    // A refused flow still completes, with an empty result by which the caller can tell the
    // refusal.
    EXPECT_EQ(clean.result(), std::nullopt);
    EXPECT_EQ(m.cleaning().wizardStage(), WizardStage::idle);
    EXPECT_TRUE(m.disclaimerOpen());

    m.setDisclaimerOpen(false);
    FoundFile found;
    found.path = doc;
    auto trashed = m.files().trashFiles({found});
    finish(trashed);
    EXPECT_EQ(trashed.result(), std::nullopt);
    EXPECT_TRUE(m.disclaimerOpen());

    m.setDisclaimerOpen(false);
    int progressCalls = 0;
    auto removed = m.uninstaller().uninstall({at("Applications/Any.app")}, [&](const UninstallProgress&) { ++progressCalls; });
    finish(removed);
    EXPECT_EQ(removed.result(), std::nullopt);
    EXPECT_EQ(progressCalls, 0);
    EXPECT_TRUE(m.disclaimerOpen());
    // One window request per refusal: allowOperation() made 1, and clean, trashFiles and uninstall
    // add 3. The opening at start-up adds none.
    EXPECT_EQ(shell.showWindowCalls, 4);

    EXPECT_TRUE(std::filesystem::exists(doc));
    EXPECT_TRUE(std::filesystem::exists(at(".cache/com.example.Notes")));
    EXPECT_TRUE(log->list().empty());

    m.acceptDisclaimer();
    EXPECT_FALSE(m.disclaimerOpen());
    // Acceptance must store the version together with the flag. With the old 1 left in place the
    // gate would go on refusing, as it did at the start.
    EXPECT_EQ(m.settings().disclaimerVersion, Disclaimer::version);
    EXPECT_TRUE(m.settings().disclaimerAccepted);
    EXPECT_EQ(settings->current().disclaimerVersion, Disclaimer::version) << "stored";
    EXPECT_FALSE(m.cleaning().wizardOpen()) << "accepted on another page: no full check";
    EXPECT_TRUE(m.allowOperation());
    EXPECT_EQ(shell.showWindowCalls, 4);
    // The bootstrap's permission probe has ended by now.
    ASSERT_TRUE(waitUntil([&] { return m.health().hasPermissions(); }, zelvo::test::patienceMs(10000)));
}

TEST_F(SharedActions, AcceptingOnTheDashboardWithoutAScanRunsTheFullCheck)
{
    file(".cache/com.example.Notes/data.bin");
    AppModel& m = makeModel(false);
    QSignalSpy stages(&m.cleaning(), &CleanModel::wizardStageChanged);
    m.acceptDisclaimer();
    // No event has been processed since the acceptance, so both scans must be marked as running
    // before acceptDisclaimer() returns.
    EXPECT_EQ(m.cleaning().wizardStage(), WizardStage::scanning) << "the full check's quick scan";
    EXPECT_TRUE(m.uninstaller().uninstallScanning()) << "and the uninstaller's scan beside it";
    ASSERT_TRUE(waitUntil([&] { return m.health().hasHardware() && !m.uninstaller().uninstallScanning(); }, zelvo::test::patienceMs(60000)));
    EXPECT_EQ(m.cleaning().wizardStage(), WizardStage::summary);
    ASSERT_TRUE(m.cleaning().hasCleanScan());
    EXPECT_FALSE(m.cleaning().wizardDeep());
    EXPECT_TRUE(m.uninstaller().hasUninstallScan());

    // With a scan there, a second acceptance starts nothing.
    const auto scannedAt = m.cleaning().cleanScan()->scannedAt;
    // The first run left the wizard at its summary. Once it is closed, an open wizard after the
    // second acceptance could only mean a new start.
    m.cleaning().closeWizard();
    m.acceptDisclaimer();
    EXPECT_FALSE(m.cleaning().wizardOpen());
    EXPECT_EQ(m.cleaning().cleanScan()->scannedAt, scannedAt);
}

TEST_F(SharedActions, BootstrapFollowsTheLoginServiceAndTheStoredTheme)
{
    struct Case {
        bool stored;
        bool system;
    };
    // The rounds cover both directions of a mismatch and one agreement. With stored false and
    // system true, the model and the store both end at true: the system's state wins over the
    // stored one.
    for (const Case c : {Case{false, true}, Case{true, false}, Case{true, true}}) {
        settings->update([&](AppSettings& s) {
            s.autoLaunch = c.stored;
            s.theme = ThemeMode::light;
        });
        shell.loginItem = c.system;
        AppModel& m = makeModel();
        m.bootstrap();
        EXPECT_EQ(m.settings().autoLaunch, c.system);
        EXPECT_EQ(settings->current().autoLaunch, c.system);
        EXPECT_TRUE(m.toasts().empty()) << "corrected silently";
        EXPECT_FALSE(m.disclaimerOpen());
        EXPECT_EQ(ThemeManager::shared().mode(), ThemeMode::light);
        ASSERT_TRUE(waitUntil([&] { return m.health().hasPermissions(); }, zelvo::test::patienceMs(10000))) << "permission probe in the background";
    }
}

TEST_F(SharedActions, LaunchAtLoginShowsWhatTheSystemDid)
{
    AppModel& m = makeModel();
    QSignalSpy changed(&m, &AppModel::settingsChanged);
    m.setAutoLaunch(true);
    EXPECT_EQ(shell.loginItemRequests, std::vector<bool>{true});
    EXPECT_TRUE(m.settings().autoLaunch);
    EXPECT_TRUE(m.toasts().empty());

    shell.loginItemError = QStringLiteral("权限不足");
    m.setAutoLaunch(false);
    ASSERT_EQ(m.toasts().size(), 1u);
    EXPECT_EQ(m.toasts()[0].text, "设置开机自启失败：权限不足");
    EXPECT_EQ(m.toasts()[0].kind, ToastKind::error);
    // The switch shows the login item's real state and not the wish: the first call registered it,
    // the second failed to remove it.
    EXPECT_TRUE(m.settings().autoLaunch) << "still registered, so still on";
    EXPECT_TRUE(settings->current().autoLaunch);
    EXPECT_GE(changed.count(), 1);
}

TEST_F(SharedActions, ThemeIsStoredThenApplied)
{
    AppModel& m = makeModel();
    QSignalSpy changed(&m, &AppModel::settingsChanged);
    // The interface's choice and the stored mode are separate types, so each round checks the
    // mapping both ways: the store receives the mode, and settingsValue() gives the choice back.
    for (const auto& [choice, mode] : {std::pair{ThemeChoice::light, ThemeMode::light},
                                      std::pair{ThemeChoice::system, ThemeMode::system},
                                      std::pair{ThemeChoice::dark, ThemeMode::dark}}) {
        m.setTheme(choice);
        EXPECT_EQ(settings->current().theme, mode);
        EXPECT_EQ(m.settingsValue().theme(), choice);
        EXPECT_EQ(ThemeManager::shared().mode(), mode);
    }
    EXPECT_EQ(changed.count(), 3);
}

// A store that is there but cannot be used (a FIFO, a file far too large) does not hold the start:
// defaults are in force and the user is told once, naming the file.
TEST_F(SharedActions, UnusableStoresAreToldAtStart)
{
    const std::filesystem::path settingsFile = dataDir / "settings.json";
    const std::filesystem::path logFile = dataDir / "cleanup-logs.json";
    std::filesystem::create_directories(dataDir);
    // Opening a FIFO for reading normally blocks until a writer appears, and none comes here, so a
    // plain open of the settings would hang the test.
    ASSERT_EQ(::mkfifo(settingsFile.c_str(), 0600), 0);
    // The comma expression writes the file first, because resize_file() needs an existing one; it
    // then grows the file to one byte more than the log store's limit.
    std::filesystem::resize_file((zelvo::test::writeText(logFile, "{"), logFile), LogStore::kMaxBytes + 1);
    AppModel& m = makeModel(false);
    m.bootstrap();
    EXPECT_FALSE(m.settings().disclaimerAccepted) << "the defaults";
    std::vector<std::string> texts;
    for (const Toast& t : m.toasts()) {
        texts.push_back(t.text);
        EXPECT_EQ(t.kind, ToastKind::error);
    }
    // Comparing the whole list also fixes the order, settings before log, and rules out a second
    // message for either file.
    EXPECT_EQ(texts, (std::vector<std::string>{"设置文件无法读取（" + settingsFile.string() + "），已改用默认设置",
                         "清理日志无法读取（" + logFile.string() + "），原文件会另存一份，日志从空白开始"}));
    EXPECT_TRUE(log->list().empty());
}
