// The window-level state: the confirmation that fires once, and one Escape press closing one layer.
#include "presenters/UIState.h"
#include "model/AppModel.h"

#include "TestEnv.h"
#include "store/Settings.h"

#include <QJSEngine>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace zelvo;
using namespace zelvo::app;

namespace {

// Checks how UIState holds one pending confirmation and how a press of Escape picks the layer to
// close. The confirmation tests hand it a request built here with a counting action, then confirm,
// cancel or dismiss it and compare the counter with hasConfirm(). The Escape tests check the
// decision on its own through escapeStep(), then the effect of handleEscape() on an AppModel whose
// settings and log are open. The order of calls matters throughout: an id read before a new ask()
// no longer fits the request that replaced it.
ConfirmRequest request(QString title, std::function<void()> action, bool danger = false)
{
    ConfirmRequest r;
    r.title = std::move(title);
    r.message = QStringLiteral("<b>x</b>");
    r.confirmText = QStringLiteral("OK");
    r.danger = danger;
    r.onConfirm = std::move(action);
    return r;
}

// A view-model of its own with settings in a temporary folder.
struct ModelFixture {
    // Each member is built from the one above it, so the order of declaration matters: the store
    // needs the folder, and the model keeps a pointer to the store. Destruction runs backwards, so
    // the model goes first and the folder last.
    test::TempDir dir;
    SettingsStore store{dir.path() / "settings.json"};
    AppModel model{AppModelServices{nullptr, nullptr, &store, nullptr, nullptr}};
};

} // namespace

TEST(Confirmation, ConfirmTakesTheRequestBeforeRunningItSoItRunsOnce)
{
    ModelFixture f;
    UIState ui(f.model);
    int runs = 0;
    // Starts as true so that the false expected below can only come from the action itself, which
    // finds its own request already taken.
    bool pendingDuringAction = true;
    ui.ask(request("Clean", [&] {
        ++runs;
        pendingDuringAction = ui.hasConfirm();
    }));
    ASSERT_TRUE(ui.hasConfirm());
    const QString id = ui.confirmId();
    EXPECT_FALSE(id.isEmpty());

    ui.confirmPending(id);
    ui.confirmPending(id); // a double click
    // A call without an id accepts whatever request is pending, so here only the emptied slot
    // keeps the action from running again.
    ui.confirmPending();   // a second Enter
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(pendingDuringAction);
    EXPECT_FALSE(ui.hasConfirm());
}

