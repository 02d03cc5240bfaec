// The cleaning pages' presenters over a view-model of their own: what they show without scans,
// and what their actions ask of the window and the view-model.
#include "presenters/CleanupWizardPresenter.h"
#include "presenters/DashboardPresenter.h"
#include "presenters/DashboardRules.h"
#include "presenters/SystemCleanPresenter.h"
#include "presenters/UIState.h"
#include "kit/WindowRequests.h"
#include "shell/QmlSingletons.h"

#include "FilesPagesFixture.h"
#include "I18nTesting.h"
#include "monitor/SystemMetrics.h"

#include <QAbstractItemModelTester>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace zelvo;
using namespace zelvo::app;

namespace {

// What the presenters asked of the window during one test.
struct WindowRecorder {
    // As the first member it is built before the constructor body replaces the window callbacks,
    // and destroyed after the other members.
    zelvo::test::ScopedWindowRequests restore;
    std::vector<ConfirmSpec> asked;
    int dismissed = 0;
    WindowRecorder()
    {
        auto& w = WindowRequests::shared();
        // Both callbacks capture `this` and sit in shared state, so the recorder must stay where
        // it is, uncopied, while a test can still call them. Nothing is shown or answered here: a
        // confirmation is only stored, and the test decides whether to run its onConfirm.
        w.confirm = [this](ConfirmSpec spec) { asked.push_back(std::move(spec)); };
        w.dismissConfirm = [this] { ++dismissed; };
    }
};

// Joins the "text" entries of the styled runs in order, so a test can compare the whole sentence
// whatever its styling. A run without that entry adds nothing.
std::string plain(const QVariantList& runs)
{
    std::string out;
    for (const QVariant& run : runs)
        out += run.toMap().value("text").toString().toStdString();
    return out;
}

} // namespace

TEST(SystemCleanPresenter, WithoutAScanNothingCanBeCleaned)
{
    // The expected texts below are Chinese, so the language is fixed first. The object needs a
    // name: an unnamed temporary would be gone at the end of this statement.
    zelvo::testing::ScopedLanguage zh(AppLanguage::zhHans);
    zelvo::test::PagesModel fx;
    WindowRecorder window;
    SystemCleanPresenter page;
    page.setModel(fx.model.get());
    // Stays attached for the whole test, so the toggles below are checked too. Fatal mode aborts
    // the run on an inconsistent model instead of recording a failure.
    QAbstractItemModelTester cards(page.categories(), QAbstractItemModelTester::FailureReportingMode::Fatal);

    EXPECT_FALSE(page.hasScan());
    EXPECT_FALSE(page.busy());
    EXPECT_EQ(page.scanSummary(), "0 项 · 可释放 0 B");
    EXPECT_EQ(page.engineTag(), "");
    EXPECT_TRUE(page.scanNotes().isEmpty());
    EXPECT_EQ(page.cleanButtonText(), "清理选中（0 B）");
    EXPECT_FALSE(page.cleanEnabled());
    EXPECT_EQ(page.selectAllState(), Kit::CheckState::off);
    EXPECT_EQ(plain(page.selectionSummary()), "已选 0 项 · 0 B");
    EXPECT_EQ(page.categories()->rowCount(), 0);
    EXPECT_FALSE(page.hasResult());
    // With no categories there is nothing to select: neither select-all nor an id without a card
    // may move the state away from off.
    page.toggleSelectAll();
    page.toggleCategory("trash");
    EXPECT_EQ(page.selectAllState(), Kit::CheckState::off);

    // The self-check can still open the confirmation: it names 0 items, and confirming only
    // closes it.
    page.confirmClean();
    // Must be an ASSERT, because front() on an empty vector is undefined. The reference taken next
    // points into that vector, so a further confirmation could invalidate it.
    ASSERT_EQ(window.asked.size(), 1u);
    const ConfirmSpec& spec = window.asked.front();
    EXPECT_EQ(spec.title, "确认清理");
    EXPECT_EQ(spec.confirmText, "永久删除");
    EXPECT_TRUE(spec.danger);
    EXPECT_TRUE(spec.message.contains("<b>0</b>"));
    // Plays the user's click on the danger button. The dialog is dismissed once, and no flow,
    // wizard, error or toast may follow.
    spec.onConfirm();
    EXPECT_EQ(window.dismissed, 1);
    EXPECT_FALSE(page.flowsRunning());
    EXPECT_FALSE(fx.model->cleaning().wizardOpen());
    EXPECT_EQ(fx.model->cleaning().wizardError(), "");
    EXPECT_TRUE(fx.toastTexts().empty());
}

