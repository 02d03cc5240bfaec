// The uninstaller through the view-model: its scan with published progress, and an uninstall run
// behind the disclaimer gate, against the real engine on a demo home.
#include "LinuxHome.h"
#include "ModelTestSupport.h"
#include "Patience.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>

using namespace zelvo;
using namespace zelvo::app;
using namespace zelvo::app::test;
namespace fs = std::filesystem;

namespace {

class UninstallFlow : public ModelFixture {
protected:
    // An unpacked application folder with its program and its desktop entry.
    std::string appFolder(const std::string& name, const std::string& id)
    {
        const std::string folder = (fs::path(home) / "Applications" / name).string();
        zelvo::test::copyProgram(folder + "/" + name);
        file("Applications/" + name + "/share/payload", 16384);
        // Exec holds the full path of the program copied above, which ties the entry to the
        // folder: "Tool" gives Applications/Tool/Tool under the home. The entry's file name
        // carries the id, and the tests name the application's cache folder after the same id.
        zelvo::test::writeFile(fs::path(home) / ".local/share/applications" / (id + ".desktop"),
            zelvo::test::entryText({{"Name", name}, {"Exec", folder + "/" + name}}));
        return folder;
    }
};

} // namespace

TEST_F(UninstallFlow, ScanPublishesProgressWhileItRunsAndThenItsResult)
{
    appFolder("Tool", "org.example.Tool");
    appFolder("Other", "org.example.Other");
    file(".cache/org.example.Tool/blob", 8192);
    AppModel& m = makeModel();

    std::vector<UninstallProgress> published;
    QObject::connect(&m.uninstaller(), &UninstallModel::uninstallProgressChanged, &m, [&] {
        // The progress is empty when no scan runs, so a change can arrive without a value; the
        // check keeps the dereference valid.
        if (m.uninstaller().uninstallProgress())
            published.push_back(*m.uninstaller().uninstallProgress());
    });
    auto task = m.uninstaller().scanUninstall();
    // No event has been processed since the call, so these values are the seed that
    // scanUninstall() sets itself before it returns.
    EXPECT_TRUE(m.uninstaller().uninstallScanning());
    ASSERT_TRUE(m.uninstaller().uninstallProgress());
    EXPECT_EQ(m.uninstaller().uninstallProgress()->phase, "开始扫描");
    EXPECT_EQ(m.uninstaller().uninstallProgress()->percent, 0);
    EXPECT_FALSE(m.uninstaller().uninstallProgress()->detail);
    EXPECT_FALSE(m.uninstaller().uninstallProgress()->doneItems);
    finish(task);

    ASSERT_TRUE(task.result());
    EXPECT_FALSE(m.uninstaller().uninstallScanning());
    EXPECT_FALSE(m.uninstaller().uninstallProgress()) << "a value after the result is never shown";
    ASSERT_TRUE(m.uninstaller().uninstallScan());
    EXPECT_EQ(m.uninstaller().uninstallScan()->apps.size(), 2u);
    EXPECT_EQ(m.uninstaller().uninstallScan()->apps, task.result()->apps);
    EXPECT_GE(published.size(), 3u) << "the seed and the engine's own reports";
}

TEST_F(UninstallFlow, OverlappingScansKeepTheFlagUntilTheLastEnds)
{
    appFolder("Tool", "org.example.Tool");
    AppModel& m = makeModel();
    QSignalSpy scanning(&m.uninstaller(), &UninstallModel::uninstallScanningChanged);
    auto first = m.uninstaller().scanUninstall();
    auto second = m.uninstaller().scanUninstall();
    ASSERT_TRUE(waitUntil([&] { return first.isDone() || second.isDone(); }, zelvo::test::patienceMs(60000)));
    // Both scans may have ended within the same wait, and then the flag is off already; it can be
    // checked only while one of them still runs.
    if (!(first.isDone() && second.isDone())) {
        EXPECT_TRUE(m.uninstaller().uninstallScanning()) << "one scan still runs";
    }
    finish(first);
    finish(second);
    EXPECT_FALSE(m.uninstaller().uninstallScanning());
    EXPECT_FALSE(m.uninstaller().uninstallProgress());
    // The flag changes when the first scan starts and when the last one ends. Signalling each
    // start and each end would give 4.
    EXPECT_EQ(scanning.count(), 2) << "on once, off once";
}

