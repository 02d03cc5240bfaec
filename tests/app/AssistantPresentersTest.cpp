// The presenters of the assistant, About, the settings, the clean log and the disclaimer over a
// view-model with stores in a temporary folder and a shell that records what it was asked.
#include "model/LanguageManager.h"
#include "Patience.h"
#include "SignalGroups.h"
#include "presenters/UIState.h"
#include "model/AppModel.h"
#include "presenters/AssistantPresenter.h"
#include "presenters/DisclaimerPresenter.h"
#include "presenters/LogPresenter.h"
#include "presenters/SettingsPresenter.h"
#include "presenters/UpdatePresenter.h"

#include "I18nTesting.h"
#include "ModelTestSupport.h"
#include "TestEnv.h"
#include "store/LogStore.h"
#include "store/Settings.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>

#include "Printers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <fstream>

#include <sys/inotify.h>
#include <unistd.h>

using namespace zelvo;
using namespace zelvo::app;

namespace {

// Stands in for the desktop and is steered by its first fields. loginItemError makes a
// registration fail and leaves loginItem as it was; loginItemFollows = false reports success
// without changing anything, so code that trusts the missing error instead of asking
// loginItemEnabled() is caught.
class AssistShell final : public ShellHooks {
public:
    bool opens = true;
    bool loginItem = false;
    bool loginItemFollows = true; // false: registering raises no error but the item stays off
    std::optional<QString> loginItemError;
    int quitCalls = 0;
    std::vector<QString> openedUrls;

    void showMainWindow() override {}
    bool mainWindowVisible() const override { return true; }
    void setAnnouncementBadge(bool) override {}
    void setAlertBadge(bool) override {}
    void evaluateAlerts() override {}
    void quit() override { ++quitCalls; }
    bool openUrl(const QString& url) override
    {
        // Recorded before the answer is given, so the list holds attempts, including those that
        // fail because opens is false.
        openedUrls.push_back(url);
        return opens;
    }
    bool loginItemEnabled() const override { return loginItem; }
    std::optional<QString> setLoginItemEnabled(bool on) override
    {
        if (loginItemError)
            return loginItemError;
        if (loginItemFollows)
            loginItem = on;
        return std::nullopt;
    }
};

class AssistPresenters : public ::testing::Test {
protected:
    template <class P>
    std::unique_ptr<P> make()
    {
        // A presenter is built without a model and gets it right afterwards; for the log's
        // presenter this binding also starts the read. The caller's pointer is a local of the
        // test, so the presenter ends before the fixture's model does.
        auto p = std::make_unique<P>();
        p->setModel(&model);
        return p;
    }

    // The clean log's presenter once its history has been read on the worker pool.
    std::unique_ptr<LogPresenter> openLog()
    {
        auto p = make<LogPresenter>();
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
        // return the presenter. After a timeout the caller therefore still gets one, with nothing
        // loaded.
        EXPECT_TRUE(waitUntil([&] { return p->loaded(); }, zelvo::test::patienceMs(30000))) << "the log was never read";
        return p;
    }

    std::vector<std::string> toastTexts() const
    {
        std::vector<std::string> out;
        for (const Toast& t : model.toasts())
            out.push_back(t.text);
        return out;
    }

    zelvo::test::TempDir dir;
    // Texts are compared in Chinese. A test that needs another language nests a second
    // ScopedLanguage, and the end of that scope brings Chinese back.
    zelvo::testing::ScopedLanguage language{AppLanguage::zhHans};
    SettingsStore settings{dir.path() / "settings.json"};
    LogStore log{dir.path() / "cleanup-logs.json"};
    AssistShell shell;
    // Declared last because it takes the addresses of the stores and the shell: it is built after
    // them and destroyed before them. Its end still writes outstanding settings, so the store must
    // be alive at that moment.
    AppModel model{AppModelServices{nullptr, nullptr, &settings, &log, &shell}};
};

} // namespace

TEST_F(AssistPresenters, TrayKeepAliveIsStoredAtOnceWithAToast)
{
    auto p = make<SettingsPresenter>();
    // The starting value is read and not assumed, so the test holds whichever way the switch
    // stands by default.
    const bool before = p->trayKeepAlive();
    QSignalSpy changed(p.get(), &SettingsPresenter::switchesChanged);
    p->toggleTrayKeepAlive();
    EXPECT_EQ(p->trayKeepAlive(), !before);
    // This is the store's value in memory, which changes at once; the file follows later.
    EXPECT_EQ(settings.current().trayKeepAlive, !before);
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(toastTexts(), std::vector<std::string>{"设置已更新"});
}

namespace {

// Counts the times a document in a folder is replaced: every write renames a new file over it.
class ReplaceCounter {
public:
    ReplaceCounter(const std::filesystem::path& folder, std::string name) : m_name(std::move(name))
    {
        // IN_NONBLOCK lets count() drain the queue and stop: on an empty queue read() returns -1
        // at once instead of waiting for the next event.
        m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        // IN_MOVED_TO reports the rename into place and not the writing of the temporary file, so
        // one stored document is one event. The folder is watched because a watch on the file
        // itself would stay with the old file that the rename replaces.
        EXPECT_GE(::inotify_add_watch(m_fd, folder.c_str(), IN_MOVED_TO), 0);
    }
    ~ReplaceCounter() { ::close(m_fd); }

