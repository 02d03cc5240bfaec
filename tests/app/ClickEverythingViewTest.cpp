// Every page, modal and overlay of the real main window in both themes, each in a fresh window
// over a fresh demo home: every enabled button, switch, menu item and check box is activated once
// (a control repeated in a list's rows once per kind), and no QML warning may appear and the window
// must still answer. The tray panel's controls are clicked in TrayPanelViewTest.
#include "model/LanguageManager.h"
#include "kit/PaletteObject.h"
#include "kit/ThemeManager.h"
#include "kit/Translator.h"
#include "presenters/UIState.h"
#include "model/AppModel.h"
#include "support/Task.h"

#include "LogStore.h"
#include "ModelTestSupport.h"
#include "WindowDrive.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QQmlApplicationEngine>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>

using namespace zelvo;
using namespace zelvo::app;

namespace {

// Left alone: they hide the window or open a window of their own (the main menu).
const QSet<QString> kLeftAlone = {QStringLiteral("windowCloseButton"), QStringLiteral("windowMinimizeButton"),
                                  QStringLiteral("mainMenuButton")};

// A control's place under its view, by names and types, without row numbers: the same control in
// every row of a list has one key.
QString keyOf(QQuickItem* item, QQuickItem* root)
{
    QStringList parts;
    for (QQuickItem* i = item; i && i != root; i = i->parentItem())
        parts.prepend(i->objectName().isEmpty() ? QString::fromLatin1(i->metaObject()->className()) : i->objectName());
    return parts.join(u'/');
}

class ClickChild {
public:
    explicit ClickChild(bool dark) : m_dark(dark) {}

    struct View {
        const char* name;
        std::function<void()> open;
        const char* root;
    };

    void run()
    {
        AppModel& m = AppModel::shared();
        const std::vector<View> views = {
            {"chrome", [&] { m.navigate(Ui::Route::dashboard); }, "titleBar"},
            {"sidebar", [&] { m.navigate(Ui::Route::dashboard); }, "sidebar"},
            {"dashboard", [&] { m.navigate(Ui::Route::dashboard); }, "page-dashboard"},
            {"system clean", [&] { openPage(Ui::Route::clean); }, "page-SystemCleanView"},
            {"files", [&] { openPage(Ui::Route::files); }, "page-FileCleanView"},
            {"uninstall", [&] { openPage(Ui::Route::uninstall); }, "page-AppUninstallView"},
            {"about", [&] { m.navigate(Ui::Route::about); }, "page-about"},
            {"settings", [&] { m.setSettingsOpen(true); }, "settingsModal"},
            {"clean log", [&] { openLog(); }, "logModal"},
            {"disclaimer", [&] { m.setDisclaimerOpen(true); }, "disclaimerModal"},
            {"confirmation", [&] { askSomething(); }, "pendingConfirm"},
            {"wizard", [&] { openWizard(); }, "cleanupWizard"},
            {"assistant", [&] { m.setAssistantBubble(true); }, "assistantBubble"},
            {"uninstall progress", [&] { showUninstallProgress(); }, "uninstallLayer"},
        };
        for (const View& view : views) {
            runView(view);
            if (::testing::Test::HasFatalFailure())
                return;
        }
    }

private:
    QQuickItem* item(const char* name) const { return zelvo::test::findItem(m_window, QString::fromLatin1(name)); }

    void openPage(Ui::Route route)
    {
        AppModel& m = AppModel::shared();
        m.navigate(route);
        waitUntil([&] { return !m.fileScanning() && !m.uninstallScanning() && m.wizardStage() == WizardStage::idle; },
                  zelvo::test::patienceMs(120000));
    }

    void openLog()
    {
        if (LogStore::shared().list().empty()) {
            CleanLogEntry entry;
            entry.id = "2a1b3c4d-5e6f-4a8b-9c0d-1e2f3a4b5c6d";
            entry.time = 1.7e12;
            entry.releasedBytes = 123456;
            entry.summary = "系统清理";
            entry.details = {"/tmp/example/one", "/tmp/example/two"};
            LogStore::shared().append(entry);
        }
        AppModel::shared().setLogsOpen(true);
    }

    void askSomething()
    {
        if (!UIState::shared().hasConfirm())
            UIState::shared().ask(ConfirmRequest{QUuid::createUuid(), QStringLiteral("确认"), QStringLiteral("继续？"),
                                                 QStringLiteral("继续"), true, [] {}});
    }

    void openWizard()
    {
        AppModel& m = AppModel::shared();
        if (m.wizardOpen())
            return;
        if (!m.cleanScan())
            openPage(Ui::Route::clean);
        if (m.cleanScan())
            m.openWizard(*m.cleanScan());
    }

    void showUninstallProgress()
    {
        UninstallProgress progress("正在移除", 40, std::string("/tmp/example"));
        UIState::shared().setUninstallExec(progress);
    }