TEST_F(UninstallFlow, UninstallHandsEveryProgressValueToTheCallerOnTheMainThread)
{
    const std::string tool = appFolder("Tool", "org.example.Tool");
    const std::string keep = appFolder("Keep", "org.example.Keep");
    const std::string cache = file(".cache/org.example.Tool/blob", 8192);
    AppModel& m = makeModel();
    auto scan = m.uninstaller().scanUninstall();
    finish(scan);
    // A copy, so the comparison at the end is with the state before the uninstall even if the
    // model had replaced its scan meanwhile.
    const auto before = *m.uninstaller().uninstallScan();

    std::vector<UninstallProgress> values;
    bool offMainThread = false;
    auto task = m.uninstaller().uninstall({tool}, [&](const UninstallProgress& p) {
        // With |= a single call on a wrong thread keeps the flag set, whatever the later calls
        // report.
        offMainThread |= QThread::currentThread() != QCoreApplication::instance()->thread();
        values.push_back(p);
    });
    finish(task);
    // Taken before any further event is processed, so that the comparison after processEvents()
    // catches values still queued when the result came.
    const size_t atReturn = values.size();
    ASSERT_TRUE(task.result());
    const UninstallResult& result = *task.result();
    EXPECT_FALSE(offMainThread);
    ASSERT_GE(values.size(), 3u);
    EXPECT_EQ(values.back().percent, 100) << "every value arrived before the result";
    EXPECT_EQ(result.failedCount, 0);
    ASSERT_EQ(result.apps.size(), 1u);
    EXPECT_EQ(result.apps[0].status, AppUninstallStatus::complete);
    EXPECT_FALSE(fs::exists(tool));
    // The parent is .cache/org.example.Tool: the whole cache folder has to go, not just the file
    // in it.
    EXPECT_FALSE(fs::exists(fs::path(cache).parent_path()));
    EXPECT_TRUE(fs::exists(keep));
    ASSERT_EQ(log->list().size(), 1u);
    EXPECT_EQ(log->list()[0].id, result.logId);

    QCoreApplication::processEvents();
    EXPECT_EQ(values.size(), atReturn) << "nothing after the call returned";
    // The published scan still lists Tool although its folder is gone. A view showing it stays out
    // of date until scanUninstall() runs again.
    EXPECT_EQ(m.uninstaller().uninstallScan()->apps, before.apps) << "the caller rescans";
}

// An uninstall whose clean log and audit log cannot be written still uninstalls, and the user
// hears of each lost log, as after a clean.
TEST_F(UninstallFlow, LogsThatCannotBeWrittenAreToastsTheUserSees)
{
    const std::string tool = appFolder("Tool", "org.example.Tool");
    AppModel& m = makeModel();
    auto scan = m.uninstaller().scanUninstall();
    finish(scan);
    // The data folder (the stores and, in capture mode, the audit log) is gone and cannot be made.
    fs::remove_all(dataDir);
    // A plain file at the folder's path makes creating the folder, or anything below it, fail even
    // for a user whom permission bits would not stop.
    zelvo::test::writeText(dataDir, "a file where the data folder was");
    auto task = m.uninstaller().uninstall({tool}, nullptr);
    finish(task);
    ASSERT_TRUE(task.result());
    EXPECT_EQ(task.result()->failedCount, 0);
    EXPECT_FALSE(fs::exists(tool));
    // One warning for each of the two logs. failedCount stays 0 because a lost log is not a failed
    // application.
    EXPECT_EQ(task.result()->warnings.size(), 2u);
    std::vector<std::string> errors;
    for (const Toast& t : m.toasts())
        if (t.kind == ToastKind::error)
            errors.push_back(t.text);
    // Equal lists mean that each warning is toasted word for word and in order, with no other
    // error toast between them.
    EXPECT_EQ(errors, task.result()->warnings);
}