TEST(Confirmation, AReplacedRequestNeverRunsAndAStaleDialogCannotRunTheNewOne)
{
    ModelFixture f;
    UIState ui(f.model);
    int first = 0;
    int second = 0;
    ui.ask(request("First", [&] { ++first; }));
    const QString firstId = ui.confirmId();
    // The spy starts after the first ask(), so the count of 1 belongs to the replacement alone:
    // swapping requests signals once, not once for clearing and once for setting.
    QSignalSpy changed(&ui, &UIState::confirmChanged);
    ui.ask(request("Second", [&] { ++second; }, true));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(ui.confirmTitle(), QStringLiteral("Second"));
    EXPECT_TRUE(ui.confirmDanger());
    EXPECT_NE(ui.confirmId(), firstId);

    // The id no longer matches the pending request, so the call must neither run the second action
    // nor clear it.
    ui.confirmPending(firstId); // the old dialog's button, still fading out
    EXPECT_EQ(second, 0);
    EXPECT_TRUE(ui.hasConfirm());
    ui.confirmPending(ui.confirmId());
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

TEST(Confirmation, CancelAndDismissClearWithoutRunningAndBusyHoldsTheDialog)
{
    ModelFixture f;
    UIState ui(f.model);
    int runs = 0;
    ui.ask(request("A", [&] { ++runs; }));
    ui.cancelConfirm();
    EXPECT_FALSE(ui.hasConfirm());

    ui.ask(request("B", [&] { ++runs; }));
    // While busy is set, both ways out are refused and the request stays. Once it is cleared, the
    // same dismissConfirm() call works.
    ui.setConfirmBusy(true);
    ui.dismissConfirm(); // the backdrop
    ui.confirmPending(); // disabled button
    EXPECT_TRUE(ui.hasConfirm());
    ui.setConfirmBusy(false);
    ui.dismissConfirm();
    EXPECT_FALSE(ui.hasConfirm());
    EXPECT_EQ(runs, 0);
}

TEST(Confirmation, AnActionMayAskAgainAndTheNewRequestStays)
{
    ModelFixture f;
    UIState ui(f.model);
    int second = 0;
    // The inner ask() happens while confirmPending() is still running the first action. Clearing
    // the slot after the action instead of before it would wipe out the second request.
    ui.ask(request("First", [&] { ui.ask(request("Second", [&] { ++second; })); }));
    ui.confirmPending();
    ASSERT_TRUE(ui.hasConfirm());
    EXPECT_EQ(ui.confirmTitle(), QStringLiteral("Second"));
    ui.confirmPending();
    EXPECT_EQ(second, 1);
}

TEST(Confirmation, QmlProducersPassAFunction)
{
    QJSEngine js;
    js.globalObject().setProperty(QStringLiteral("count"), 0);
    // The parentheses make the script a function expression, so evaluating it returns the function
    // without calling it. The global count therefore stays 0 until the confirmation runs it.
    const QJSValue action = js.evaluate(QStringLiteral("(function() { count = count + 1 })"));
    ASSERT_TRUE(action.isCallable());
    ModelFixture f;
    UIState ui(f.model);
    ui.ask(QStringLiteral("T"), QStringLiteral("M"), QStringLiteral("Go"), false, action);
    EXPECT_EQ(ui.confirmText(), QStringLiteral("Go"));
    ui.confirmPending();
    ui.confirmPending();
    EXPECT_EQ(js.globalObject().property(QStringLiteral("count")).toInt(), 1);
}

TEST(Escape, OneStepClosesTheTopmostClosableLayer)
{
    struct Case {
        EscapeLayers layers;
        EscapeAction action;
    };
    // Layers not named in a row keep their defaults. The designated initialisers have to follow
    // the order in which EscapeLayers declares its fields, or the table does not compile.
    const Case cases[] = {
        {{}, EscapeAction::none},
        {{.settingsOpen = true}, EscapeAction::closeSettings},
        {{.logsOpen = true, .settingsOpen = true}, EscapeAction::closeLogs},
        {{.confirmPending = true, .logsOpen = true, .settingsOpen = true}, EscapeAction::cancelConfirm},
        {{.confirmPending = true, .confirmBusy = true, .settingsOpen = true}, EscapeAction::none},
        // A running uninstall blocks every step.
        {{.uninstallRunning = true, .confirmPending = true, .settingsOpen = true}, EscapeAction::none},
        {{.uninstallRunning = true, .logsOpen = true}, EscapeAction::none},
        // An open menu takes the press for itself alone.
        {{.settingsOpen = true, .menuOpen = true}, EscapeAction::none},
        // The assistant's bubble closes, after every modal.
        {{.bubbleShown = true}, EscapeAction::closeBubble},
        {{.settingsOpen = true, .bubbleShown = true}, EscapeAction::closeSettings},
        {{.disclaimerOpen = true, .bubbleShown = true}, EscapeAction::none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(escapeStep(c.layers), c.action);
}

TEST(Escape, PressesCloseTheConfirmationThenTheLogThenTheSettings)
{
    ModelFixture f;
    UIState ui(f.model);
    int runs = 0;
    // All three layers are open at once, so each press below shows both what closed and what was
    // left alone.
    f.model.setSettingsOpen(true);
    f.model.setLogsOpen(true);
    ui.ask(request("X", [&] { ++runs; }));

    ui.handleEscape();
    EXPECT_FALSE(ui.hasConfirm());
    EXPECT_TRUE(f.model.logsOpen());
    EXPECT_TRUE(f.model.settingsOpen());
    ui.handleEscape();
    EXPECT_FALSE(f.model.logsOpen());
    EXPECT_TRUE(f.model.settingsOpen());
    ui.handleEscape();
    EXPECT_FALSE(f.model.settingsOpen());
    ui.handleEscape(); // nothing left: the wizard, bubble and disclaimer stay
    EXPECT_EQ(runs, 0);

    // The bubble alone would close on Escape, but with the disclaimer open the press does nothing,
    // so both remain.
    f.model.setDisclaimerOpen(true);
    f.model.health().setAssistantBubble(true);
    ui.handleEscape();
    EXPECT_TRUE(f.model.disclaimerOpen());
    EXPECT_TRUE(f.model.health().assistantBubble());
}

TEST(Escape, NothingClosesWhileAnUninstallRuns)
{
    ModelFixture f;
    UIState ui(f.model);
    f.model.setSettingsOpen(true);
    // The progress value itself marks the uninstall as running: setting one blocks Escape, and
    // setting nullopt further down lets the same press close the settings.
    ui.setUninstallExec(UninstallProgress("Removing", 40, std::nullopt));
    EXPECT_TRUE(ui.uninstallRunning());
    ASSERT_TRUE(ui.uninstallExec());
    EXPECT_EQ(ui.uninstallExec()->percent, 40);
    ui.handleEscape();
    EXPECT_TRUE(f.model.settingsOpen());
    ui.setUninstallExec(std::nullopt);
    ui.handleEscape();
    EXPECT_FALSE(f.model.settingsOpen());
}
