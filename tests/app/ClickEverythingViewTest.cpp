// Every page, modal and overlay of the real main window in both themes, each in a fresh window
// over a fresh demo home: every enabled button, switch, menu item and check box is activated once
// (a control repeated in a list's rows once per kind), those below the first screen of a scroll
// view too, and no QML warning may appear and the window must still answer. The tray panel's
// controls are clicked in TrayPanelViewTest.
#include "model/LanguageManager.h"
#include "kit/PaletteObject.h"
#include "kit/ThemeManager.h"
#include "kit/Translator.h"
#include "presenters/UIState.h"
#include "model/AppModel.h"
#include "support/Task.h"

#include "ModelTestSupport.h"
#include "OwnProcesses.h"
#include "WindowDrive.h"
#include "monitor/HealthCheck.h"
#include "store/LogStore.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QQmlApplicationEngine>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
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
            {"assistant", [&] { showReport(); }, "assistantBubble"},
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
        waitUntil([&] { return !m.files().fileScanning() && !m.uninstaller().uninstallScanning() && m.cleaning().wizardStage() == WizardStage::idle; },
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
        // A run killed before its end, whatever ran before: its card carries the mark and the note.
        CleanLogEntry killed;
        killed.id = "7e8f9a0b-1c2d-4e3f-8a5b-6c7d8e9f0a1b";
        killed.time = 1.7e12;
        killed.kind = LogKind::uninstall;
        killed.releasedBytes = 65536;
        killed.summary = "应用卸载（未完成）";
        killed.details = {"/tmp/example/three"};
        killed.failedCount = 2;
        killed.finished = false;
        LogStore::shared().put(killed);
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
        if (m.cleaning().wizardOpen())
            return;
        if (!m.cleaning().cleanScan())
            openPage(Ui::Route::clean);
        if (m.cleaning().cleanScan())
            m.cleaning().openWizard(*m.cleaning().cleanScan());
    }

    // The bubble with a report, so its findings' rows are laid out too.
    void showReport()
    {
        AppModel& m = AppModel::shared();
        if (!m.health().report())
            m.health().publishReport(zelvo::app::test::diskAlertReport(2));
        m.health().setAssistantBubble(true);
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
        m.health().setAssistantBubble(false);
        m.files().cancelFileScan();
        if (m.cleaning().wizardOpen())
            m.cleaning().cancelWizard();
        waitUntil([&] { return !m.files().fileScanning() && !m.uninstaller().uninstallScanning() && m.cleaning().wizardStage() != WizardStage::scanning
                               && m.cleaning().wizardStage() != WizardStage::cleaning; },
                  zelvo::test::patienceMs(120000));
        m.cleaning().closeWizard();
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

    // The scroll views under the view whose content is taller than they are, outermost first.
    std::vector<QQuickItem*> scrollViews(const View& view) const
    {
        std::vector<QQuickItem*> out;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* i) {
            if (!i->isVisible())
                return;
            if (i->inherits("QQuickFlickable") && i->property("contentHeight").toReal() > i->height() + 1)
                out.push_back(i);
            for (QQuickItem* child : i->childItems())
                walk(child);
        };
        if (QQuickItem* root = item(view.root))
            walk(root);
        return out;
    }

    // Where each scroll view of the view stands: its key and its contentY.
    using ScrollState = std::vector<std::pair<QString, qreal>>;

    ScrollState scrollState(const View& view) const
    {
        ScrollState state;
        for (QQuickItem* flickable : scrollViews(view))
            state.emplace_back(keyOf(flickable, item(view.root)), flickable->property("contentY").toReal());
        return state;
    }

    // Scrolls a scroll view to `y` (within its content) and waits until it has drawn there: the
    // rows a list builds on the way have come in and rest.
    void scrollTo(QQuickItem* flickable, qreal y)
    {
        const qreal top = flickable->property("originY").toReal();
        const qreal bottom = top + flickable->property("contentHeight").toReal() - flickable->height();
        flickable->setProperty("contentY", std::clamp(y, top, std::max(top, bottom)));
        zelvo::test::waitForSettledPicture(m_window, zelvo::test::patienceMs(5000), nullptr,
                                           {zelvo::test::regionOf(flickable)});
    }

    // Puts every scroll view of the view back where `state` found it, outermost first.
    void restore(const View& view, const ScrollState& state)
    {
        for (const auto& [key, y] : state) {
            for (QQuickItem* flickable : scrollViews(view)) {
                if (keyOf(flickable, item(view.root)) == key) {
                    if (flickable->property("contentY").toReal() != y)
                        scrollTo(flickable, y);
                    break;
                }
            }
        }
    }

    // Every control of the view, with the scroll position that shows it: each scroll view is
    // scrolled through from its top in steps of most of its height, so rows and settings below
    // the first screen are reached too. A control seen at several positions keeps the first.
    std::map<QString, ScrollState> everyControl(const View& view)
    {
        std::map<QString, ScrollState> out;
        auto take = [&] {
            const ScrollState state = scrollState(view);
            for (const auto& [key, unused] : controls(view))
                out.emplace(key, state);
        };
        take();
        m_firstScreen = out.size();
        const std::vector<QQuickItem*> views = scrollViews(view);
        std::vector<std::pair<QPointer<QQuickItem>, ScrollState>> pending;
        for (QQuickItem* flickable : views)
            pending.emplace_back(flickable, scrollState(view));
        for (auto& [flickable, start] : pending) {
            restore(view, start);
            if (!flickable || !flickable->isVisible())
                continue;
            const qreal top = flickable->property("originY").toReal();
            const qreal bottom = top + flickable->property("contentHeight").toReal() - flickable->height();
            const qreal step = std::max<qreal>(24, flickable->height() * 0.75);
            // Bounded: a list that keeps growing as it is scrolled is not followed forever.
            for (int n = 0; n < 60 && flickable; ++n) {
                const qreal y = std::min(top + n * step, bottom);
                scrollTo(flickable, y);
                take();
                if (y >= bottom)
                    break;
            }
            if (flickable)
                scrollTo(flickable, top);
        }
        return out;
    }

    // Scrolls each scroll view of the view through until the control `key` is on screen: an earlier
    // click may have moved it (a card above it opened, a list was rebuilt). False when it is gone.
    bool seek(const View& view, const QString& key)
    {
        for (const QPointer<QQuickItem> flickable : scrollViews(view)) {
            if (!flickable)
                continue; // went with a row an earlier scroll rebuilt
            const qreal top = flickable->property("originY").toReal();
            const qreal step = std::max<qreal>(24, flickable->height() * 0.75);
            for (int n = 0; n < 60 && flickable; ++n) {
                const qreal bottom = top + flickable->property("contentHeight").toReal() - flickable->height();
                const qreal y = std::min(top + n * step, bottom);
                scrollTo(flickable, y);
                const auto now = controls(view);
                if (const auto found = now.find(key); found != now.end() && found->second)
                    return true;
                if (y >= bottom)
                    break;
            }
        }
        return false;
    }

    // The control `key` on screen: where it is now, else at the scroll position it was first seen
    // at, else wherever scrolling through finds it; null when the view has it nowhere.
    QPointer<QQuickItem> reach(const View& view, const QString& key, const ScrollState& state)
    {
        auto lookUp = [&]() -> QPointer<QQuickItem> {
            const auto now = controls(view);
            const auto found = now.find(key);
            return found == now.end() ? nullptr : found->second;
        };
        if (QPointer<QQuickItem> control = lookUp())
            return control;
        restore(view, state);
        if (QPointer<QQuickItem> control = lookUp())
            return control;
        return seek(view, key) ? lookUp() : nullptr;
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
        const auto first = everyControl(view);
        EXPECT_FALSE(first.empty()) << "nothing to activate";
        const size_t belowFirstScreen = first.size() - m_firstScreen;
        // The settings are longer than their modal: their lower rows are reached only by scrolling.
        if (std::string(view.root) == "settingsModal") {
            EXPECT_GT(belowFirstScreen, 0u) << "no control below the settings' first screen was found";
        }
        int clicked = 0;
        std::vector<QString> unreached;
        for (const auto& [key, state] : first) {
            if (!viewShown(view)) {
                view.open();
                waitUntil([&] { return viewShown(view); }, zelvo::test::patienceMs(30000));
                QTest::qWait(600);
            }
            QPointer<QQuickItem> control = reach(view, key, state);
            if (!control) {
                // An earlier click moved the view on (a scan started, a stage passed, a button waits
                // for its work): the control is tried once more in the view's fresh state.
                reset();
                view.open();
                waitUntil([&] { return viewShown(view); }, zelvo::test::patienceMs(30000));
                zelvo::test::waitForSettledPicture(m_window, zelvo::test::patienceMs(5000));
                control = reach(view, key, state);
            }
            if (!control) {
                unreached.push_back(key);
                continue;
            }
            zelvo::test::clickCentre(m_window, control);
            ++clicked;
            QTest::qWait(80);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            ASSERT_FALSE(::testing::Test::HasFailure()) << "after activating " << key.toStdString();
            // What the click opened over the view goes, so the next click reaches the view.
            AppModel& m = AppModel::shared();
            if (std::string(view.root) != "pendingConfirm")
                UIState::shared().cancelConfirm();
            if (std::string(view.root) != "cleanupWizard" && m.cleaning().wizardOpen())
                reset();
            ASSERT_TRUE(zelvo::test::windowAnswers(m_window)) << "the window stopped answering after " << key.toStdString();
        }
        std::printf("view %s (%s): %d controls activated, %zu of them below a scroll view's first screen\n",
                    view.name, m_dark ? "dark" : "light", clicked, belowFirstScreen);
        // Every control the view showed is activated, also after a click moved the view on.
        for (const QString& key : unreached)
            ADD_FAILURE() << "never activated: " << key.toStdString();
        reset();
    }

    bool m_dark;
    size_t m_firstScreen = 0; // controls of the view shown before any scrolling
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
    // Another test's programs, named like the demo home's applications, must not change what it lists.
    zelvo::test::OwnProcessesOnly processes;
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
