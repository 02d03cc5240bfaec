// The startup-items tab: reads that answer late never replace a newer list, and each running switch
// keeps its own busy mark.
#include "presenters/LaunchItemsPresenter.h"
#include "Patience.h"

#include "FilesPagesFixture.h"
#include "I18nTesting.h"
#include "support/Task.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>

using namespace zelvo;
using namespace zelvo::app;
using zelvo::testing::ScopedLanguage;

namespace {

// Runs LaunchItemsPresenter against a fake service whose answers are held back, so that a test
// decides which of several overlapping reads or switches finishes first. A call from the presenter
// blocks inside the fake until the test stores an answer for its read number or its label, and the
// test meanwhile watches the busy marks, the list and the toasts. The fake's counters and answers
// are shared between threads under one mutex. Tests wait for a call to arrive before they start
// the next one wherever the numbering of reads matters.
LaunchItem item(std::string label, bool canToggle, bool disabled = false, bool loaded = false,
    LaunchItemScope scope = LaunchItemScope::autostart)
{
    LaunchItem i;
    i.id = label;
    i.label = label;
    i.path = "/home/me/.config/autostart/" + label + ".desktop";
    i.program = "/usr/local/bin/" + label;
    i.scope = scope;
    i.canToggle = canToggle;
    // The lock reason follows canToggle, so an item never claims to be switchable and locked at
    // once.
    i.lock = canToggle ? LaunchItemLock::none : LaunchItemLock::adminRights;
    i.disabled = disabled;
    i.loaded = loaded;
    return i;
}

// A startup-item service whose answers the test releases one by one.
class HeldLaunchd {
public:
    // Both callbacks keep a pointer to this object, so it has to outlive every call made through
    // them. The tests declare it before the presenter for that reason.
    LaunchItemsPresenter::Backend backend()
    {
        return {[this] { return list(); },
            [this](const std::string& label, bool enabled, const std::string& path) { return toggle(label, enabled, path); }};
    }