    int count()
    {
        // The bytes are read through a pointer to inotify_event, so the buffer needs that type's
        // alignment. One read can return several events.
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = ::read(m_fd, buffer, sizeof buffer)) > 0;)
            for (char* at = buffer; at < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                // len is 0 for an event without a name. Otherwise the name ends with a zero byte
                // and may have more zeros as padding, so it is compared as a C string and not by
                // len.
                if (event->len && m_name == event->name)
                    ++m_count;
                // Events differ in length: a fixed header, then len bytes of padded name. For
                // "settings.json" the 14 bytes with the final zero are padded to 16, so the step
                // is 16 + 16 = 32. Stepping by the header alone would read the name as the next
                // event.
                at += sizeof(inotify_event) + event->len;
            }
        // The total since construction: each call adds the newly queued events to the earlier
        // ones, so asking twice loses nothing.
        return m_count;
    }

private:
    std::string m_name;
    int m_fd = -1;
    int m_count = 0;
};

} // namespace

// A burst of switch flips is published at once and written once, later and off the main thread,
// with the last state.
TEST_F(AssistPresenters, ABurstOfSettingsChangesIsOneWriteOfTheLastState)
{
    const std::filesystem::path file = dir.path() / "settings.json";
    // The watch must be in place before the first flip, since inotify does not report what
    // happened earlier.
    ReplaceCounter writes(dir.path(), "settings.json");
    auto p = make<SettingsPresenter>();
    const bool before = p->trayKeepAlive();
    // An odd number of flips, so the last state is the opposite of the first. An even number would
    // end where it began, and the wait for the new value on disk would prove nothing.
    for (int i = 0; i < 5; ++i)
        p->toggleTrayKeepAlive();
    EXPECT_EQ(p->trayKeepAlive(), !before);
    EXPECT_EQ(settings.current().trayKeepAlive, !before);
    EXPECT_EQ(writes.count(), 0) << "the settings were written on the main thread";
    // Each try builds a new store that reads the file. Asking the fixture's store would succeed at
    // once, because its value in memory has already changed.
    ASSERT_TRUE(waitUntil([&] { return SettingsStore(file).current().trayKeepAlive == !before; },
                          zelvo::test::patienceMs(30000)))
        << "the last state never reached the disk";
    // The file can be in place before the worker has quite finished. Waiting for the pool and then
    // delivering the posted events lets the write end completely before the writes are counted and
    // unwritten() is asked.
    workerPool().waitForDone();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(writes.count(), 1);
    EXPECT_FALSE(settings.unwritten());
}

// A change made just before the end is not lost: the quit's flush and the view-model's end write it.
TEST_F(AssistPresenters, SettingsChangedJustBeforeTheEndReachTheDisk)
{
    const std::filesystem::path file = dir.path() / "settings.json";
    for (const bool quit : {true, false}) {
        SCOPED_TRACE(quit ? "quit" : "view-model destroyed");
        auto m = std::make_unique<AppModel>(AppModelServices{nullptr, nullptr, &settings, &log, &shell});
        // Each round asks for the opposite of the value now stored, so the second round cannot
        // pass on what the first one wrote.
        const bool wanted = !settings.current().trayKeepAlive;
        m->updateSettings([&](AppSettings& s) { s.trayKeepAlive = wanted; });
        // Shows that the write is still outstanding. Without this, the last check could pass
        // because the change had been written at once and the flush had nothing to do.
        EXPECT_NE(SettingsStore(file).current().trayKeepAlive, wanted);
        if (quit)
            m->flushSettings();
        else
            m.reset();
        // No event is processed in between, so flushSettings() and the model's destructor must
        // both have finished the write when they return.
        EXPECT_EQ(SettingsStore(file).current().trayKeepAlive, wanted);
    }
}

TEST_F(AssistPresenters, LaunchAtLoginToastsOnlyWhatReallyChanged)
{
    auto p = make<SettingsPresenter>();
    // Registered: one success toast.
    p->toggleAutoLaunch();
    EXPECT_TRUE(settings.current().autoLaunch);
    EXPECT_EQ(toastTexts(), std::vector<std::string>{"已开启开机自动运行"});

    // The service refuses: only the view-model's error toast, the switch stays on.
    shell.loginItemError = QStringLiteral("denied");
    p->toggleAutoLaunch();
    EXPECT_TRUE(settings.current().autoLaunch);
    // The success toast from before plus one error. The presenter must not add its own message
    // when the view-model has already reported the failure.
    ASSERT_EQ(model.toasts().size(), 2u);
    EXPECT_EQ(model.toasts().back().kind, ToastKind::error);

    // Off, then a registration that raises nothing but leaves the item off: no toast at all.
    shell.loginItemError.reset();
    p->toggleAutoLaunch();
    EXPECT_FALSE(settings.current().autoLaunch);
    // back() on an empty vector is undefined, so the test has to stop here if there is no toast.
    ASSERT_FALSE(toastTexts().empty());
    EXPECT_EQ(toastTexts().back(), "已关闭开机自动运行");
    const size_t toasts = model.toasts().size();
    shell.loginItemFollows = false;
    p->toggleAutoLaunch();
    EXPECT_FALSE(settings.current().autoLaunch);
    // On was asked for and no error came back, yet the login item is still off. The toast must
    // therefore depend on the resulting state and not on the missing error; an equal count rules
    // out a success toast and an error toast alike.
    EXPECT_EQ(model.toasts().size(), toasts);
}

