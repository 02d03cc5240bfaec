// The file and uninstall pages driving the real view-model and engines over a demo home of the
// test's own: an application uninstalled with its leftovers, duplicates moved to a Trash inside
// the test's folder, and what the pages say afterwards.
#include "presenters/AppUninstallPresenter.h"
#include "Patience.h"
#include "presenters/FileCleanPresenter.h"
#include "platform/FileRevealer.h"

#include "FilesPagesFixture.h"
#include "I18nTesting.h"
#include "LinuxHome.h"
#include "RealisticHome.h"

#include "text/Format.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace zelvo;
using namespace zelvo::app;
using zelvo::testing::ScopedLanguage;
namespace fs = std::filesystem;

namespace {

class NoRevealer : public FileRevealer {
public:
    void reveal(const QString&) override {}
};

void writeFile(const fs::path& path, size_t bytes, char fill)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const std::string block(bytes, fill);
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
}

// An unpacked application folder under the demo home with its program and desktop entry.
std::string appFolder(const fs::path& home, const std::string& name, const std::string& id)
{
    const std::string folder = (home / "Applications" / name).string();
    test::copyProgram(folder + "/bin/" + name);
    test::writeFile(home / ".local/share/applications" / (id + ".desktop"),
        test::entryText({{"Name", name}, {"Exec", folder + "/bin/" + name}}));
    return folder;
}

// Deletions write their audit lines into the test's own data folder.
void keepTheAuditLogInTheTest(test::PagesModel& fx, test::ScopedEnv& env)
{
    env.set("ZELVO_CAPTURE", "1");
    env.set("ZELVO_DEMO_HOME", fx.home.string());
    env.set("ZELVO_DATA_DIR", (fx.dir / "data").string());
}

int rowNamed(PresentedListModel* list, int role, const QString& name)
{
    for (int row = 0; row < list->count(); ++row)
        if (list->data(list->index(row), role).toString() == name)
            return row;
    return -1;
}

std::vector<std::string> trashedNames(const fs::path& trash)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(trash / "files", ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The file scans walk the demo home only, and the Trash and the audit log of the moves lie in the
// test's folder.
void scanTheDemoHomeWithItsOwnTrash(test::PagesModel& fx, test::ScopedEnv& env)
{
    env.set("ZELVO_CAPTURE", "1");
    env.set("ZELVO_DEMO_HOME", fx.home.string());
    env.set("ZELVO_DATA_DIR", (fx.dir / "data").string());
    env.set("XDG_DATA_HOME", (fx.dir / "xdg").string());
    fx.model->acceptDisclaimer();
}

} // namespace

