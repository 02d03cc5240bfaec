// The file and uninstall page presenters over a view-model with nothing scanned yet.
#include "kit/KitValues.h"
#include "Patience.h"
#include "presenters/AppUninstallPresenter.h"
#include "presenters/FileCleanPresenter.h"
#include "kit/WindowRequests.h"
#include "platform/FileRevealer.h"

#include "FilesPagesFixture.h"
#include "SignalGroups.h"
#include "I18nTesting.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

using namespace zelvo;
using namespace zelvo::app;
using zelvo::testing::ScopedLanguage;

namespace {

// Keeps the paths it is asked to show, in order, and opens nothing.
class RecordingRevealer : public FileRevealer {
public:
    QStringList revealed;
    void reveal(const QString& path) override { revealed << path; }
};

} // namespace

// The page must give plain zeros and empty badges when there is no scan, and its actions must do
// nothing rather than fail.
TEST(AppUninstallPresenter, WithoutAScanEveryFigureIsZero)
{
    ScopedLanguage zh(AppLanguage::zhHans);
    test::PagesModel fx;
    test::CapturedRequests window;
    AppUninstallPresenter page(*fx.model, zelvo::test::noLaunchd());
    // The testers watch the lists for the whole test and abort at the first breach of the
    // item-model rules, such as a wrong row count during a change.
    QAbstractItemModelTester apps(page.apps(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester orphans(page.orphans(), QAbstractItemModelTester::FailureReportingMode::Fatal);

    EXPECT_EQ(page.tab(), AppUninstallPresenter::Tab::Apps);
    EXPECT_EQ(page.appCount(), "0");
    EXPECT_EQ(page.appSize(), "0 B");
    EXPECT_EQ(page.appSizeExtra(), "");
    EXPECT_EQ(page.idleCount(), "0");
    EXPECT_EQ(page.orphanCount(), "0");
    EXPECT_EQ(page.totals(), "本机应用程序文件合计 0 B · 孤儿残留 0 B");
    EXPECT_EQ(page.actionText(), "卸载选中（0）");
    EXPECT_FALSE(page.actionEnabled());
    EXPECT_EQ(page.orphanBadge(), "");
    EXPECT_EQ(page.launchBadge(), "");
    EXPECT_FALSE(page.appsHeaderChecked());
    EXPECT_FALSE(page.orphansHeaderChecked());
    EXPECT_TRUE(page.permissionNote().isEmpty());
    EXPECT_EQ(page.apps()->count(), 0);
    EXPECT_FALSE(page.progressVisible());
    EXPECT_FALSE(page.result()->present());
    // The summary is a list of text runs, each with its own style: the words, the count in bold, a
    // joining run and the size.
    const auto summary = page.selectionSummary();
    ASSERT_EQ(summary.size(), 4);
    EXPECT_EQ(summary[0].toMap()["text"].toString(), "已选 ");
    EXPECT_EQ(summary[1].toMap()["text"].toString(), "0");
    EXPECT_TRUE(summary[1].toMap()["bold"].toBool());
    EXPECT_EQ(summary[1].toMap()["color"].toString(), "textStrong");
    EXPECT_EQ(summary[3].toMap()["text"].toString(), "0 B");

    // With no rows, row 0 and row 3 are both out of range, and the "all" toggles have nothing to
    // select. None of these calls may open a question.
    page.confirmRemoval();
    page.toggleAllApps();
    page.toggleAllOrphans();
    page.toggleApp(0);
    page.uninstallOne(3);
    EXPECT_TRUE(window.asked.empty());

    EXPECT_EQ(page.tab(), AppUninstallPresenter::Tab::Apps);
    page.setTab(AppUninstallPresenter::Tab::Orphans);
    EXPECT_EQ(page.tab(), AppUninstallPresenter::Tab::Orphans);
    // The action text belongs to the open tab, so it changes from uninstalling to clearing
    // leftovers although both counts are 0.
    EXPECT_EQ(page.actionText(), "清理残留（0）");

}

// The list is read when the tab is entered, so startup items changed elsewhere show up on the next
// visit. Choosing the tab already open is no visit.
TEST(AppUninstallPresenter, EverySwitchToTheLaunchTabReadsTheListAgain)
{
    ScopedLanguage zh(AppLanguage::zhHans);
    test::PagesModel fx;
    // Atomic because the list may be read on another thread while the test waits on the count. It
    // is declared before the page so that it outlives it.
    std::atomic<int> reads = 0;
    LaunchItemsPresenter::Backend backend = zelvo::test::noLaunchd();
    // Only the listing is replaced; toggles still fail as the base service has them.
    backend.list = [&reads] {
        ++reads;
        LaunchItem i;
        i.id = i.label = "a.agent";
        return std::vector<LaunchItem>{i};
    };
    AppUninstallPresenter page(*fx.model, backend);
    page.setTab(AppUninstallPresenter::Tab::Launch);
    // Both conditions are needed: not loading alone could hold before the read began, and the
    // count goes up before the page has taken the result.
    ASSERT_TRUE(waitUntil([&] { return !page.launch()->loading() && reads == 1; }, zelvo::test::patienceMs(5000)));
    EXPECT_EQ(page.launchBadge(), "1");
    // The first call names the open tab and the second leaves it. Neither may read, so the count
    // stays at 1 until the tab is entered again.
    page.setTab(AppUninstallPresenter::Tab::Launch);
    page.setTab(AppUninstallPresenter::Tab::Orphans);
    EXPECT_EQ(reads, 1);
    page.setTab(AppUninstallPresenter::Tab::Launch);
    ASSERT_TRUE(waitUntil([&] { return !page.launch()->loading() && reads == 2; }, zelvo::test::patienceMs(5000)));
}

// Checks the texts and buttons of the page before a scan, then the threshold list, the switch to
// duplicates and the calls that have nothing to act on.
TEST(FileCleanPresenter, BeforeAnyScan)
{
    ScopedLanguage zh(AppLanguage::zhHans);
    test::PagesModel fx;
    test::CapturedRequests window;
    RecordingRevealer revealer;
    FileCleanPresenter page(*fx.model, revealer);
    QAbstractItemModelTester large(page.largeFiles(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester groups(page.duplicateGroups(), QAbstractItemModelTester::FailureReportingMode::Fatal);

    EXPECT_EQ(page.caption(), "大文件");
    EXPECT_EQ(page.stateText(), "尚未扫描");
    EXPECT_TRUE(page.stateIsFigure());
    EXPECT_EQ(page.scanButton(), Pages::ScanButton::start);
    EXPECT_EQ(page.scanButtonText(), "开始扫描");
    // Nothing is selected, so the button is off, yet its text still shows the size as zero.
    EXPECT_FALSE(page.moveEnabled());
    EXPECT_EQ(page.moveText(), "移到废纸篓（0 B）");
    EXPECT_EQ(page.largeBadge(), "");
    EXPECT_EQ(page.duplicateBadge(), "");
    EXPECT_FALSE(page.chipsVisible());
    EXPECT_EQ(page.largeNote(), "点「开始扫描」，找出主目录里占空间最大的文件（不含系统与应用的数据目录）。");
    EXPECT_EQ(page.selectAllState(), Kit::CheckState::off);

    QAbstractItemModelTester thresholds(page.thresholdOptionList(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    const auto& options = page.thresholdOptions();
    ASSERT_EQ(options.rowCount(), 4);
    EXPECT_EQ(options.at(0).label, "≥ 50 MB");
    // The second of the four offered sizes is the one in force at the start.
    EXPECT_EQ(page.thresholdIndex(), 1);
    page.setThreshold(3);
    // Sizes are decimal here: the last choice is 1,000,000,000 bytes, not a power of two.
    EXPECT_EQ(fx.model->files().largeMinSize(), 1'000'000'000);
    EXPECT_EQ(page.thresholdIndex(), 3);
    // A size that is not among the four gets a choice of its own, placed by size. 1,048,576 is
    // below 50 MB, so the list grows to five and the new choice is at index 0.
    fx.model->files().setLargeMinSize(1'048'576);
    EXPECT_EQ(page.thresholdOptions().rowCount(), 5);
    EXPECT_EQ(page.thresholdIndex(), 0);

    page.setDuplicatesTab(true);
    // The open tab is kept in the model, not just in the page.
    EXPECT_TRUE(fx.model->files().fileTabDuplicates());
    EXPECT_EQ(page.caption(), "重复文件");
    EXPECT_EQ(page.duplicateNote(), "点「开始扫描」，找出主目录里内容完全相同的文件（1 MB 以上，按内容比对，不看文件名）。");

    page.stopScan(); // no scan, no token: nothing happens
    page.confirmMove();
    EXPECT_TRUE(window.asked.empty());
    page.reveal("/tmp/x/y.bin");
    // The path goes to the revealer unchanged.
    EXPECT_EQ(revealer.revealed, QStringList{"/tmp/x/y.bin"});
}

namespace {

// Makes a scan result as the engine would hand it over, with the totals added up from the records.
// Each call gives a new object, so two calls with the same records are equal in content but not in
// address. Fields not set here keep their defaults.
std::shared_ptr<const UninstallScanResult> scanWith(std::vector<InstalledApp> apps, std::vector<OrphanItem> orphans)
{
    auto scan = std::make_shared<UninstallScanResult>();
    scan->apps = std::move(apps);
    scan->orphans = std::move(orphans);
    // Every size is added, including that of an application whose size is marked unknown.
    for (const auto& a : scan->apps)
        scan->totalAppBytes += a.sizeBytes;
    for (const auto& o : scan->orphans)
        scan->orphanBytes += o.sizeBytes;
    return scan;
}

// Reads a value the way a view does, through an index and a role.
QVariant cell(PresentedListModel* model, int row, int role) { return model->data(model->index(row), role); }

} // namespace

// Walks one page through several scans in a row. The selection, the questions asked and the toasts
// carry over from step to step, so the counts below build on the earlier ones.
TEST(AppUninstallPresenter, RowsSelectionAndTheConfirmationOfAScan)
{
    ScopedLanguage zh(AppLanguage::zhHans);
    test::PagesModel fx;
    test::CapturedRequests window;
    AppUninstallPresenter page(*fx.model, zelvo::test::noLaunchd());
    QAbstractItemModelTester tester(page.apps(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The rows keep the order given here: Slack is 0, Terminal 1 and Code 2. Terminal is the
    // system package, so it is the protected one.
    page.presentScan(scanWith({test::installedApp("Slack", "/h/Applications/Slack-4.36.AppImage", "slack", 300'000'000, true,
                                   AppKind::appImage),
                                  test::installedApp("Terminal", "/usr/share/applications/org.gnome.Terminal.desktop",
                                      "org.gnome.Terminal", 1'000, true, AppKind::systemPackage, "gnome-terminal"),
                                  test::installedApp("Code", "/h/Applications/VSCode", "code", 200'000'000)},
        {test::orphanItem("com.old.tool", "/h/.cache/com.old.tool", 8192)}));
    ASSERT_EQ(page.apps()->count(), 3);
    EXPECT_EQ(cell(page.apps(), 1, AppUninstallPresenter::ProtectedRole).toBool(), true);
    EXPECT_EQ(cell(page.apps(), 1, AppUninstallPresenter::SystemRole).toBool(), true);
    // The package name comes from the record's last argument, not from the application's name.
    EXPECT_EQ(cell(page.apps(), 1, AppUninstallPresenter::HelpRole).toString(),
        "由系统的软件包管理器（dpkg）安装为「gnome-terminal」，请用系统的软件管理工具卸载");
    EXPECT_EQ(cell(page.apps(), 1, AppUninstallPresenter::KindRole).toString(), "系统软件包");
    EXPECT_EQ(cell(page.apps(), 0, AppUninstallPresenter::HelpRole).toString(), "卸载 Slack");
    EXPECT_EQ(cell(page.apps(), 0, AppUninstallPresenter::KindRole).toString(), "AppImage");
    EXPECT_EQ(cell(page.apps(), 0, AppUninstallPresenter::SystemRole).toBool(), false);
    EXPECT_EQ(cell(page.apps(), 2, AppUninstallPresenter::KindRole).toString(), "应用文件夹");
    EXPECT_EQ(page.orphanBadge(), "1");

    // The search ignores case and the spaces around the word, so " CODE " finds Code alone.
    page.setKeyword(" CODE ");
    ASSERT_EQ(page.apps()->count(), 1);
    EXPECT_EQ(cell(page.apps(), 0, AppUninstallPresenter::NameRole).toString(), "Code");
    // Row 0 now means the first row that passes the search, which is Code; without the search it
    // would be Slack.
    page.toggleApp(0);
    EXPECT_TRUE(cell(page.apps(), 0, AppUninstallPresenter::CheckedRole).toBool());
    EXPECT_TRUE(page.appsHeaderChecked());
    page.setKeyword("");
    // The header box covers the visible rows. One of one was checked during the search, but one of
    // three is not all. The selection itself survives, as the count of 1 in the action text shows.
    EXPECT_FALSE(page.appsHeaderChecked());
    EXPECT_EQ(page.actionText(), "卸载选中（1）");

    // A protected row's own button refuses with an error toast and asks nothing.
    page.uninstallOne(1);
    EXPECT_TRUE(window.asked.empty());
    ASSERT_FALSE(fx.toastTexts().empty());
    EXPECT_EQ(fx.toastTexts().back(), "系统应用受保护，不允许卸载");
    EXPECT_EQ(fx.model->toasts().back().kind, ToastKind::error);

    // An unprotected row's button replaces the selection and asks.
    page.uninstallOne(0);
    // Code was selected before. The row's button drops it, so the question covers just the
    // application whose button was pressed.
    EXPECT_EQ(page.state().selectedApps, (std::set<std::string>{"/h/Applications/Slack-4.36.AppImage"}));
    ASSERT_EQ(window.asked.size(), 1u);
    EXPECT_EQ(window.asked[0].title, "确认卸载");
    EXPECT_EQ(window.asked[0].confirmText, "永久删除");
    EXPECT_TRUE(window.asked[0].danger);
    // The message ends with the one name, which shows that Code is not listed after it.
    EXPECT_TRUE(window.asked[0].message.endsWith("<b>Slack</b>")) << window.asked[0].message.toStdString();

    // Confirming: the overlay comes up with its first value and goes again; the view-model's gate
    // refused (the disclaimer is not accepted), so nothing else changes.
    window.asked[0].onConfirm();
    // The removal runs as a task, so its outcome can be checked only once the page is no longer
    // busy.
    ASSERT_TRUE(waitUntil([&] { return !page.busy(); }, zelvo::test::patienceMs(5000)));
    EXPECT_GE(window.dismissed, 1);
    ASSERT_GE(window.exec.size(), 2u);
    ASSERT_TRUE(window.exec.front());
    EXPECT_EQ(window.exec.front()->phase, "准备中");
    EXPECT_FALSE(window.exec.back());
    // A refused run keeps the selection, so the user can try again without choosing anew, and it
    // leaves no result card.
    EXPECT_EQ(page.state().selectedApps, (std::set<std::string>{"/h/Applications/Slack-4.36.AppImage"}));
    EXPECT_FALSE(page.result()->present());

    // A scan without the selected application: nothing to confirm, and the page says why.
    page.presentScan(scanWith({test::installedApp("Code", "/h/Applications/VSCode", "code", 200'000'000)}, {}));
    // Slack's path is still selected, but the new scan holds only Code. The request is therefore
    // empty, and the number of questions stays at 1.
    page.confirmRemoval();
    EXPECT_EQ(window.asked.size(), 1u);
    ASSERT_FALSE(fx.toastTexts().empty());
    EXPECT_EQ(fx.toastTexts().back(), "所选项目已不在最新的扫描结果中，未执行任何删除");

    // Leftovers: the header box and the confirmation of the orphans tab.
    page.presentScan(scanWith({}, {test::orphanItem("com.a", "/h/a", 1000), test::orphanItem("com.b", "/h/b", 2000)}));
    page.setTab(AppUninstallPresenter::Tab::Orphans);
    // Selects both leftovers. The box is on because the two rows shown are both checked.
    page.toggleAllOrphans();
    EXPECT_TRUE(page.orphansHeaderChecked());
    EXPECT_TRUE(cell(page.orphans(), 1, AppUninstallPresenter::OrphanCheckedRole).toBool());
    EXPECT_EQ(page.actionText(), "清理残留（2）");
    page.confirmRemoval();
    ASSERT_EQ(window.asked.size(), 2u);
    EXPECT_EQ(window.asked[1].title, "确认清理残留");
    // The question gives the sum of the selected leftovers: 1000 + 2000 = 3000 bytes, written as
    // 3.00 KB in decimal units.
    EXPECT_TRUE(window.asked[1].message.contains("3.00 KB"));
}

// Each change of the page signals only the groups whose values it changed, each once; a change
// that moves nothing signals nothing.
TEST(AppUninstallPresenter, EachChangeSignalsOnlyTheGroupsItTouches)
{
    ScopedLanguage zh(AppLanguage::zhHans);
    test::PagesModel fx;
    test::CapturedRequests window;
    AppUninstallPresenter page(*fx.model, zelvo::test::noLaunchd());
    using P = AppUninstallPresenter;
    // Held by pointer because a spy is a QObject and can be neither copied nor moved into the
    // vector.
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    // The order of the signals here is the order of the columns in the steps below; change both
    // together.
    for (auto signal : {&P::tabChanged, &P::keywordChanged, &P::progressChanged, &P::figuresChanged, &P::selectionChanged,
             &P::launchBadgeChanged})
        spies.push_back(std::make_unique<QSignalSpy>(&page, signal));

    // Builds a new scan on every call. The second step therefore shows that the page compares
    // contents, not addresses, before it signals.
    const auto twoApps = [&] {
        page.presentScan(scanWith({test::installedApp("Slack", "/h/Applications/Slack-4.36.AppImage", "slack", 300'000'000, true,
                                       AppKind::appImage),
                                      test::installedApp("Code", "/h/Applications/VSCode", "code", 200'000'000)},
            {test::orphanItem("com.old.tool", "/h/.cache/com.old.tool", 8192)}));
    };
    // Fired per step: tab, keyword, progress, figures, selection, launchBadge.
    const std::vector<zelvo::test::GroupStep> steps = {
        {"a scan", twoApps, {0, 0, 0, 1, 0, 0}},
        {"the same scan again", twoApps, {0, 0, 0, 0, 0, 0}},
        {"a search", [&] { page.setKeyword("code"); }, {0, 1, 0, 0, 0, 0}},
        {"an application selected", [&] { page.toggleApp(0); }, {0, 0, 0, 0, 1, 0}},
        {"the leftovers tab", [&] { page.setTab(P::Tab::Orphans); }, {1, 0, 0, 0, 1, 0}},
        {"the same tab", [&] { page.setTab(P::Tab::Orphans); }, {0, 0, 0, 0, 0, 0}},
        {"every leftover selected", [&] { page.toggleAllOrphans(); }, {0, 0, 0, 0, 1, 0}},
        {"a progress report that moves nothing", [&] { emit fx.model->uninstaller().uninstallProgressChanged(); }, {0, 0, 0, 0, 0, 0}},
        {"a scan without leftovers", [&] { page.presentScan(scanWith({}, {})); }, {0, 0, 0, 1, 1, 0}},
    };
    // The steps run on one page, each starting from the state the last one left, so they cannot be
    // reordered freely. Changing the tab fires the selection group too, since the action text and
    // its count depend on the tab. The last step empties a scan whose leftover was selected, so
    // both the figures and the selection move.
    zelvo::test::expectGroupsFired(spies, steps, "tab, keyword, progress, figures, selection, launchBadge");
    EXPECT_EQ(page.orphanBadge(), "");
    // The leftover had been checked, but a list without rows does not count as fully checked.
    EXPECT_FALSE(page.orphansHeaderChecked());
}

// Follows a large-file result through filter, selection and question, then a duplicate group on
// the same page. Sizes are small round numbers so that each total can be checked by hand.
TEST(FileCleanPresenter, KindFilterSelectionAndTheMoveConfirmation)
{
    ScopedLanguage zh(AppLanguage::zhHans);
    test::PagesModel fx;
    test::CapturedRequests window;
    RecordingRevealer revealer;
    FileCleanPresenter page(*fx.model, revealer);
    QAbstractItemModelTester large(page.largeFiles(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester groups(page.duplicateGroups(), QAbstractItemModelTester::FailureReportingMode::Fatal);

    // A function pointer carries no default arguments, so each call through f has to name the
    // kind.
    const auto f = test::foundFile;
    page.presentLarge(std::make_shared<const std::vector<FoundFile>>(std::vector<FoundFile>{
        f("/h/a.mov", 3000, FileKind::video), f("/h/b.pdf", 2000, FileKind::document), f("/h/c.mp4", 1000, FileKind::video)}));
    EXPECT_EQ(page.largeBadge(), "3");
    EXPECT_TRUE(page.chipsVisible());
    QAbstractItemModelTester chipTester(page.chipList(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    const auto& chips = page.chips();
    // One chip for all files and one for each kind present: two videos and a document give three
    // chips.
    ASSERT_EQ(chips.rowCount(), 3);
    EXPECT_EQ(chips.at(0).title, "全部");
    EXPECT_TRUE(chips.at(0).selected);
    EXPECT_EQ(chips.at(1).title, "视频");
    EXPECT_EQ(chips.at(1).kind, static_cast<int>(FileKind::video));
    EXPECT_EQ(chips.at(2).title, "文档");
    // Made after the result was presented, so the spies count just what the filter does.
    QSignalSpy chipsReset(page.chipList(), &QAbstractItemModel::modelReset);
    QSignalSpy chipsChanged(page.chipList(), &QAbstractItemModel::dataChanged);
    EXPECT_EQ(page.scanButton(), Pages::ScanButton::rescan);
    EXPECT_EQ(page.stateText(), "3 个大文件 · 共 6.00 KB");

    page.setKindFilter(static_cast<int>(FileKind::video));
    // The two videos remain, a.mov and c.mp4.
    EXPECT_EQ(page.largeFiles()->count(), 2);
    EXPECT_EQ(page.chips().rowCount(), 3) << "filtering leaves the chips as they are";
    // Only the two chips whose mark moved change; the list is not rebuilt.
    ASSERT_EQ(chipsChanged.count(), 1);
    // The signal's first two arguments are the first and last changed row: the chip for all files
    // loses its mark and the video chip gains it.
    EXPECT_EQ(chipsChanged[0][0].toModelIndex().row(), 0);
    EXPECT_EQ(chipsChanged[0][1].toModelIndex().row(), 1);
    EXPECT_TRUE(page.chips().at(1).selected);
    EXPECT_EQ(chipsReset.count(), 0);
    // Takes the rows the filter shows and no others. The document stays unselected, and the total
    // is 3000 + 1000 = 4000 bytes.
    page.toggleSelectAllLarge();
    EXPECT_EQ(page.selectAllState(), Kit::CheckState::on);
    EXPECT_TRUE(cell(page.largeFiles(), 1, FileCleanPresenter::CheckedRole).toBool());
    EXPECT_EQ(page.moveText(), "移到废纸篓（4.00 KB）");
    // -1 lifts the filter. Two of the three files are selected now, so the box is partial, and row
    // 1 is the document again.
    page.setKindFilter(-1);
    EXPECT_EQ(page.selectAllState(), Kit::CheckState::partial);
    EXPECT_EQ(cell(page.largeFiles(), 1, FileCleanPresenter::NameRole).toString(), "b.pdf");
    // The record was made without a time, so a dash stands in place of a date.
    EXPECT_EQ(cell(page.largeFiles(), 1, FileCleanPresenter::DateRole).toString(), "—");
    EXPECT_TRUE(page.moveEnabled());

    page.confirmMove();
    ASSERT_EQ(window.asked.size(), 1u);
    EXPECT_EQ(window.asked[0].title, "移到废纸篓");
    // The question counts the selected files, not the rows shown: two files of 4000 bytes in all,
    // with three rows in the list.
    EXPECT_EQ(window.asked[0].message, "将把 <b>2</b> 个文件（<b>4.00 KB</b>）移到废纸篓。可以在废纸篓里恢复；清空废纸篓后才真正释放空间。");

    // Duplicates: the keep-one rule answers with an info toast.
    DuplicateGroup g;
    g.id = "g";
    // Two copies are the smallest group in which one can be chosen and one kept.
    g.files = {f("/h/x", 10, FileKind::other), f("/h/y", 10, FileKind::other)};
    page.presentGroups(std::make_shared<const std::vector<DuplicateGroup>>(std::vector<DuplicateGroup>{g}));
    page.setDuplicatesTab(true);
    EXPECT_EQ(page.duplicateBadge(), "1");
    EXPECT_TRUE(page.duplicateBadgeRose());
    const auto files = cell(page.duplicateGroups(), 0, FileCleanPresenter::GroupFilesRole).toList();
    ASSERT_EQ(files.size(), 2);
    // Neither copy has a time set, so the first in the group is the one marked earliest.
    EXPECT_TRUE(files[0].toMap()["earliest"].toBool());
    EXPECT_FALSE(files[1].toMap()["earliest"].toBool());
    const int revision = page.duplicateSelectionRevision();
    page.toggleDuplicate(0, "/h/y");
    EXPECT_TRUE(page.isDuplicateChecked("/h/y"));
    // The revision has to grow when the selection changes; by how much is left open.
    EXPECT_GT(page.duplicateSelectionRevision(), revision);
    // The other copy is already chosen, so taking this one would leave none. The click is refused
    // and the selection stays as it was.
    page.toggleDuplicate(0, "/h/x");
    EXPECT_FALSE(page.isDuplicateChecked("/h/x"));
    ASSERT_FALSE(fx.toastTexts().empty());
    EXPECT_EQ(fx.toastTexts().back(), "每组至少要保留一份");
    EXPECT_EQ(fx.model->toasts().back().kind, ToastKind::info);
    // On this tab the button counts the chosen duplicate alone. The 4000 bytes selected among the
    // large files are still there but are not added.
    EXPECT_EQ(page.moveText(), "移到废纸篓（10 B）");
}

// Each change of the page signals only the groups whose values it changed, each once; a change
// that moves nothing signals nothing.
TEST(FileCleanPresenter, EachChangeSignalsOnlyTheGroupsItTouches)
{
    ScopedLanguage zh(AppLanguage::zhHans);
    test::PagesModel fx;
    RecordingRevealer revealer;
    FileCleanPresenter page(*fx.model, revealer);
    using P = FileCleanPresenter;
    // Each signal stands beside its column's name, in the order of the numbers in the steps. The
    // written-out type is needed because a braced list of member pointers gives the compiler
    // nothing to deduce the pairs from.
    const std::vector<std::pair<const char*, void (P::*)()>> groupSignals{{"tab", &P::tabChanged}, {"scan", &P::scanChanged},
        {"threshold", &P::thresholdChanged}, {"move", &P::moveChanged}, {"badges", &P::badgesChanged},
        {"largeList", &P::largeListChanged}, {"duplicateNote", &P::duplicateNoteChanged}};
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (const auto& [name, signal] : groupSignals)
        spies.push_back(std::make_unique<QSignalSpy>(&page, signal));

    const auto f = test::foundFile;
    // Makes a new list with equal contents on each call, so the second presentation tests that
    // equal results stay silent.
    const auto threeFiles = [&] {
        page.presentLarge(std::make_shared<const std::vector<FoundFile>>(std::vector<FoundFile>{
            f("/h/a.mov", 3000, FileKind::video), f("/h/b.pdf", 2000, FileKind::document), f("/h/c.mp4", 1000, FileKind::video)}));
    };
    // Some steps change the model directly, to show that the page follows it and not just calls to
    // its own methods.
    FilesModel& files = fx.model->files();
    // Fired per step: tab, scan, threshold, move, badges, largeList, duplicateNote.
    const std::vector<zelvo::test::GroupStep> steps = {
        {"a large-file result", threeFiles, {0, 1, 0, 0, 1, 1, 0}},
        {"the same result again", threeFiles, {0, 0, 0, 0, 0, 0, 0}},
        {"every file selected", [&] { page.toggleSelectAllLarge(); }, {0, 0, 0, 1, 0, 1, 0}},
        {"a kind filter the selection covers", [&] { page.setKindFilter(static_cast<int>(FileKind::video)); }, {0, 0, 0, 0, 0, 0, 0}},
        {"another threshold", [&] { files.setLargeMinSize(1'048'576); }, {0, 0, 1, 0, 0, 0, 0}},
        {"the same threshold", [&] { files.setLargeMinSize(1'048'576); }, {0, 0, 0, 0, 0, 0, 0}},
        {"the duplicates tab", [&] { page.setDuplicatesTab(true); }, {1, 1, 0, 1, 0, 1, 0}},
        {"a scan starts", [&] { files.beginFileScan(); }, {0, 1, 0, 0, 0, 0, 1}},
        {"a progress report that moves nothing", [&] { emit files.fileScanProgressChanged(); }, {0, 0, 0, 0, 0, 0, 0}},
    };
    // The steps build on each other. The kind filter signals nothing because all three files are
    // already selected: the box stays on and the total does not move. The duplicates tab moves the
    // state line and the move button as well as the tab, since both speak about the open tab.
    zelvo::test::expectGroupsFired(spies, steps, "tab, scan, threshold, move, badges, largeList, duplicateNote");
    // The scan was begun on the model and nothing here ends it, so the page stays in its scanning
    // state and the button offers to stop.
    EXPECT_TRUE(page.scanning());
    EXPECT_EQ(page.scanButton(), Pages::ScanButton::stop);
    EXPECT_EQ(page.caption(), "重复文件");
    // 1,048,576 bytes is smaller than the offered sizes, so its added choice comes first.
    EXPECT_EQ(page.thresholdIndex(), 0);
}

// Asks for each text in each language of the loop and then checks that no lookup failed. Most
// results are thrown away, because the lookup is what counts. A new text on these pages needs a
// call here, or a missing translation goes unnoticed.
TEST(FilesPagesTexts, EveryTextIsInEveryTable)
{
    test::PagesModel fx;
    RecordingRevealer revealer;
    for (AppLanguage language : {AppLanguage::zhHant, AppLanguage::en, AppLanguage::fr, AppLanguage::de, AppLanguage::hi,
             AppLanguage::id, AppLanguage::it, AppLanguage::ja, AppLanguage::ko, AppLanguage::ptBR, AppLanguage::es419,
             AppLanguage::esES}) {
        // Pinned before the presenters are made, so that texts they build on construction are
        // looked up in this language too.
        ScopedLanguage pinned(language);
        // Cleared for each language, so that a key missing in one is not reported again under the
        // next.
        I18n::resetMissing();
        AppUninstallPresenter uninstall(*fx.model, zelvo::test::noLaunchd());
        FileCleanPresenter files(*fx.model, revealer);
        uninstall.presentScan(scanWith({test::installedApp("A", "/Applications/A.app", "a", 1)}, {test::orphanItem("b", "/b", 1)}));
        for (UninstallTab tab : {UninstallTab::apps, UninstallTab::orphans})
            UninstallTexts::actionLabel(tab, 1);
        // One and two, so that texts with a singular and a plural form are looked up in both.
        for (int n : {1, 2}) {
            UninstallScanResult scan;
            scan.apps = {test::installedApp("A", "/Applications/A.app", "a", 1)};
            // An unknown size gives the note about unknown sizes something to report.
            scan.apps[0].sizeKnown = false;
            // Both counts are set, so that the permission note and the locked note each have a
            // text to give.
            scan.orphanPermissionCount = scan.orphanLockedCount = n;
            UninstallTexts::unknownSizes(&scan);
            UninstallTexts::permissionNote(&scan);
            UninstallTexts::lockedNote(&scan);
            UninstallTexts::selectionSummary(n, 1);
            UninstallTexts::scanDone(scan);
            // The flag is true in the first round and false in the second, so both forms of the
            // help are reached.
            UninstallTexts::uninstallHelp(scan.apps[0], n == 1);
            UninstallTexts::bundleText(InstalledApp{});
            for (bool orphans : {false, true}) {
                // The same path repeated n times is enough, as the texts need the number of paths
                // and not different ones.
                RemovalRequest request{orphans, std::vector<std::string>(static_cast<size_t>(n), "/p"), {"A"}, 1};
                UninstallTexts::confirmTitle(orphans);
                UninstallTexts::confirmMessage(request);
                UninstallResult result;
                result.failedCount = n;
                // Called three times for three outcomes: failures alone, something removed with
                // failures, and something removed without any.
                UninstallTexts::outcome(result, orphans);
                result.removed = {"/p"};
                UninstallTexts::outcome(result, orphans);
                result.failedCount = 0;
                UninstallTexts::outcome(result, orphans);
            }
            UninstallResult result;
            result.removed = {"/p"};
            result.failedCount = n;
            result.failed = {{"/f", "r"}};
            AppUninstallOutcome a;
            a.stillRunning = true;
            a.remainingPaths = std::vector<CleanFailure>(static_cast<size_t>(n), CleanFailure{"/r", "x"});
            // Three statuses with two quit states give six result cards in each round.
            for (auto status : {AppUninstallStatus::complete, AppUninstallStatus::partial, AppUninstallStatus::failed}) {
                a.status = status;
                for (auto quit : {AppQuitStatus::notRunning, AppQuitStatus::failed}) {
                    a.quitStatus = quit;
                    result.apps = {a};
                    resultCardTexts(result);
                }
            }
            // One more card, for a run that removed nothing.
            result.removed.clear();
            resultCardTexts(result);
            UninstallProgress progress = preparingProgress();
            progress.totalItems = n;
            progress.removedBytes = 1;
            progress.failedItems = n;
            // First without a detail line and then with one.
            overlayTexts(progress);
            progress.detail = "x";
            overlayTexts(progress);

            std::vector<FoundFile> found(static_cast<size_t>(n), FoundFile{});
            DuplicateGroup group;
            group.files = found;
            const std::vector<DuplicateGroup> groups = {group};
            // Both tabs, each at rest and while scanning, make four combinations.
            for (bool dup : {false, true})
                for (bool scanning : {false, true}) {
                    FileTexts::caption(dup);
                    // With a progress report here and without one on the next line, as a scan may
                    // not have reported yet.
                    FileTexts::stateLine(dup, scanning, FileScanProgress{n, "/d"}, &found, &groups);
                    FileTexts::stateLine(dup, scanning, std::nullopt, &found, &groups);
                    // A null list means no scan has finished, which calls for a different note
                    // than a list with files in it.
                    FileTexts::largeListNote(scanning, nullptr, true);
                    FileTexts::largeListNote(scanning, &found, true);
                    FileTexts::duplicateListNote(scanning, nullptr);
                    FileTexts::duplicateListNote(scanning, &groups);
                }
            for (auto b : {FileTexts::ScanButton::start, FileTexts::ScanButton::rescan, FileTexts::ScanButton::stop})
                FileTexts::scanButtonText(b);
            FileTexts::moveButton(1);
            FileTexts::groupCopies(group);
            FileTexts::groupReclaimable(group);
            FileTexts::confirmTitle();
            FileTexts::confirmButton();
            FileTexts::confirmMessage(found);
            // The four calls cover a full move, a partial one, one where all files failed, and one
            // with nothing to report.
            FileTexts::moved({{"/a"}, 1, {}});
            FileTexts::moved({{"/a"}, 1, {{"/b", "r"}}});
            FileTexts::moved({{}, 0, std::vector<CleanFailure>(static_cast<size_t>(n), CleanFailure{"/b", "r"})});
            FileTexts::moved({});
            files.chipRows();
            files.thresholdRows();
            joinNames({"a", "b", "c", "d", "e"});
        }
        LaunchItemsPresenter::Backend backend = zelvo::test::noLaunchd();
        backend.list = [] {
            // Item 0 keeps the default scope and lock. The others take one further scope each, and
            // three of them a lock, so that the texts for these are looked up.
            std::vector<LaunchItem> items(5);
            items[1].scope = LaunchItemScope::systemAutostart;
            items[1].lock = LaunchItemLock::otherDesktop;
            items[2].scope = LaunchItemScope::userService;
            items[2].lock = LaunchItemLock::missingProgram;
            items[3].scope = LaunchItemScope::systemUserService;
            items[4].scope = LaunchItemScope::systemService;
            items[4].lock = LaunchItemLock::adminRights;
            // Items 0 and 1 differ from the rest in their flags, so the rows do not all show the
            // same state.
            items[0].disabled = items[1].loaded = true;
            return items;
        };
        LaunchItemsPresenter launch(*fx.model, backend);
        launch.load();
        // The list is loaded in the background. Without the wait the loop below could run over no
        // rows and look up nothing.
        ASSERT_TRUE(waitUntil([&] { return !launch.loading(); }, zelvo::test::patienceMs(5000)));
        // Reads each role of each row, so that a text built only when a view asks for it is looked
        // up as well.
        for (int row = 0; row < launch.count(); ++row)
            for (int role : launch.items()->roleNames().keys())
                cell(launch.items(), row, role);
        // The message is built only when the check fails, so there is a first key to name.
        EXPECT_TRUE(I18n::missingKeys().empty()) << toString(language) << ": " << *I18n::missingKeys().begin();
    }
}