TEST_F(AssistPresenters, AutomaticChecksAndThemeAreStored)
{
    auto p = make<SettingsPresenter>();
    p->toggleAutoCheckUpdates();
    EXPECT_EQ(settings.current().autoCheckUpdates, model.settings().autoCheckUpdates);
    EXPECT_EQ(toastTexts(), std::vector<std::string>{"设置已更新"});
    p->toggleAutoCheckUpdates();

    p->selectTheme(static_cast<int>(ThemeChoice::light));
    EXPECT_EQ(settings.current().theme, ThemeMode::light);
    EXPECT_TRUE(p->themeSegments().at(1).selected);
    // 99 is no theme choice. The call must drop it and leave the stored light alone, not cast it
    // into the settings.
    p->selectTheme(99);
    EXPECT_EQ(settings.current().theme, ThemeMode::light);
    p->selectTheme(static_cast<int>(ThemeChoice::dark));
}

// Each settings change signals only the groups whose values it changed, in the modal and in the
// language menu, each once; a change that moves nothing signals nothing.
TEST_F(AssistPresenters, SettingsSignalOnlyTheGroupsAChangeTouches)
{
    auto p = make<SettingsPresenter>();
    auto menu = make<LanguageMenuPresenter>();
    // QSignalSpy can be neither copied nor moved, so the vector holds pointers. The order in which
    // the spies are added is the order of the numbers in each step below, so a new spy needs a new
    // column in the same place.
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    // The segments are a list model: a theme change updates its rows in place.
    spies.push_back(std::make_unique<QSignalSpy>(p->themeSegmentList(), &QAbstractItemModel::dataChanged));
    for (auto signal : {&SettingsPresenter::switchesChanged, &SettingsPresenter::accessChanged})
        spies.push_back(std::make_unique<QSignalSpy>(p.get(), signal));
    for (auto signal : {&LanguageMenuPresenter::itemsChanged, &LanguageMenuPresenter::labelChanged})
        spies.push_back(std::make_unique<QSignalSpy>(menu.get(), signal));
    const ThemeMode before = settings.current().theme;
    // Chosen against the stored theme, so that the first theme step is a real change whatever the
    // default is: light leads to dark, any other to light.
    const ThemeChoice other = before == ThemeMode::light ? ThemeChoice::dark : ThemeChoice::light;
    // Fired per step: theme rows, switches, access, menu items, menu label.
    const std::vector<zelvo::test::GroupStep> steps = {
        {"the tray switch", [&] { p->toggleTrayKeepAlive(); }, {0, 1, 0, 0, 0}},
        {"another theme", [&] { p->selectTheme(static_cast<int>(other)); }, {1, 0, 0, 0, 0}},
        {"the same theme", [&] { p->selectTheme(static_cast<int>(other)); }, {0, 0, 0, 0, 0}},
        {"access granted", [&] { model.health().publishPermissions({true, true, "ok", {}}); }, {0, 0, 1, 0, 0}},
        {"the same permissions again", [&] { model.health().publishPermissions({true, true, "ok", {}}); }, {0, 0, 0, 0, 0}},
        {"another stored language", [&] { model.updateSettings([](AppSettings& s) { s.language = AppLanguage::en; }); },
            {0, 0, 0, 1, 1}},
    };
    // The steps build on each other and cannot be reordered: "the same theme" and "the same
    // permissions again" expect silence because the step just before has already set that value.
    zelvo::test::expectGroupsFired(spies, steps, "theme rows, switches, access, menu items, menu label");
    EXPECT_TRUE(p->accessGranted());
    EXPECT_EQ(menu->label(), "English (United States)");
    p->selectTheme(static_cast<int>(toThemeChoice(before)));
}

TEST_F(AssistPresenters, GrantButtonToastsOnlyWhenThePageOpened)
{
    auto p = make<SettingsPresenter>();
    // This system has no such page: the button is disabled and clicking does nothing.
    p->setAccessPlatform(false, std::nullopt);
    EXPECT_TRUE(p->showGrantButton());
    EXPECT_FALSE(p->grantEnabled());
    // Called although the button is disabled: the presenter itself has to refuse, and not rely on
    // the view to block the click.
    p->openFullDiskAccessSettings();
    EXPECT_TRUE(shell.openedUrls.empty());
    EXPECT_TRUE(model.toasts().empty());

    // A system with a page that fails to open: no toast.
    p->setAccessPlatform(true, "settings:fda");
    shell.opens = false;
    p->openFullDiskAccessSettings();
    // The attempt was made, so the missing toast comes from openUrl() returning false and not from
    // a call that was never tried.
    EXPECT_EQ(shell.openedUrls.size(), 1u);
    EXPECT_TRUE(model.toasts().empty());

    shell.opens = true;
    p->openFullDiskAccessSettings();
    ASSERT_EQ(model.toasts().size(), 1u);
    EXPECT_EQ(model.toasts()[0].kind, ToastKind::info);
}

TEST_F(AssistPresenters, RecheckPublishesAndToasts)
{
    auto p = make<SettingsPresenter>();
    QSignalSpy rechecking(p.get(), &SettingsPresenter::recheckingChanged);
    Task<> flow = p->recheckFlow();
    ASSERT_TRUE(waitFor(flow, zelvo::test::patienceMs(30000)));
    EXPECT_FALSE(p->rechecking());
    // One change when the recheck starts and one when it ends.
    EXPECT_EQ(rechecking.count(), 2);
    ASSERT_EQ(model.toasts().size(), 1u);
    const auto& status = model.health().permissions();
    // What the probe finds depends on the machine, so the presenter is compared with the published
    // status and not with a fixed answer.
    if (status) {
        EXPECT_EQ(p->accessGranted(), status->fullDiskAccess);
    }
}