TEST(UninstallPageFlow, ADemoHomeApplicationGoesWithItsLeftoversAndTheOtherStays)
{
    ScopedLanguage zh(AppLanguage::zhHans);
    test::PagesModel fx;
    test::ScopedEnv env;
    keepTheAuditLogInTheTest(fx, env);
    fx.model->acceptDisclaimer();
    const std::string tool = appFolder(fx.home, "Sketcher", "org.example.Sketcher");
    const std::string keep = appFolder(fx.home, "Keeper", "org.example.Keeper");
    writeFile(fs::path(tool) / "share/payload", 64 * 1024, 't');
    const fs::path cache = fx.home / ".cache/sketcher";
    const fs::path prefs = fx.home / ".config/org.example.Sketcher";
    const fs::path keeperCache = fx.home / ".cache/keeper";
    writeFile(cache / "blob", 16 * 1024, 'c');
    writeFile(prefs / "settings", 200, 'p');
    writeFile(keeperCache / "blob", 8 * 1024, 'k');

    test::CapturedRequests window;
    AppUninstallPresenter page(*fx.model, zelvo::test::noLaunchd());
    page.appear();
    ASSERT_TRUE(waitUntil([&] { return !page.scanning() && page.apps()->count() == 2; }, zelvo::test::patienceMs(20000)))
        << page.apps()->count() << " " << page.scanning() << " " << page.busy();
    const int row = rowNamed(page.apps(), AppUninstallPresenter::NameRole, QStringLiteral("Sketcher"));
    ASSERT_GE(row, 0);
    page.toggleApp(row);
    EXPECT_EQ(page.actionText(), QStringLiteral("卸载选中（1）"));
    page.confirmRemoval();
    ASSERT_EQ(window.asked.size(), 1u) << (fx.toastTexts().empty() ? std::string() : fx.toastTexts().back());
    EXPECT_TRUE(window.asked[0].message.contains(QStringLiteral("Sketcher"))) << window.asked[0].message.toStdString();
    EXPECT_FALSE(window.asked[0].message.contains(QStringLiteral("Keeper")));

    window.asked[0].onConfirm();
    ASSERT_TRUE(waitUntil([&] { return !page.busy() && !page.scanning() && page.result()->present(); }, zelvo::test::patienceMs(30000)));

    // The application and its leftovers are gone; the other application and its cache stay.
    EXPECT_FALSE(fs::exists(tool));
    EXPECT_FALSE(fs::exists(cache));
    EXPECT_FALSE(fs::exists(prefs));
    EXPECT_TRUE(fs::exists(keep));
    EXPECT_TRUE(fs::exists(keeperCache / "blob"));

    // The overlay came up and went; the result card and the toasts tell the outcome; the rescan
    // lists what is left and the selection is empty.
    ASSERT_GE(window.exec.size(), 2u);
    EXPECT_TRUE(window.exec.front().has_value());
    EXPECT_FALSE(window.exec.back().has_value());
    EXPECT_TRUE(page.result()->allDone());
    EXPECT_FALSE(page.result()->summary().isEmpty());
    const auto& toasts = fx.model->toasts();
    ASSERT_GE(toasts.size(), 2u);
    EXPECT_EQ(toasts[toasts.size() - 2].kind, ToastKind::success) << toasts[toasts.size() - 2].text;
    EXPECT_EQ(page.apps()->count(), 1);
    EXPECT_TRUE(page.state().selectedApps.empty());
    EXPECT_EQ(page.actionText(), QStringLiteral("卸载选中（0）"));
}

TEST(UninstallPageFlow, TheProgramItselfIsLeftAloneEvenWhenARunAsksForIt)
{
    ScopedLanguage zh(AppLanguage::zhHans);
    test::PagesModel fx;
    fx.model->acceptDisclaimer();
    test::ScopedEnv env;
    keepTheAuditLogInTheTest(fx, env);
    const std::string self = appFolder(fx.home, "Zelvo", std::string(UninstallEngine::selfBundleId));
    const std::string other = appFolder(fx.home, "Other", "org.example.Other");

    test::CapturedRequests window;
    AppUninstallPresenter page(*fx.model, zelvo::test::noLaunchd());
    page.appear();
    ASSERT_TRUE(waitUntil([&] { return !page.scanning() && page.apps()->count() == 2; }, zelvo::test::patienceMs(20000)));

    // A request naming the program itself, as a stale view could send it: the run drops it.
    RemovalRequest request;
    request.orphans = false;
    request.paths = {self, other};
    Task<> run = page.removalTask(request);
    ASSERT_TRUE(waitFor(run, zelvo::test::patienceMs(30000)));
    EXPECT_TRUE(fs::exists(self));
    EXPECT_FALSE(fs::exists(other));
}

TEST(UninstallPageFlow, ARunNamingOnlyTheProgramItselfStartsNoUninstallAtAll)
{
    ScopedLanguage zh(AppLanguage::zhHans);
    test::PagesModel fx;
    fx.model->acceptDisclaimer();
    test::ScopedEnv env;
    keepTheAuditLogInTheTest(fx, env);
    const std::string self = appFolder(fx.home, "Zelvo", std::string(UninstallEngine::selfBundleId));
    appFolder(fx.home, "Other", "org.example.Other");

    test::CapturedRequests window;
    AppUninstallPresenter page(*fx.model, zelvo::test::noLaunchd());
    page.appear();
    ASSERT_TRUE(waitUntil([&] { return !page.scanning() && page.apps()->count() == 2; }, zelvo::test::patienceMs(20000)));

    // The page's own filter drops the program before the engine is asked: no run, no result card,
    // only the note that nothing was removed.
    RemovalRequest request;
    request.orphans = false;
    request.paths = {self};
    Task<> run = page.removalTask(request);
    ASSERT_TRUE(waitFor(run, zelvo::test::patienceMs(30000)));
    EXPECT_TRUE(fs::exists(self));
    EXPECT_FALSE(page.result()->present()) << "the engine was asked to uninstall the program itself";
    ASSERT_FALSE(fx.toastTexts().empty());
    EXPECT_EQ(fx.toastTexts().back(), "所选项目已不在最新的扫描结果中，未执行任何删除");
}