    // Back to a window with nothing open over the view, nothing running, the view's page shown.
    void reset()
    {
        AppModel& m = AppModel::shared();
        UIState::shared().cancelConfirm();
        UIState::shared().setUninstallExec(std::nullopt);
        m.setSettingsOpen(false);
        m.setLogsOpen(false);
        m.setDisclaimerOpen(false);
        m.setAssistantBubble(false);
        m.cancelFileScan();
        if (m.wizardOpen())
            m.cancelWizard();
        waitUntil([&] { return !m.fileScanning() && !m.uninstallScanning() && m.wizardStage() != WizardStage::scanning
                               && m.wizardStage() != WizardStage::cleaning; },
                  zelvo::test::patienceMs(120000));
        m.closeWizard();
        // A click may have switched the theme or the language.
        m.setTheme(m_dark ? Ui::ThemeChoice::dark : Ui::ThemeChoice::light);
        LanguageManager::shared().set(AppLanguage::zhHans, true);
    }

    bool viewShown(const View& view) const
    {
        QQuickItem* root = item(view.root);
        return root && zelvo::test::effectivelyVisible(root);
    }

    std::map<QString, QPointer<QQuickItem>> controls(const View& view) const
    {
        std::map<QString, QPointer<QQuickItem>> out;
        QQuickItem* root = item(view.root);
        for (QQuickItem* control : zelvo::test::activatable(root, kLeftAlone))
            out.emplace(keyOf(control, root), control);
        return out;
    }

    void runView(const View& view)
    {
        SCOPED_TRACE(std::string(view.name) + (m_dark ? " (dark)" : " (light)"));
        // One window for the whole drive, brought back to a fresh state for each view: an engine
        // destroyed between views left animations of its items ticking in the next view's frames.
        reset();
        AppModel::shared().navigate(Ui::Route::dashboard);
        if (!m_engine) {
            m_engine = std::make_unique<QQmlApplicationEngine>();
            m_window = zelvo::test::showMainWindow(*m_engine);
        }
        ASSERT_NE(m_window, nullptr);
        m_window->requestActivate();
        view.open();
        ASSERT_TRUE(waitUntil([&] { return viewShown(view); }, zelvo::test::patienceMs(30000))) << "the view did not open";
        QTest::qWait(600);
        const auto first = controls(view);
        EXPECT_FALSE(first.empty()) << "nothing to activate";
        int clicked = 0;
        for (const auto& [key, unused] : first) {
            if (!viewShown(view)) {
                view.open();
                waitUntil([&] { return viewShown(view); }, zelvo::test::patienceMs(30000));
                QTest::qWait(600);
            }
            const auto now = controls(view);
            const auto found = now.find(key);
            if (found == now.end() || !found->second)
                continue;
            zelvo::test::clickCentre(m_window, found->second);
            ++clicked;
            QTest::qWait(80);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            ASSERT_FALSE(::testing::Test::HasFailure()) << "after activating " << key.toStdString();
            // What the click opened over the view goes, so the next click reaches the view.
            AppModel& m = AppModel::shared();
            if (std::string(view.root) != "pendingConfirm")
                UIState::shared().cancelConfirm();
            if (std::string(view.root) != "cleanupWizard" && m.wizardOpen())
                reset();
            ASSERT_TRUE(zelvo::test::windowAnswers(m_window)) << "the window stopped answering after " << key.toStdString();
        }
        std::printf("view %s (%s): %d controls activated\n", view.name, m_dark ? "dark" : "light", clicked);
        reset();
    }

    bool m_dark;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow* m_window = nullptr;
};

} // namespace

class ClickEverything : public ::testing::TestWithParam<bool> {};

TEST_P(ClickEverything, EveryControlOfEveryViewOnceWithoutAWarning)
{
    QElapsedTimer clock;
    clock.start();
    const zelvo::test::ChildRun run = zelvo::test::runDriveChild(
        QStringLiteral("ClickEverythingChild.*"), {QStringLiteral("ZELVO_CLICK_THEME=") + (GetParam() ? "dark" : "light")});
    ASSERT_TRUE(run.finished) << "the window hung\n" << zelvo::test::tail(run.output);
    EXPECT_FALSE(run.crashed) << "the window crashed\n" << zelvo::test::tail(run.output);
    EXPECT_EQ(run.exitCode, 0) << zelvo::test::tail(run.output, 120);
    EXPECT_TRUE(run.output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << zelvo::test::tail(run.output);
    std::printf("%s\nclick-everything (%s): %lld ms\n", qPrintable(run.output.section(QStringLiteral("[ RUN      ]"), 1)),
                GetParam() ? "dark" : "light", static_cast<long long>(clock.elapsed()));
}

INSTANTIATE_TEST_SUITE_P(Themes, ClickEverything, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

// The child half: runs only inside the sandbox the test above makes.
TEST(ClickEverythingChild, Drive)
{
    if (!zelvo::test::inDriveSandbox())
        GTEST_SKIP() << "runs as a child of ClickEverything, in a sandbox of its own";
    const bool dark = qgetenv("ZELVO_CLICK_THEME") != "light";
    I18nTranslator::install();
    zelvo::test::DefaultLanguageOnExit language;
    PaletteObject::shared().setBlendMs(0);
    ThemeManager::shared().setMode(dark ? ThemeMode::dark : ThemeMode::light);
    ThemeManager::shared().apply();
    AppModel& m = AppModel::shared();
    // Links, the login item, quitting and relaunching are recorded, never carried out.
    zelvo::app::test::RecordingShell shell;
    m.setShellHooks(&shell);
    ClickChild(dark).run();
    m.setShellHooks(nullptr);
}