TEST_F(AssistPresenters, QuitGoesThroughTheShell)
{
    auto p = make<SettingsPresenter>();
    p->quit();
    EXPECT_EQ(shell.quitCalls, 1);
}

TEST_F(AssistPresenters, DeclineQuitsAndStoresNothing)
{
    auto p = make<DisclaimerPresenter>();
    const int version = settings.current().disclaimerVersion;
    // The test shell's quit() just counts, so the program goes on and the same presenter can
    // accept afterwards.
    p->decline();
    EXPECT_EQ(shell.quitCalls, 1);
    EXPECT_EQ(settings.current().disclaimerVersion, version);
    EXPECT_EQ(p->sections().rowCount(), 7);

    p->accept();
    EXPECT_EQ(settings.current().disclaimerVersion, Disclaimer::version);
    EXPECT_TRUE(settings.current().disclaimerAccepted);
    EXPECT_FALSE(model.disclaimerOpen());
}

// The terms are rows that a language change rewrites where they stand, never a new list.
TEST_F(AssistPresenters, DisclaimerSectionsFollowTheLanguageInPlace)
{
    auto p = make<DisclaimerPresenter>();
    auto* sections = p->sectionList();
    // The tester checks the model's rules at each of its signals, such as row counts that match
    // the announced insertions. Fatal ends the test program at the first breach.
    QAbstractItemModelTester tester(sections, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const auto chinese = disclaimerSections();
    ASSERT_EQ(sections->rowCount(), static_cast<int>(chinese.size()));
    const int titleRole = sections->role("title");
    const int bodyRole = sections->role("body");
    // Checked before use, so that a renamed role fails here and not later as an empty text.
    ASSERT_GE(titleRole, 0);
    ASSERT_GE(bodyRole, 0);
    EXPECT_EQ(sections->index(6).data(bodyRole).toString().toStdString(), chinese[6].second);

    QSignalSpy reset(sections, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(sections, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(sections, &QAbstractItemModel::rowsRemoved);
    QSignalSpy dataChanged(sections, &QAbstractItemModel::dataChanged);
    {
        zelvo::testing::ScopedLanguage en(AppLanguage::en);
        // The nested scope switches the texts; the presenter rewrites its rows on this signal,
        // which the test emits itself.
        emit LanguageManager::shared().languageChanged();
        ASSERT_EQ(dataChanged.count(), 1); // every section, in one run
        EXPECT_EQ(dataChanged[0][0].toModelIndex().row(), 0);
        EXPECT_EQ(dataChanged[0][1].toModelIndex().row(), 6);
        const auto english = disclaimerSections();
        EXPECT_NE(english[0].first, chinese[0].first);
        EXPECT_EQ(sections->index(0).data(titleRole).toString().toStdString(), english[0].first);
        EXPECT_EQ(p->sections().at(3).body.toStdString(), english[3].second);
        // The same language again touches nothing.
        emit LanguageManager::shared().languageChanged();
        EXPECT_EQ(dataChanged.count(), 1);
    }
    emit LanguageManager::shared().languageChanged();
    // Chinese is back since the inner scope ended, so the rows change a second time. The three
    // zero counts below cover both switches.
    EXPECT_EQ(dataChanged.count(), 2);
    EXPECT_EQ(sections->index(0).data(titleRole).toString().toStdString(), chinese[0].first);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(removed.count(), 0);
}

TEST_F(AssistPresenters, LegalPagesOpenTheLanguagesVersion)
{
    auto p = make<DisclaimerPresenter>();
    p->setSiteRoot("https://zelvo.app");
    EXPECT_TRUE(p->openLegalPage("terms"));
    {
        zelvo::testing::ScopedLanguage fr(AppLanguage::fr);
        // French has no page of its own here: the call succeeds and opens the English one, while
        // Chinese uses the path without a language folder.
        EXPECT_TRUE(p->openLegalPage("privacy"));
    }
    EXPECT_FALSE(p->openLegalPage("../etc"));
    p->setSiteRoot("http://zelvo.app");
    EXPECT_FALSE(p->openLegalPage("terms"));
    // The list is compared as a whole, so the two refused calls, an unknown page name and a root
    // without https, must not have reached the shell.
    EXPECT_EQ(shell.openedUrls,
              (std::vector<QString>{"https://zelvo.app/terms/", "https://zelvo.app/en/privacy/"}));
}

TEST_F(AssistPresenters, EscapeIsInertUnderTheDisclaimer)
{
    // The first and third calls differ in the last flag alone: true gives none, false gives
    // closeLogs. That flag outranks the others, whatever else is open.
    EXPECT_EQ(escapeStep({false, false, false, true, true, true}), EscapeAction::none);
    EXPECT_EQ(escapeStep({false, true, false, false, false, true}), EscapeAction::none);
    EXPECT_EQ(escapeStep({false, false, false, true, true, false}), EscapeAction::closeLogs);

    UIState ui(model);
    // Opened beneath the disclaimer so that Escape has something it could close. That it stays
    // open shows the key is swallowed and not passed on to the next layer.
    model.setSettingsOpen(true);
    model.setDisclaimerOpen(true);
    ui.handleEscape();
    EXPECT_TRUE(model.settingsOpen());
    EXPECT_TRUE(model.disclaimerOpen());
}

TEST_F(AssistPresenters, LogReadOnceExpandedAndCleared)
{
    for (int i = 0; i < 3; ++i) {
        CleanLogEntry e;
        e.id = "id-" + std::to_string(i);
        e.time = 1'700'000'000'000.0 + i;
        e.releasedBytes = 1024.0 * (i + 1);
        e.details = {"a", "b"};
        log.append(e);
    }
    auto p = openLog();
    EXPECT_EQ(p->count(), 3);
    EXPECT_EQ(p->countLine().toStdString(), "共 3 条记录 · 数据保存在本机应用数据目录中，无云端同步。");
    // Entries appended while the modal is open show the next time it opens.
    CleanLogEntry late;
    late.id = "late";
    log.append(late);
    EXPECT_EQ(p->count(), 3);

    p->toggleDetails("id-1");
    p->toggleDetails("id-2");
    EXPECT_EQ(p->expandedIds().size(), 2);
    p->toggleDetails("id-1");
    // Several cards can be open at once, and a second toggle closes just its own: id-1 goes from
    // the list, id-2 stays.
    EXPECT_EQ(p->expandedIds(), QStringList{"id-2"});

    p->askClear();
    EXPECT_TRUE(p->confirmClear());
    p->cancelClear();
    EXPECT_FALSE(p->confirmClear());
    EXPECT_EQ(log.list().size(), 4u);
    p->askClear();
    // Empties the store as well as the view, including the late entry, which this presenter has
    // not shown.
    p->clear();
    EXPECT_FALSE(p->confirmClear());
    EXPECT_EQ(p->count(), 0);
    EXPECT_TRUE(log.list().empty());
    // Nothing to clear: the confirmation does not come.
    p->askClear();
    EXPECT_FALSE(p->confirmClear());

    auto reopened = openLog();
    EXPECT_EQ(reopened->count(), 0);
    EXPECT_TRUE(reopened->expandedIds().isEmpty());
}

// The log's cards are built once when it is read: opening a card, asking to clear and a new
// language change rows in place, so the view keeps its delegates; only clearing removes them.
TEST_F(AssistPresenters, LogCardsChangeInPlace)
{
    for (int i = 0; i < 4; ++i) {
        CleanLogEntry e;
        e.id = "id-" + std::to_string(i);
        e.releasedBytes = 2048.0 * (i + 1);
        e.details = {"line"};
        log.append(e);
    }
    auto p = openLog();
    auto* cards = p->cardList();
    QAbstractItemModelTester tester(cards, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(cards->rowCount(), 4);
    const int expandedRole = cards->role("expanded");
    const int cardIdRole = cards->role("cardId");
    ASSERT_GE(expandedRole, 0);
    EXPECT_EQ(cards->roleNames().value(expandedRole), "expanded");
    EXPECT_EQ(cards->index(0).data(cardIdRole).toString(), "id-3"); // newest first
    EXPECT_EQ(cards->index(0).data(cards->role("details")).toStringList(), QStringList{"line"});

    QSignalSpy reset(cards, &QAbstractItemModel::modelReset);
    QSignalSpy removed(cards, &QAbstractItemModel::rowsRemoved);
    QSignalSpy dataChanged(cards, &QAbstractItemModel::dataChanged);
    p->toggleDetails("id-1");
    ASSERT_EQ(dataChanged.count(), 1);
    // With the newest first the rows are id-3, id-2, id-1, id-0, so the second entry appended
    // stands at row 2.
    EXPECT_EQ(dataChanged[0][0].toModelIndex().row(), 2);
    EXPECT_EQ(dataChanged[0][1].toModelIndex().row(), 2);
    EXPECT_TRUE(cards->index(2).data(expandedRole).toBool());
    EXPECT_FALSE(cards->index(1).data(expandedRole).toBool());

    dataChanged.clear();
    p->askClear();
    p->cancelClear();
    // The question to clear is a state of the presenter and not of the cards, so no row is
    // touched.
    EXPECT_EQ(dataChanged.count(), 0);

    const int templateRole = cards->role("releasedTemplate");
    const QString chinese = cards->index(0).data(templateRole).toString();
    {
        zelvo::testing::ScopedLanguage en(AppLanguage::en);
        emit LanguageManager::shared().languageChanged();
        EXPECT_GE(dataChanged.count(), 1);
        EXPECT_NE(cards->index(0).data(templateRole).toString(), chinese);
        // The expected text is built anew from the entry, so an updated row must equal a freshly
        // built card.
        EXPECT_EQ(cards->index(0).data(templateRole).toString(), QString::fromStdString(logCard(p->entries()[0]).releasedTemplate));
        // The open state has to survive the rewrite: a card rebuilt from its entry alone would
        // come back closed.
        EXPECT_TRUE(cards->index(2).data(expandedRole).toBool());
    }
    emit LanguageManager::shared().languageChanged();
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(removed.count(), 0);
    EXPECT_EQ(cards->rowCount(), 4);

    p->askClear();
    p->clear();
    EXPECT_EQ(cards->rowCount(), 0);
    // All 4 rows go in one removal, from which a view can drop its delegates without a reset.
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(reset.count(), 0);
}

// The history is read on the worker pool: the modal opens empty and not yet loaded, and the
// entries come on the main thread with one change signal; a clear meanwhile wins over the read.
TEST_F(AssistPresenters, TheLogIsReadOffTheMainThreadAndArrivesOnIt)
{
    for (int i = 0; i < 2; ++i) {
        CleanLogEntry e;
        e.id = "run-" + std::to_string(i);
        log.append(e);
    }
    // The clearing round has to come second, because it empties the log in which the first round
    // expects to find 2 entries.
    for (const bool clearFirst : {false, true}) {
        SCOPED_TRACE(clearFirst ? "cleared while reading" : "read");
        auto p = make<LogPresenter>(); // binding the model starts the read
        std::vector<QThread*> threads;
        // A direct connection runs the slot on the thread that emits, so it records where the
        // signal was really raised. The default connection would queue a signal from a worker and
        // show the main thread in either case.
        QObject::connect(p.get(), &LogPresenter::changed, p.get(), [&] { threads.push_back(QThread::currentThread()); },
                         Qt::DirectConnection);
        // The entries are delivered on this thread, which has processed no event since the
        // binding, so the read cannot count as loaded yet, however quick it was.
        EXPECT_FALSE(p->loaded());
        EXPECT_EQ(p->count(), 0);
        if (clearFirst)
            p->clear();
        ASSERT_TRUE(waitUntil([&] { return p->loaded(); }, zelvo::test::patienceMs(30000)));
        EXPECT_EQ(p->count(), clearFirst ? 0 : 2);
        ASSERT_FALSE(threads.empty());
        EXPECT_EQ(threads.back(), QCoreApplication::instance()->thread());
    }
    EXPECT_TRUE(log.list().empty());
}

TEST_F(AssistPresenters, AHandEditedLogShowsClampedFigures)
{
    {
        // Written past the store, which already exists at this point: the presenter finds the
        // entry because the store reads the file when the log is listed and not when it is built.
        std::ofstream out(dir.path() / "cleanup-logs.json");
        // 1e300 and 1e308 are valid doubles but far beyond what a 64-bit integer can hold, so
        // converting them unclamped would be undefined. The failure count is the largest 32-bit
        // int and must be shown unchanged.
        out << R"({"entries":[{"id":"x","time":1e300,"kind":"clean","releasedBytes":1e308,)"
            << R"("summary":"","details":[],"failedCount":2147483647}]})";
    }
    auto p = openLog();
    ASSERT_EQ(p->count(), 1);
    const LogCardRow& card = p->cards().at(0);
    // The first four characters are the year. They are compared as text, which gives the same
    // order as numbers as long as there are four digits.
    EXPECT_GE(card.time.left(4), "2262");
    EXPECT_TRUE(card.released.contains("PB"));
    EXPECT_EQ(card.failed, "2147483647");
}

TEST_F(AssistPresenters, AnUnfinishedRunsCardCarriesItsMark)
{
    // The finished run is appended first, so with the newest on top the killed one is row 0 and
    // the finished one row 1.
    for (const bool finished : {true, false}) {
        CleanLogEntry e;
        e.id = finished ? "done" : "killed";
        e.kind = LogKind::uninstall;
        e.finished = finished;
        log.append(e);
    }
    auto p = openLog();
    ASSERT_EQ(p->count(), 2);
    const LogCardRow& killed = p->cards().at(0);
    EXPECT_EQ(killed.cardId, "killed");
    EXPECT_EQ(killed.stateTag, "未完成");
    EXPECT_FALSE(killed.stateNote.isEmpty());
    const LogCardRow& done = p->cards().at(1);
    EXPECT_EQ(done.stateTag, "");
    EXPECT_EQ(done.stateNote, "");
}

TEST_F(AssistPresenters, UpdateActionsFollowThePhase)
{
    auto p = make<UpdatePresenter>();
    QSignalSpy changed(p.get(), &UpdatePresenter::statusChanged);
    EXPECT_EQ(p->statusLook(), StatusLook::none);
    EXPECT_FALSE(p->hasPhaseButton());
    EXPECT_TRUE(p->checkEnabled());
    EXPECT_EQ(p->latestText().toStdString(), "尚未检查");
    EXPECT_EQ(p->lastCheck(), "");

    model.updates().publishPhase(UpdatePhaseValue::downloading(0.42));
    EXPECT_GE(changed.count(), 1);
    // The phase carries a fraction, and the text shows it as a percentage: 0.42 becomes 42%.
    EXPECT_EQ(p->statusText().toStdString(), "正在下载新版本… 42%");
    EXPECT_FALSE(p->checkEnabled());
    model.updates().publishPhase(UpdatePhaseValue::failed("下载失败，请检查网络后重试"));
    EXPECT_EQ(p->statusColor(), "coral");
    // A failed download frees the check again, so that the user can retry; while downloading it
    // was blocked.
    EXPECT_TRUE(p->checkEnabled());
    model.updates().publishPhase(UpdatePhaseValue::idle());
}

// Each change of the update flow signals only the groups whose values it changed, each once: a
// download's progress moves the status line alone, and a repeated report moves nothing.
TEST_F(AssistPresenters, UpdateSignalsOnlyTheGroupsAChangeTouches)
{
    auto p = make<UpdatePresenter>();
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (auto signal : {&UpdatePresenter::statusChanged, &UpdatePresenter::actionsChanged, &UpdatePresenter::offerChanged,
             &UpdatePresenter::settingsLineChanged})
        spies.push_back(std::make_unique<QSignalSpy>(p.get(), signal));
    UpdateChecker::Result offered;
    offered.checkedAt = std::chrono::system_clock::now();
    offered.latestVersion = "9.9.9";
    offered.hasUpdate = true;
    offered.notes = "更快了";
    offered.downloadURL = "http://127.0.0.1:9/zelvo.AppImage";
    UpdateModel& updates = model.updates();
    // Fired per step: status, actions, offer, settings line.
    const std::vector<zelvo::test::GroupStep> steps = {
        {"a check finds an update", [&] { updates.publishResult(offered); }, {0, 1, 1, 1}},
        {"the same result again", [&] { updates.publishResult(offered); }, {0, 0, 0, 0}},
        {"a download starts", [&] { updates.publishPhase(UpdatePhaseValue::downloading(0.1)); }, {1, 1, 0, 0}},
        {"the download moves", [&] { updates.publishPhase(UpdatePhaseValue::downloading(0.42)); }, {1, 0, 0, 0}},
        {"the same report again", [&] { updates.publishPhase(UpdatePhaseValue::downloading(0.42)); }, {0, 0, 0, 0}},
        {"the download ends", [&] { updates.publishPhase(UpdatePhaseValue::idle()); }, {1, 1, 0, 0}},
    };
    // Each step is measured against the state the one before it left. Starting the download also
    // moves the actions, because checking is then blocked; going from 0.1 to 0.42 changes the
    // percentage alone; publishing 0.42 again gives equal values and so no signal.
    zelvo::test::expectGroupsFired(spies, steps, "status, actions, offer, settings line");
    // The offer comes from the last result and not from the phase, so it outlasts the download's
    // return to idle.
    EXPECT_TRUE(p->updateOffered());
    EXPECT_EQ(p->notes().toStdString(), "更快了");
}

TEST_F(AssistPresenters, AssistantWithoutAnythingShowsOnlyItsHeader)
{
    auto p = make<AssistantPresenter>();
    EXPECT_EQ(p->dotColor(), "");
    EXPECT_EQ(p->headerSymbol(), "stethoscope");
    EXPECT_EQ(p->headerColor(), "mint");
    EXPECT_EQ(p->headerTitle().toStdString(), "管家助手");
    EXPECT_FALSE(p->hasReport());
    EXPECT_FALSE(p->hasAnnouncement());
    EXPECT_FALSE(p->hasUpdateCard());
    // Without an announcement there is no link, and the call reports that by returning false.
    EXPECT_FALSE(p->openAnnouncementLink());

    QSignalSpy changed(p.get(), &AssistantPresenter::dotChanged);
    model.health().setAlertActive(true);
    EXPECT_EQ(p->dotColor(), "rose");
    EXPECT_GE(changed.count(), 1);
    model.health().setAlertActive(false);
}

TEST_F(AssistPresenters, LanguageChoiceIsStoredThenApplied)
{
    auto p = make<LanguageMenuPresenter>();
    // The list of preferred languages is supplied here, so that "system" does not depend on the
    // machine running the test.
    p->setPreferredLanguages([] { return std::vector<std::string>{"de-DE"}; });
    // The manager is one object for the whole process, so it has to be pointed at this test's
    // model before a choice is made.
    LanguageManager::shared().setModel(&model);
    EXPECT_FALSE(p->select("klingon"));
    EXPECT_TRUE(p->select("system"));
    EXPECT_EQ(settings.current().language, AppLanguage::system);
    ASSERT_FALSE(p->items().isEmpty());
    EXPECT_TRUE(p->items()[0].toMap()["checked"].toBool());
    EXPECT_EQ(p->label().toStdString(), "跟随系统");

    EXPECT_TRUE(p->select("en"));
    EXPECT_EQ(settings.current().language, AppLanguage::en);
    EXPECT_EQ(I18n::language(), AppLanguage::en);
    EXPECT_EQ(p->label(), "English (United States)");
    // The language and the manager outlive the test: the first goes back to Chinese, and the
    // second must let go of the model before the fixture destroys it.
    LanguageManager::shared().set(AppLanguage::zhHans, false);
    LanguageManager::shared().setModel(nullptr);
}

TEST_F(AssistPresenters, FirstTapOpensTheBubbleAndStartsOneCheck)
{
    auto p = make<AssistantPresenter>();
    p->tap();
    EXPECT_TRUE(model.health().assistantBubble());
    // Set before tap() returns. A later tap relies on this flag to see that a check is running and
    // not start another.
    EXPECT_TRUE(model.health().assistantChecking());
    EXPECT_EQ(p->headerTitle().toStdString(), "正在为这台电脑做体检…");
    EXPECT_EQ(p->headerColor(), "lavender");
    // A second tap while the check runs only closes the bubble.
    p->tap();
    EXPECT_FALSE(model.health().assistantBubble());
    EXPECT_TRUE(model.health().assistantChecking());
    // The flow is waited for and not just the report, so that nothing of the first check is still
    // running when the next tap is tested.
    ASSERT_TRUE(waitUntil([&] { return !p->flowsRunning(); }, zelvo::test::patienceMs(60000)));
    ASSERT_TRUE(model.health().report().has_value());
    EXPECT_TRUE(p->hasReport());
    EXPECT_LE(p->findings().rowCount(), 4);
    EXPECT_EQ(p->checkedAt().toStdString(), "体检于 刚刚");
    EXPECT_EQ(p->headerTitle().toStdString(), model.health().report()->headline);

    // With a report a tap toggles the bubble and starts nothing.
    const bool shown = model.health().assistantBubble();
    // The bubble's state is read first and compared afterwards, because the test does not fix
    // whether the finished check leaves it open.
    p->tap();
    EXPECT_EQ(model.health().assistantBubble(), !shown);
    EXPECT_FALSE(model.health().assistantChecking());
    EXPECT_FALSE(p->flowsRunning());
}

// A new report updates only the finding rows that differ from the shown ones; the list is never
// rebuilt, so the bubble keeps the delegates of the findings that stayed.
TEST_F(AssistPresenters, AssistantFindingsChangeOnlyWhereTheReportChanged)
{
    auto p = make<AssistantPresenter>();
    auto* findings = p->findingList();
    QAbstractItemModelTester tester(findings, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(findings->rowCount(), 0);

    HealthReport r = zelvo::app::test::diskAlertReport();
    model.health().publishReport(r);
    ASSERT_EQ(findings->rowCount(), 3);
    EXPECT_EQ(findings->index(0).data(findings->role("findingId")).toString(), "disk");
    EXPECT_EQ(findings->index(0).data(findings->role("symbol")).toString(), "internaldrive");
    EXPECT_EQ(findings->index(1).data(findings->role("title")).toString(), "内存");
    EXPECT_EQ(findings->index(1).data(findings->role("detail")).toString(), "占用 60%");
    EXPECT_EQ(findings->index(2).data(findings->role("color")).toString(), "sky");

    QSignalSpy reset(findings, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(findings, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(findings, &QAbstractItemModel::rowsRemoved);
    QSignalSpy dataChanged(findings, &QAbstractItemModel::dataChanged);
    QSignalSpy report(p.get(), &AssistantPresenter::reportChanged);

    // Only the memory figure moved: one row changes.
    r.checkedAt += std::chrono::minutes(5);
    // Text and severity change in the same row and must come as one signal. The severity also
    // decides the colour: attention turns the row gold.
    r.findings[1].detail = "占用 85%";
    r.findings[1].severity = HealthSeverity::attention;
    model.health().publishReport(r);
    EXPECT_EQ(report.count(), 1);
    ASSERT_EQ(dataChanged.count(), 1);
    EXPECT_EQ(dataChanged[0][0].toModelIndex().row(), 1);
    EXPECT_EQ(dataChanged[0][1].toModelIndex().row(), 1);
    EXPECT_EQ(p->findings().at(1).detail, "占用 85%");
    EXPECT_EQ(p->findings().at(1).color, "gold");

    // A language change works the report out again; its findings are the same, so no row moves.
    emit LanguageManager::shared().languageChanged();
    EXPECT_EQ(dataChanged.count(), 1);

    // One more finding is one inserted row; at most four are shown.
    r.findings.push_back({"cpu", "cpu", "处理器", "负载 30%", HealthSeverity::good});
    r.findings.push_back({"battery", "battery.100", "电池", "健康", HealthSeverity::good});
    model.health().publishReport(r);
    // Five findings were published but just one row comes in: cpu takes row 3 and battery falls
    // past the limit of four. The three rows before them are equal to the shown ones and stay
    // untouched.
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 3);
    EXPECT_EQ(inserted[0][2].toInt(), 3);
    EXPECT_EQ(findings->rowCount(), 4);
    EXPECT_EQ(dataChanged.count(), 1);

    // A shorter report removes the rows past its end; no report leaves none.
    r.findings.resize(1);
    model.health().publishReport(r);
    // Four rows were shown and one finding is left, so rows 1 to 3 go in a single removal.
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed[0][1].toInt(), 1);
    EXPECT_EQ(removed[0][2].toInt(), 3);
    EXPECT_EQ(dataChanged.count(), 1);
    model.health().publishReport(std::nullopt);
    EXPECT_EQ(findings->rowCount(), 0);
    // Even the change to no report removed its last row by a removal and not by a reset.
    EXPECT_EQ(reset.count(), 0);
}

// One change of the model signals only the groups whose texts it changed, each once.
TEST_F(AssistPresenters, AssistantSignalsOnlyTheGroupsAChangeTouches)
{
    auto p = make<AssistantPresenter>();
    QSignalSpy dot(p.get(), &AssistantPresenter::dotChanged);
    QSignalSpy header(p.get(), &AssistantPresenter::headerChanged);
    QSignalSpy report(p.get(), &AssistantPresenter::reportChanged);
    QSignalSpy announcement(p.get(), &AssistantPresenter::announcementChanged);
    QSignalSpy update(p.get(), &AssistantPresenter::updateCardChanged);
    // The counts add up over the whole test and are not cleared, so each expectation holds the
    // earlier signals too: {2, 1, 1, 0, 0} at the end means that the dot fired once more and the
    // rest did not.
    const auto counts = [&] {
        return std::vector<qsizetype>{dot.count(), header.count(), report.count(), announcement.count(), update.count()};
    };

    model.health().setAlertActive(true);
    EXPECT_EQ(counts(), (std::vector<qsizetype>{1, 0, 0, 0, 0})) << "dot, header, report, announcement, update";
    EXPECT_EQ(p->dotColor(), "rose");

    // A report changes the header and the report; the dot stays red while the alert is on.
    const HealthReport r = zelvo::app::test::diskAlertReport(1);
    model.health().publishReport(r);
    EXPECT_EQ(counts(), (std::vector<qsizetype>{1, 1, 1, 0, 0}));
    EXPECT_EQ(p->headerTitle().toStdString(), "磁盘快满了");
    EXPECT_EQ(p->findings().rowCount(), 1);

    // The same report again, and a settings change that touches neither card: nothing is signalled.
    model.health().publishReport(r);
    // Flipped and not set to a fixed value, so the settings really change and the silence is the
    // presenter's doing.
    model.updateSettings([](AppSettings& s) { s.trayKeepAlive = !s.trayKeepAlive; });
    EXPECT_EQ(counts(), (std::vector<qsizetype>{1, 1, 1, 0, 0}));

    // The alert off: the dot takes the report's colour, nothing else moves.
    model.health().setAlertActive(false);
    EXPECT_EQ(counts(), (std::vector<qsizetype>{2, 1, 1, 0, 0}));
    EXPECT_NE(p->dotColor(), "rose");
}