TEST(FilePageFlow, DemoHomeDuplicatesGoToTheTrashAndOneCopyAlwaysStays)
{
    ScopedLanguage zh(AppLanguage::zhHans);
    test::PagesModel fx;
    test::ScopedEnv env;
    scanTheDemoHomeWithItsOwnTrash(fx, env);
    constexpr size_t MiB = 1'048'576;
    const fs::path first = fx.home / "Documents/Report.pdf";
    const fs::path second = fx.home / "Desktop/Report.pdf";
    const fs::path third = fx.home / "Downloads/Report copy.pdf";
    writeFile(first, 2 * MiB, 'r');
    writeFile(second, 2 * MiB, 'r');
    writeFile(third, 2 * MiB, 'r');
    writeFile(fx.home / "Documents/Other.pdf", 2 * MiB, 'o');

    test::CapturedRequests window;
    NoRevealer revealer;
    FileCleanPresenter page(*fx.model, revealer);
    page.setDuplicatesTab(true);
    page.startScan();
    ASSERT_TRUE(waitUntil([&] { return !page.scanning() && page.duplicateGroups()->count() == 1; }, zelvo::test::patienceMs(30000)));
    const auto& groups = fx.model->files().duplicateGroups();
    ASSERT_TRUE(groups && groups->size() == 1);
    const std::vector<FoundFile> copies = groups->front().files;
    ASSERT_EQ(copies.size(), 3u);

    // Every copy but one may be chosen; the last one is refused with a note.
    for (const auto& copy : copies)
        page.toggleDuplicate(0, QString::fromStdString(copy.path));
    EXPECT_EQ(page.filesToTrash().size(), 2u);
    ASSERT_FALSE(fx.toastTexts().empty());
    EXPECT_EQ(fx.toastTexts().back(), "每组至少要保留一份");
    page.confirmMove();
    ASSERT_EQ(window.asked.size(), 1u);
    window.asked[0].onConfirm();
    ASSERT_TRUE(waitUntil([&] { return !page.busy(); }, zelvo::test::patienceMs(30000)));

    const fs::path trash = fx.dir / "xdg/Trash";
    EXPECT_EQ(trashedNames(trash).size(), 2u);
    int left = 0;
    for (const auto& copy : copies)
        left += fs::exists(copy.path) ? 1 : 0;
    EXPECT_EQ(left, 1);
    EXPECT_TRUE(fs::exists(fx.home / "Documents/Other.pdf"));
    ASSERT_FALSE(fx.model->toasts().empty());
    EXPECT_EQ(fx.model->toasts().back().kind, ToastKind::success) << fx.model->toasts().back().text;
    // The group of one file is gone from the results and the selection is empty.
    EXPECT_EQ(page.duplicateGroups()->count(), 0);
    EXPECT_TRUE(page.filesToTrash().empty());
}

