// The real main window driven quickly through pages, scans, cancels, the wizard's stages and the
// modals in a random order of a fixed seed, over a fresh demo home: it must neither crash nor print
// a QML warning, and must still answer at the end. The short form runs in CI; ZELVO_STRESS_STEPS
// makes it longer (scripts/stress_asan.sh runs a long form under ASan and UBSan), ZELVO_STRESS_SEED
// picks another order.
#include "kit/PaletteObject.h"
#include "kit/Translator.h"
#include "presenters/UIState.h"
#include "model/AppModel.h"
#include "support/Task.h"

#include "ModelTestSupport.h"
#include "OwnProcesses.h"
#include "WindowDrive.h"

#include <QElapsedTimer>
#include <QQmlApplicationEngine>

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <memory>
#include <random>

using namespace zelvo;
using namespace zelvo::app;

namespace {

int envNumber(const char* name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

// Controls the random clicks leave alone: they hide the window or open another one.
const QSet<QString> kLeftAlone = {QStringLiteral("windowCloseButton"), QStringLiteral("windowMinimizeButton"),
                                  QStringLiteral("mainMenuButton"), QStringLiteral("quitButton")};

} // namespace

TEST(WindowStress, RandomPagesScansCancelsWizardStagesAndModalsNeitherCrashNorWarn)
{
    const int steps = envNumber("ZELVO_STRESS_STEPS", 160);
    QElapsedTimer clock;
    clock.start();
    const zelvo::test::ChildRun run = zelvo::test::runDriveChild(QStringLiteral("WindowStressChild.*"), {},
                                                                 600000 + steps * 2000);
    ASSERT_TRUE(run.finished) << "the driven window hung\n" << zelvo::test::tail(run.output);
    EXPECT_FALSE(run.crashed) << "the driven window crashed\n" << zelvo::test::tail(run.output);
    EXPECT_EQ(run.exitCode, 0) << zelvo::test::tail(run.output);
    EXPECT_TRUE(run.output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << zelvo::test::tail(run.output);
    std::printf("stress: %d steps in %lld ms\n", steps, static_cast<long long>(clock.elapsed()));
}

// The child half: runs only inside the sandbox the test above makes.
TEST(WindowStressChild, Drive)
{
    if (!zelvo::test::inDriveSandbox())
        GTEST_SKIP() << "runs as a child of WindowStress, in a sandbox of its own";
    // Another test's programs, named like the demo home's applications, must not change what it lists.
    zelvo::test::OwnProcessesOnly processes;
    const int steps = envNumber("ZELVO_STRESS_STEPS", 160);
    const unsigned seed = static_cast<unsigned>(envNumber("ZELVO_STRESS_SEED", 29));

    I18nTranslator::install();
    PaletteObject::shared().setBlendMs(0);
    AppModel& m = AppModel::shared();
    // Links, the login item and quitting are recorded, never carried out.
    zelvo::app::test::RecordingShell shell;
    m.setShellHooks(&shell);
    m.setDisclaimerOpen(false);
    auto engine = std::make_unique<QQmlApplicationEngine>();
    QQuickWindow* window = zelvo::test::showMainWindow(*engine);
    ASSERT_NE(window, nullptr);
    window->requestActivate();

    auto item = [&](const char* name) { return zelvo::test::findItem(window, QString::fromLatin1(name)); };
    // Clicks a named control when it is on screen; false when it is not.
    auto press = [&](const char* name) {
        QQuickItem* target = item(name);
        if (!target || !target->isEnabled() || !zelvo::test::effectivelyVisible(target) || target->width() <= 0)
            return false;
        zelvo::test::clickCentre(window, target);
        return true;
    };
    std::mt19937 rng(seed);
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };

    struct Action {
        const char* name;
        std::function<void()> run;
    };
    const std::vector<Action> actions = {
        {"nav-dashboard", [&] { press("nav-dashboard"); }},
        {"nav-clean", [&] { press("nav-clean"); }},
        {"nav-files", [&] { press("nav-files"); }},
        {"nav-uninstall", [&] { press("nav-uninstall"); }},
        {"nav-about", [&] { press("nav-about"); }},
        {"quick scan", [&] { press("quickScanButton"); }},
        {"rescan", [&] { press("rescanButton"); }},
        {"deep scan", [&] { press("deepScanButton"); }},
        {"stop", [&] { press("stopButton"); }},
        {"clean now", [&] { press("cleanNowButton"); }},
        {"clean selected", [&] { press("cleanSelectedButton"); }},
        {"confirm", [&] { press("confirmButton"); }},
        {"cancel confirm", [&] { press("confirmCancelButton"); }},
        {"done", [&] { press("doneButton"); }},
        {"close wizard", [&] { m.cleaning().closeWizard(); }},
        {"cancel wizard", [&] { m.cleaning().cancelWizard(); }},
        {"escape", [&] { QTest::keyClick(window, Qt::Key_Escape); }},
        {"settings", [&] { press("settingsButton"); }},
        {"language menu", [&] { press("languagePicker"); }},
        {"clean log", [&] { press("cleanLogButton"); }},
        {"clear log", [&] { press("logClear"); }},
        {"theme", [&] { press("themeToggle"); }},
        {"bubble", [&] { m.health().setAssistantBubble(!m.health().assistantBubble()); }},
        {"file scan", [&] { press("fileScanButton"); }},
        {"duplicates tab", [&] { press("duplicatesTab"); }},
        {"large files tab", [&] { press("largeFilesTab"); }},
        {"move to trash", [&] { press("moveToTrashButton"); }},
        {"rescan apps", [&] { press("rescanAppsButton"); }},
        {"orphans tab", [&] { press("orphansTab"); }},
        {"launch tab", [&] { press("launchTab"); }},
        {"apps tab", [&] { press("appsTab"); }},
        {"uninstall", [&] { press("uninstallSelectedButton"); }},
        {"any control", [&] {
             const auto controls = zelvo::test::activatable(window->contentItem(), kLeftAlone);
             if (!controls.empty())
                 zelvo::test::clickCentre(window, controls[pick(controls.size())]);
         }},
    };

    std::deque<std::string> recent;
    for (int i = 0; i < steps; ++i) {
        const Action& action = actions[pick(actions.size())];
        recent.push_back(action.name);
        if (recent.size() > 25)
            recent.pop_front();
        std::fprintf(stderr, "stress step %d: %s\n", i, action.name);
        action.run();
        // Quick, as a hurried user: a few milliseconds to a few frames between steps.
        const int pause = static_cast<int>(pick(60));
        QTest::qWait(pause);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(::testing::Test::HasFailure()) << "after step " << i << " (" << action.name << ")";
    }

    // Whatever is still running ends; the window then still draws and changes page.
    UIState::shared().cancelConfirm();
    m.cleaning().cancelWizard();
    m.files().cancelFileScan();
    EXPECT_TRUE(waitUntil([&] { return !m.files().fileScanning() && !m.uninstaller().uninstallScanning() && (m.cleaning().wizardStage() == WizardStage::idle
                                                                                  || m.cleaning().wizardStage() == WizardStage::summary
                                                                                  || m.cleaning().wizardStage() == WizardStage::done); },
                          zelvo::test::patienceMs(180000)));
    m.cleaning().closeWizard();
    m.setSettingsOpen(false);
    m.setLogsOpen(false);
    m.navigate(Ui::Route::dashboard);
    EXPECT_TRUE(waitUntil([&] { return item("page-dashboard") != nullptr; }, zelvo::test::patienceMs(10000)));
    EXPECT_TRUE(zelvo::test::windowAnswers(window));
    engine.reset();
    m.setShellHooks(nullptr);
}