TEST(SystemCleanPresenter, ExpandingFollowsTheCardsAndTheSelfCheck)
{
    zelvo::test::PagesModel fx;
    SystemCleanPresenter page;
    page.setModel(fx.model.get());
    // Ids are accepted though no scan has produced cards. Toggling flips an id, while
    // expandCategory only adds it, so the repeated call leaves "app-cache" open where a second
    // toggle would have closed it.
    page.toggleExpanded("trash");
    page.expandCategory("app-cache");
    page.expandCategory("app-cache");
    EXPECT_EQ(page.expanded(), (std::set<std::string>{"app-cache", "trash"}));
    page.toggleExpanded("trash");
    EXPECT_EQ(page.expanded(), std::set<std::string>{"app-cache"});
}

TEST(CleanupWizardPresenter, StopIsRequestedOnce)
{
    zelvo::testing::ScopedLanguage zh(AppLanguage::zhHans);
    zelvo::test::PagesModel fx;
    CleanupWizardPresenter wizard;
    wizard.setModel(fx.model.get());
    EXPECT_EQ(wizard.stopText(), "停止");
    wizard.requestStop();
    wizard.requestStop();
    EXPECT_TRUE(wizard.stopping());
    EXPECT_EQ(wizard.stopText(), "正在停止…");
    // Comparing the whole list proves that the second request added no second toast.
    EXPECT_EQ(fx.toastTexts(), std::vector<std::string>{"已请求停止，正在安全收尾…"});
}