TEST(FilePageFlow, LargeFilesAreMeasuredByWhatTheirRemovalFreesAndFollowTheThreshold)
{
    ScopedLanguage zh(AppLanguage::zhHans);
    test::PagesModel fx;
    test::ScopedEnv env;
    scanTheDemoHomeWithItsOwnTrash(fx, env);
    constexpr int64_t MiB = 1'048'576;
    writeFile(fx.home / "Movies/Clip.mov", 3 * MiB, 'c');
    // Claims 300 MiB, holds no data: removing it frees nothing.
    const fs::path sparse = fx.home / "Downloads/Empty disk.img";
    writeFile(sparse, 0, 0);
    fs::resize_file(sparse, 300 * MiB);

    test::CapturedRequests window;
    NoRevealer revealer;
    FileCleanPresenter page(*fx.model, revealer);
    fx.model->files().setLargeMinSize(MiB);
    page.startScan();
    ASSERT_TRUE(waitUntil([&] { return !page.scanning() && fx.model->files().largeFiles(); }, zelvo::test::patienceMs(30000)));
    PresentedListModel* list = page.largeFiles();
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->data(list->index(0), FileCleanPresenter::NameRole).toString(), "Clip.mov");
    EXPECT_EQ(rowNamed(list, FileCleanPresenter::NameRole, "Empty disk.img"), -1);
    for (const auto& f : *fx.model->files().largeFiles())
        EXPECT_GE(f.sizeBytes, MiB) << f.path;

    // A higher threshold is a filter: the list is scanned again and the small film drops out.
    const int serial = fx.model->files().largeScanSerial();
    const auto& options = page.thresholdOptions();
    int fifty = -1;
    for (int i = 0; i < options.rowCount(); ++i)
        if (options.at(i).value == 50'000'000.0)
            fifty = i;
    ASSERT_GE(fifty, 0);
    page.setThreshold(fifty);
    EXPECT_EQ(fx.model->files().largeMinSize(), 50'000'000);
    ASSERT_TRUE(waitUntil([&] { return !page.scanning() && fx.model->files().largeScanSerial() > serial; }, zelvo::test::patienceMs(30000)));
    EXPECT_EQ(list->count(), 0);
    EXPECT_TRUE(fx.model->files().largeFiles() && fx.model->files().largeFiles()->empty());
}

TEST(FilePageFlow, WhenNothingReachesTheTrashTheToastIsAnError)
{
    ScopedLanguage zh(AppLanguage::zhHans);
    test::PagesModel fx;
    test::ScopedEnv env;
    scanTheDemoHomeWithItsOwnTrash(fx, env);
    fx.model->files().setLargeMinSize(1'048'576);
    const fs::path big = fx.home / "Movies/Film.mov";
    writeFile(big, 3 * 1'048'576, 'f');

    test::CapturedRequests window;
    NoRevealer revealer;
    FileCleanPresenter page(*fx.model, revealer);
    page.setDuplicatesTab(false);
    page.startScan();
    ASSERT_TRUE(waitUntil([&] { return !page.scanning() && page.largeFiles()->count() == 1; }, zelvo::test::patienceMs(30000)));
    page.toggleLarge(0);
    // Gone behind the page's back: the move finds nothing to move.
    fs::remove(big);
    page.confirmMove();
    ASSERT_EQ(window.asked.size(), 1u);
    window.asked[0].onConfirm();
    ASSERT_TRUE(waitUntil([&] { return !page.busy(); }, zelvo::test::patienceMs(30000)));
    ASSERT_FALSE(fx.model->toasts().empty());
    EXPECT_EQ(fx.model->toasts().back().kind, ToastKind::error) << fx.model->toasts().back().text;
    EXPECT_TRUE(trashedNames(fx.dir / "xdg/Trash").empty());
}