    // The n-th read (in arrival order) answers with `items` once released.
    void answerRead(size_t n, std::vector<LaunchItem> items)
    {
        // The answer is stored under its number, so it may come before the read does: the read
        // then finds it at once and does not wait.
        std::lock_guard lock(m_mutex);
        m_reads[n] = std::move(items);
        m_cv.notify_all();
    }
    void answerToggle(const std::string& label, LaunchItems::ToggleResult result)
    {
        std::lock_guard lock(m_mutex);
        m_toggles[label] = std::move(result);
        m_cv.notify_all();
    }
    size_t readsArrived() const
    {
        std::lock_guard lock(m_mutex);
        return m_readCount;
    }
    std::vector<std::pair<std::string, bool>> toggleCalls() const
    {
        std::lock_guard lock(m_mutex);
        return m_toggleCalls;
    }

private:
    std::vector<LaunchItem> list()
    {
        // The number is drawn under the lock, so the first read to arrive is 0 and the next is 1.
        // Waiting releases the mutex, which lets later reads arrive and be answered while this one
        // is still held.
        std::unique_lock lock(m_mutex);
        const size_t n = m_readCount++;
        m_cv.wait(lock, [&] { return m_reads.contains(n); });
        return m_reads[n];
    }
    LaunchItems::ToggleResult toggle(const std::string& label, bool enabled, const std::string&)
    {
        std::unique_lock lock(m_mutex);
        // Recorded before the wait, so a test can see that a switch has started while its answer
        // is still held back.
        m_toggleCalls.emplace_back(label, enabled);
        m_cv.wait(lock, [&] { return m_toggles.contains(label); });
        auto result = m_toggles[label];
        // The answer is used up, so a second switch of the same label waits for a new one. Reads
        // need no such step, because no two of them share a number.
        m_toggles.erase(label);
        return result;
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    size_t m_readCount = 0;
    std::map<size_t, std::vector<LaunchItem>> m_reads;
    std::map<std::string, LaunchItems::ToggleResult> m_toggles;
    std::vector<std::pair<std::string, bool>> m_toggleCalls;
};

std::vector<std::string> labels(const LaunchItemsPresenter& p)
{
    std::vector<std::string> out;
    for (const auto& i : p.list())
        out.push_back(i.label);
    return out;
}

} // namespace

TEST(LaunchItemsPresenter, ALateReadNeverReplacesANewerList)
{
    ScopedLanguage zh(AppLanguage::zhHans);
    test::PagesModel fx;
    HeldLaunchd launchd;
    LaunchItemsPresenter presenter(*fx.model, launchd.backend());
    // Checks the model's signals and indexes during each change of the list, and aborts the test
    // on the first inconsistency.
    QAbstractItemModelTester tester(presenter.items(), QAbstractItemModelTester::FailureReportingMode::Fatal);

    presenter.load();
    // The first read must have its number before the second load starts. Otherwise the two could
    // arrive in either order, and answerRead(0) might release the newer one.
    ASSERT_TRUE(waitUntil([&] { return launchd.readsArrived() == 1; }, zelvo::test::patienceMs(5000)));
    presenter.load();
    ASSERT_TRUE(waitUntil([&] { return launchd.readsArrived() == 2; }, zelvo::test::patienceMs(5000)));
    EXPECT_TRUE(presenter.loading());

    // The older read answers first: ignored, still loading.
    launchd.answerRead(0, {item("old.one", true)});
    // The condition is never true, so this spends the full 100 ms, giving the ignored answer time
    // to reach the presenter before the checks that nothing changed.
    waitUntil([] { return false; }, 100);
    EXPECT_TRUE(presenter.loading());
    EXPECT_EQ(presenter.count(), 0);

    launchd.answerRead(1, {item("new.one", true), item("new.two", false)});
    ASSERT_TRUE(waitUntil([&] { return !presenter.loading(); }, zelvo::test::patienceMs(5000)));
    EXPECT_EQ(labels(presenter), (std::vector<std::string>{"new.one", "new.two"}));

    // The other order: the newer read answers first, the older one later changes nothing.
    presenter.load();
    ASSERT_TRUE(waitUntil([&] { return launchd.readsArrived() == 3; }, zelvo::test::patienceMs(5000)));
    presenter.load();
    ASSERT_TRUE(waitUntil([&] { return launchd.readsArrived() == 4; }, zelvo::test::patienceMs(5000)));
    // Reads are numbered from 0 across the whole test, so the third and fourth loads are 2 and 3,
    // and 3 is the newer one.
    launchd.answerRead(3, {item("newest", true)});
    ASSERT_TRUE(waitUntil([&] { return !presenter.loading(); }, zelvo::test::patienceMs(5000)));
    launchd.answerRead(2, {item("stale", true)});
    waitUntil([] { return false; }, 150);
    EXPECT_EQ(labels(presenter), (std::vector<std::string>{"newest"}));
    EXPECT_FALSE(presenter.loading());
}

TEST(LaunchItemsPresenter, EachSwitchKeepsItsOwnBusyMark)
{
    ScopedLanguage zh(AppLanguage::zhHans);
    test::PagesModel fx;
    HeldLaunchd launchd;
    LaunchItemsPresenter presenter(*fx.model, launchd.backend());
    QAbstractItemModelTester tester(presenter.items(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    presenter.load();
    // Three rows cover the cases: a.agent is disabled and not loaded, b.agent is enabled and
    // loaded, and sys.daemon cannot be switched.
    launchd.answerRead(0, {item("a.agent", true, true), item("b.agent", true, false, true),
                              item("sys.daemon", false, false, true, LaunchItemScope::systemService)});
    ASSERT_TRUE(waitUntil([&] { return !presenter.loading(); }, zelvo::test::patienceMs(5000)));

    // Rows read as the tab shows them.
    auto* rows = presenter.items();
    // Reads from the model at each call, so the same helper shows the rows as they are after a
    // later reload.
    auto at = [&](int row, int role) { return rows->data(rows->index(row), role); };
    EXPECT_EQ(at(0, LaunchItemsPresenter::ToggleTextRole).toString(), "启用");
    EXPECT_EQ(at(1, LaunchItemsPresenter::ToggleTextRole).toString(), "禁用");
    EXPECT_EQ(at(1, LaunchItemsPresenter::LoadedTextRole).toString(), "运行中");
    EXPECT_EQ(at(0, LaunchItemsPresenter::LoadedTextRole).toString(), "未运行");
    EXPECT_EQ(at(0, LaunchItemsPresenter::ScopeRole).toString(), "登录时启动");
    EXPECT_EQ(at(2, LaunchItemsPresenter::ScopeRole).toString(), "系统服务");
    EXPECT_FALSE(at(2, LaunchItemsPresenter::CanToggleRole).toBool());
    EXPECT_EQ(at(2, LaunchItemsPresenter::LockTextRole).toString(), "需管理员权限");

    presenter.toggle(0);
    presenter.toggle(1);
    presenter.toggle(0); // already switching: ignored
    presenter.toggle(2); // not the user's: ignored
    // Four toggles lead to two calls. The repeated one and the locked one never reach the service.
    ASSERT_TRUE(waitUntil([&] { return launchd.toggleCalls().size() == 2; }, zelvo::test::patienceMs(5000)));
    EXPECT_TRUE(presenter.isBusy("a.agent"));
    EXPECT_TRUE(presenter.isBusy("b.agent"));
    EXPECT_TRUE(at(0, LaunchItemsPresenter::BusyRole).toBool());
    const auto calls = launchd.toggleCalls();
    // The two switches may arrive in either order, so each call is counted rather than compared by
    // position. The requested state is the opposite of the current one: a.agent was disabled and
    // is sent true.
    EXPECT_TRUE(std::count(calls.begin(), calls.end(), std::make_pair(std::string("a.agent"), true)) == 1) << "a disabled item is enabled";
    EXPECT_TRUE(std::count(calls.begin(), calls.end(), std::make_pair(std::string("b.agent"), false)) == 1);

    // b finishes first and clears only its own mark, then the list is read again.
    launchd.answerToggle("b.agent", {true, std::nullopt});
    ASSERT_TRUE(waitUntil([&] { return !presenter.isBusy("b.agent"); }, zelvo::test::patienceMs(5000)));
    EXPECT_TRUE(presenter.isBusy("a.agent"));
    EXPECT_EQ(fx.toastTexts(), (std::vector<std::string>{"已禁用 b.agent"}));
    // The successful switch starts the read by itself. That read is held too, so loading stays
    // true until it is answered.
    ASSERT_TRUE(waitUntil([&] { return launchd.readsArrived() == 2; }, zelvo::test::patienceMs(5000)));
    EXPECT_TRUE(presenter.loading());
    launchd.answerRead(1, {item("a.agent", true, true), item("b.agent", true, true)});
    ASSERT_TRUE(waitUntil([&] { return !presenter.loading(); }, zelvo::test::patienceMs(5000)));
    EXPECT_EQ(at(1, LaunchItemsPresenter::ToggleTextRole).toString(), "启用");
    EXPECT_TRUE(at(0, LaunchItemsPresenter::BusyRole).toBool()) << "the new list keeps the running switch's mark";

    // a is refused: error toast, the list is not read again.
    launchd.answerToggle("a.agent", {false, std::string("系统没有允许该操作")});
    ASSERT_TRUE(waitUntil([&] { return !presenter.isBusy("a.agent"); }, zelvo::test::patienceMs(5000)));
    ASSERT_FALSE(fx.toastTexts().empty());
    EXPECT_EQ(fx.toastTexts().back(), "操作失败：系统没有允许该操作");
    EXPECT_EQ(fx.model->toasts().back().kind, ToastKind::error);
    waitUntil([] { return false; }, 100);
    // Still the two reads from before: the first load and the one after b.agent. A refused switch
    // adds none.
    EXPECT_EQ(launchd.readsArrived(), 2u);

    presenter.toggle(0);
    // A failure without a message falls back to the text for an unknown reason. It is the third
    // toast, after b.agent's success and a.agent's first refusal.
    launchd.answerToggle("a.agent", {false, std::nullopt});
    ASSERT_TRUE(waitUntil([&] { return fx.toastTexts().size() == 3; }, zelvo::test::patienceMs(5000)));
    EXPECT_EQ(fx.toastTexts().back(), "操作失败：未知原因");
}

TEST(LaunchItemsPresenter, ASwitchStillReportsAfterThePageWentAway)
{
    ScopedLanguage zh(AppLanguage::zhHans);
    test::PagesModel fx;
    HeldLaunchd launchd;
    auto presenter = std::make_unique<LaunchItemsPresenter>(*fx.model, launchd.backend());
    presenter->load();
    launchd.answerRead(0, {item("a.agent", true, true)});
    ASSERT_TRUE(waitUntil([&] { return !presenter->loading(); }, zelvo::test::patienceMs(5000)));
    presenter->toggle(0);
    ASSERT_TRUE(waitUntil([&] { return launchd.toggleCalls().size() == 1; }, zelvo::test::patienceMs(5000)));
    // The presenter is destroyed while its switch is still blocked in the service. The toast must
    // therefore come through the model, which is still alive, without touching the presenter.
    presenter.reset();
    launchd.answerToggle("a.agent", {true, std::nullopt});
    ASSERT_TRUE(waitUntil([&] { return fx.toastTexts().size() == 1; }, zelvo::test::patienceMs(5000)));
    EXPECT_EQ(fx.toastTexts().front(), "已启用 a.agent");
}