TEST(CleanupWizardPresenter, WithoutAScanTheSummaryShowsZeros)
{
    zelvo::testing::ScopedLanguage zh(AppLanguage::zhHans);
    zelvo::test::PagesModel fx;
    CleanupWizardPresenter wizard;
    wizard.setModel(fx.model.get());
    QAbstractItemModelTester cards(wizard.cards(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(plain(wizard.headline()), "这台电脑上有 0 B 的垃圾文件。");
    EXPECT_EQ(wizard.cleanNowText(), "立即清理（0 B）");
    EXPECT_FALSE(wizard.cleanNowEnabled());
    EXPECT_EQ(wizard.cards()->rowCount(), 0);
    EXPECT_EQ(wizard.inUseNote(), "");
    EXPECT_EQ(wizard.keptNote(), "");
    EXPECT_EQ(wizard.warningPill(), "");
    EXPECT_FALSE(wizard.fullDiskAccessPill());
    EXPECT_EQ(wizard.tone(), OrbTone::ok);
    EXPECT_EQ(wizard.doneTitleText(), "");
    EXPECT_EQ(wizard.eta(), "");
    EXPECT_FALSE(wizard.inUseHint()->visible());
}

TEST(CleanupWizardPresenter, ANewPathJoinsTheRecentRowsOnTopAndNewCategoriesJoinTheChipsWithoutRebuildingTheRest)
{
    zelvo::testing::ScopedLanguage zh(AppLanguage::zhHans);
    zelvo::test::PagesModel fx;
    CleanupWizardPresenter wizard;
    wizard.setModel(fx.model.get());
    QAbstractItemModel* recent = wizard.recent();
    QAbstractItemModel* chips = wizard.chips();
    QAbstractItemModelTester recentTester(recent, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester chipsTester(chips, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Roles are found by the names QML uses, so their numbers may change freely. A name the model
    // lacks would yield 0, which is Qt::DisplayRole.
    const int pathRole = recent->roleNames().key("path");
    const int opacityRole = recent->roleNames().key("rowOpacity");
    const int chipIdRole = chips->roleNames().key("categoryId");

    // Shared by all publish calls: each one overwrites the path and the categories and leaves the
    // other fields at their defaults. publish(3, ...) reports the path ending in "f3", and every
    // id doubles as the second half of its pair.
    CleanProgress progress;
    auto publish = [&](int path, std::vector<std::string> categories) {
        progress.detail = "/home/ada/.cache/app/f" + std::to_string(path);
        progress.detailOk = true;
        progress.categories.clear();
        for (const std::string& id : categories)
            progress.categories.emplace_back(id, id);
        fx.model->cleaning().publishCleaning(progress);
    };
    publish(0, {"app-cache"});
    // This first row and chip arrive before the spies exist, so the counts below cover only
    // changes to lists that already have content.
    ASSERT_EQ(recent->rowCount(), 1);
    ASSERT_EQ(chips->rowCount(), 1);

    QSignalSpy recentResets(recent, &QAbstractItemModel::modelReset);
    QSignalSpy recentIn(recent, &QAbstractItemModel::rowsInserted);
    QSignalSpy recentOut(recent, &QAbstractItemModel::rowsRemoved);
    QSignalSpy chipResets(chips, &QAbstractItemModel::modelReset);
    QSignalSpy chipsIn(chips, &QAbstractItemModel::rowsInserted);
    for (int i = 1; i <= 10; ++i)
        publish(i, i < 5 ? std::vector<std::string>{"app-cache"} : std::vector<std::string>{"app-cache", "browser", "trash"});
    // Each path is one row in on top; once seven are shown, the oldest goes.
    EXPECT_EQ(recentResets.count(), 0);
    // One row was there and ten came in; 11 - 7 = 4 had to leave.
    EXPECT_EQ(recentIn.count(), 10);
    EXPECT_EQ(recentOut.count(), 4);
    ASSERT_EQ(recent->rowCount(), 7);
    for (int row = 0; row < 7; ++row) {
        // The newest path is on top: row 0 holds f10 and row 6 holds f4, while f0 to f3 are gone.
        EXPECT_EQ(recent->index(row, 0).data(pathRole).toString(), QStringLiteral("/home/ada/.cache/app/f%1").arg(10 - row)) << row;
        // Each row fades by 0.12, from 1.0 at the top to 0.28 at row 6.
        EXPECT_DOUBLE_EQ(recent->index(row, 0).data(opacityRole).toDouble(), 1.0 - 0.12 * row) << row;
    }
    // Categories that join at the end are rows of their own; the first keeps its delegate.
    EXPECT_EQ(chipResets.count(), 0);
    // Paths 1 to 4 repeat the single category, path 5 adds two, and 6 to 10 repeat those three, so
    // only one insertion is due.
    ASSERT_EQ(chipsIn.count(), 1);
    // The signal carries parent, first and last: rows 1 to 2, "browser" and "trash", went in
    // together behind "app-cache".
    EXPECT_EQ(chipsIn.at(0).at(1).toInt(), 1);
    EXPECT_EQ(chipsIn.at(0).at(2).toInt(), 2);
    ASSERT_EQ(chips->rowCount(), 3);
    EXPECT_EQ(chips->index(2, 0).data(chipIdRole).toString(), QStringLiteral("trash"));

    // Any other change of the categories is a new list.
    publish(11, {"trash", "app-cache"});
    // The new list starts with "trash" where the old one started with "app-cache", so it does not
    // extend the old one and appending rows cannot produce it.
    EXPECT_EQ(chipResets.count(), 1);
    ASSERT_EQ(chips->rowCount(), 2);
    EXPECT_EQ(chips->index(0, 0).data(chipIdRole).toString(), QStringLiteral("trash"));
}

TEST(DashboardPresenter, WithoutScansTheCardsShowTheirEmptyState)
{
    zelvo::testing::ScopedLanguage zh(AppLanguage::zhHans);
    zelvo::test::PagesModel fx;
    DashboardPresenter dashboard;
    dashboard.setModel(fx.model.get());
    StatusStripPresenter strip;
    strip.setModel(fx.model.get());

    EXPECT_EQ(dashboard.subtitle(), "最近一次深度检测：尚未检测 · 核心模块运行平稳");
    // This text depends on the machine running the test, so the expectation is computed with the
    // same function, without a scan, instead of being spelled out.
    EXPECT_EQ(dashboard.footer(), QString::fromStdString(dashboardFooter(std::nullopt, SystemMetrics::info())));
    EXPECT_EQ(dashboard.cleanTag(), "状态良好");
    EXPECT_FALSE(dashboard.cleanNowEnabled());
    EXPECT_EQ(dashboard.uninstallTag(), "干净");
    EXPECT_EQ(dashboard.removeLeftoversText(), "清除残留（0 B）");
    EXPECT_TRUE(strip.quickScanEnabled());
    EXPECT_FALSE(strip.scanning());
    EXPECT_EQ(strip.cpu(), "0% 优良");

    // Opening the logs sets a flag on the model and leaves the page as it was.
    dashboard.openLogs();
    EXPECT_TRUE(fx.model->logsOpen());
    EXPECT_EQ(fx.model->route(), Route::dashboard);
}

// A page change the dashboard's cards ask for belongs to the presenter's own model: the window state
// over that model announces the transition; the page shown, or no page at all, changes nothing.
TEST(DashboardPresenter, CardsChangeTheirOwnModelsPageWithTheTransition)
{
    zelvo::test::PagesModel fx;
    DashboardPresenter dashboard;
    dashboard.setModel(fx.model.get());
    UIState ui(*fx.model);
    // The spy has to be in place before the first navigation, since the counts below are running
    // totals.
    QSignalSpy flag(&ui, &UIState::routeAnimatedChanged);

    // A fresh model already shows the dashboard, so this asks for the current page and must not
    // announce a transition.
    dashboard.navigate(Route::dashboard);
    EXPECT_EQ(flag.count(), 0);
    dashboard.navigate(Route::clean);
    EXPECT_EQ(fx.model->route(), Route::clean);
    EXPECT_TRUE(ui.routeAnimated());
    EXPECT_EQ(flag.count(), 1);
    // Clearing through the window state also resets the model's flag, and that change is the
    // second signal.
    ui.clearRouteAnimated();
    EXPECT_FALSE(fx.model->routeAnimated());
    EXPECT_EQ(flag.count(), 2);
    // 99 stands for no page: the route stays on clean and the count stays at 2.
    ui.navigateAnimated(99);
    EXPECT_EQ(fx.model->route(), Route::clean);
    EXPECT_EQ(flag.count(), 2);
}

// The model is given, never looked up: a presenter QML makes shows the model of its engine, not the
// application's, and the parts a page presenter owns read their owner's.
TEST(PresenterModel, QmlMadePresentersShowTheirEnginesModelAndPartsTheirOwners)
{
    zelvo::test::PagesModel fx;
    // Locals are destroyed in reverse order, so the created object goes first, then the component
    // and the engine, and the model outlives them all.
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    showModelIn(engine, *fx.model);
    QQmlComponent component(&engine);
    // The source is given inline; the URL serves as its base address and appears in error
    // messages.
    component.setData("import Zelvo\nSystemCleanPresenter {}\n", QUrl(QStringLiteral("qrc:/Zelvo/qml/PresenterModelTest.qml")));
    std::unique_ptr<QObject> made(component.create());
    auto* page = qobject_cast<SystemCleanPresenter*>(made.get());
    // The pointer is null both when the QML fails to compile and when it creates another type;
    // errorString() explains the first case.
    ASSERT_NE(page, nullptr) << component.errorString().toStdString();
    EXPECT_EQ(&page->model(), fx.model.get());
    EXPECT_NE(&page->model(), &AppModel::shared());
    // Checked before model() is called on the part, which hands back a reference and so needs a
    // model to be set.
    ASSERT_TRUE(page->inUseHint()->hasModel());
    EXPECT_EQ(&page->inUseHint()->model(), fx.model.get());

    // Made in C++: the owner's model reaches its part when the owner gets it.
    CleanupWizardPresenter wizard;
    EXPECT_FALSE(wizard.inUseHint()->hasModel());
    wizard.setModel(fx.model.get());
    EXPECT_EQ(&wizard.inUseHint()->model(), fx.model.get());
}