// Every way a user installs an application into the home, each uninstalled from the page as the
// user would: everything of its own is gone, or the page names it with its reason (the result
// card, and after the rescan the leftovers tab); nothing of anything else goes. An application a
// tool of the user's installed is that tool's to remove, and the page says which.
TEST(UninstallPageFlow, EveryKindOfApplicationInTheHomeGoesWhollyOrThePageSaysWhatStayed)
{
    ScopedLanguage zh(AppLanguage::zhHans);
    test::PagesModel fx;
    test::ScopedEnv env;
    keepTheAuditLogInTheTest(fx, env);
    fx.model->acceptDisclaimer();
    // The realistic home (its documents, caches, mail, keys and browser profiles) with them.
    const zelvo::test::RealisticHome realistic(fx.dir.path(), 1, false, 5);
    ASSERT_EQ(realistic.home(), fx.home.string());
    const auto apps = zelvo::test::plantUserInstalledApps(HomeLayout::forDemoHome(fx.home.string()));
    zelvo::test::writeBytes(fx.home / "Documents/report.odt", 4000);
    zelvo::test::age(fx.home, 30);

    test::CapturedRequests window;
    AppUninstallPresenter page(*fx.model, zelvo::test::noLaunchd());
    page.appear();
    ASSERT_TRUE(waitUntil([&] { return !page.scanning() && page.apps()->count() == static_cast<int>(apps.size()); },
        zelvo::test::patienceMs(30000)))
        << page.apps()->count();
    auto role = [&](int row, int r) { return page.apps()->data(page.apps()->index(row), r); };
    for (const auto& app : apps) {
        SCOPED_TRACE(app.name);
        const int row = rowNamed(page.apps(), AppUninstallPresenter::NameRole, QString::fromStdString(app.name));
        ASSERT_GE(row, 0);
        EXPECT_EQ(role(row, AppUninstallPresenter::PathRole).toString().toStdString(), app.identity);
        // Read as what it is, and its size is what it occupies (a program of ~/.local/bin is no
        // system application of a few kilobytes; a tool's IDE is its folder, not its launcher script).
        const std::map<std::string, QString> kinds{{"Obsidian", QStringLiteral("AppImage")},
            {"Syncthing", QStringLiteral("个人程序")}, {"Zed", QStringLiteral("应用文件夹")},
            {"JetBrains Toolbox", QStringLiteral("个人程序")}, {"Atom", QStringLiteral("应用文件夹")}};
        if (kinds.contains(app.name)) {
            EXPECT_EQ(role(row, AppUninstallPresenter::KindRole).toString(), kinds.at(app.name));
        }
        int64_t occupied = 0;
        for (const auto& part : app.sized.empty() ? std::vector<std::string>{app.identity} : app.sized)
            occupied += zelvo::test::duBytes(part);
        EXPECT_EQ(role(row, AppUninstallPresenter::SizeRole).toString(), QString::fromStdString(Format::diskBytes(occupied, 1)));
        if (app.toolInstalled) {
            EXPECT_TRUE(role(row, AppUninstallPresenter::ProtectedRole).toBool());
            EXPECT_EQ(role(row, AppUninstallPresenter::KindRole).toString(), QStringLiteral("由 JetBrains Toolbox 安装"));
            EXPECT_EQ(role(row, AppUninstallPresenter::HelpRole).toString(),
                QStringLiteral("由 JetBrains Toolbox 安装，请在 JetBrains Toolbox 中卸载"));
            continue;
        }
        EXPECT_FALSE(role(row, AppUninstallPresenter::ProtectedRole).toBool()) << "its own installer is no other tool";
        const auto before = zelvo::test::treeOf(fx.home);
        const size_t asked = window.asked.size();
        page.uninstallOne(row);
        ASSERT_EQ(window.asked.size(), asked + 1);
        window.asked.back().onConfirm();
        ASSERT_TRUE(waitUntil([&] { return !page.busy() && !page.scanning() && page.result()->present(); },
            zelvo::test::patienceMs(30000)));

        // What stayed is on the page with its reason: the result card now, the leftovers tab after
        // the rescan.
        std::map<std::string, std::string> said;
        for (const auto& line : page.result()->failures().rows())
            said[line.path.toStdString()] = line.reason.toStdString();
        for (const auto& line : page.result()->kept().rows())
            said[line.path.toStdString()] = line.reason.toStdString();
        const auto after = zelvo::test::treeOf(fx.home);
        for (const auto& own : app.own) {
            if (!fs::exists(fs::symlink_status(own)))
                continue;
            EXPECT_TRUE(said.contains(own) && !said[own].empty()) << own << " stayed and the page does not say why";
        }
        if (std::any_of(app.own.begin(), app.own.end(), [](const auto& p) { return fs::exists(fs::symlink_status(p)); })) {
            EXPECT_FALSE(page.result()->rescanHint().isEmpty());
            page.setTab(AppUninstallPresenter::Tab::Orphans);
            EXPECT_FALSE(page.heldBackNotes().isEmpty() && page.orphans()->count() == 0)
                << "after the rescan the leftovers tab offers or names what stayed";
            page.setTab(AppUninstallPresenter::Tab::Apps);
        }
        for (const auto& relative : before) {
            if (after.contains(relative))
                continue;
            const std::string path = (fx.home / relative).string();
            const bool itsOwn = std::any_of(app.own.begin(), app.own.end(),
                [&](const std::string& own) { return path == own || path.rfind(own + "/", 0) == 0; });
            EXPECT_TRUE(itsOwn) << relative << " went with " << app.name;
        }
    }
    EXPECT_TRUE(fs::exists(fx.home / "Documents/report.odt"));
    for (const auto& document : realistic.documents())
        EXPECT_TRUE(fs::exists(fs::symlink_status(document))) << document;
}
