// The capture runner's environment, gate, lines, screenshots, exit status and sandbox folders.
#include "capture/CaptureRunner.h"
#include "kit/ThemeManager.h"

#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace zelvo::app {
namespace {

namespace fs = std::filesystem;
using zelvo::test::TempDir;

struct Printed {
    QString line;
    bool flushed;
};

// A runner over a given environment whose lines and exit are recorded.
struct RecordingRunner {
    // The callbacks hold `this`, so the recorder has to stay where it was constructed. Replacing
    // the exit lets a test call finish() and then go on to look at the status.
    explicit RecordingRunner(CaptureEnvironment env) : runner(std::move(env))
    {
        runner.setOutput([this](const QByteArray& bytes, bool flush) {
            lines.push_back({QString::fromUtf8(bytes), flush});
        });
        runner.setExit([this](int status) { exitStatus = status; });
    }
    CaptureRunner runner;
    std::vector<Printed> lines;
    std::optional<int> exitStatus;
};

// An absent optional leaves the variable out of the environment, while an empty string puts it in
// with an empty value. The gate tells the two apart: with E2E on, no list admits groups such as
// "ui" and "core", and an empty list admits neither.
CaptureEnvironment gateEnv(std::optional<QString> e2e, std::optional<QString> groups)
{
    CaptureEnvironment env;
    if (e2e)
        env[QStringLiteral("ZELVO_E2E")] = *e2e;
    if (groups)
        env[QStringLiteral("ZELVO_E2E_GROUPS")] = *groups;
    return env;
}

TEST(CaptureRunnerGate, AdmitsGroupsByE2EAndTheListedNames)
{
    struct Case {
        std::optional<QString> e2e;
        std::optional<QString> groups;
        QString group;
        bool admitted;
    };
    const std::optional<QString> absent;
    // E2E counts only as exactly "1", so "01", "true" and "1 " are off. List names are split at
    // commas, trimmed and compared with case, and empty parts are dropped. "video" has to be
    // named, and then runs even without E2E: "0" with "video,ui" admits video but not ui. The
    // other groups need E2E and, if there is a list, a place in it.
    const std::vector<Case> cases = {
        {absent, absent, "ui", false},
        {absent, absent, "video", false},
        {"1", absent, "ui", true},
        {"1", absent, "core", true},
        {"1", absent, "lang", true},
        {"1", absent, "video", false},
        {"1", " ui , clean ", "ui", true},
        {"1", " ui , clean ", "clean", true},
        {"1", " ui , clean ", "core", false},
        {"1", "\tui\t,,core", "core", true},
        {"1", "\tui\t,,core", "ui", true},
        {"1", "", "ui", false},
        {"1", "", "video", false},
        {"1", ",", "core", false},
        {"true", absent, "ui", false},
        {"01", absent, "core", false},
        {"1 ", absent, "core", false},
        {absent, "ui", "ui", false},
        {absent, "video", "video", true},
        {"0", "video,ui", "video", true},
        {"0", "video,ui", "ui", false},
        {"1", "ui", "video", false},
        {"1", "UI", "ui", false},
    };
    for (const Case& c : cases) {
        const CaptureRunner runner(gateEnv(c.e2e, c.groups));
        EXPECT_EQ(runner.admits(c.group), c.admitted)
            << "E2E=" << c.e2e.value_or("<absent>").toStdString() << " GROUPS=" << c.groups.value_or("<absent>").toStdString()
            << " group " << c.group.toStdString();
    }
}

TEST(CaptureRunnerGate, GroupListIsAbsentOnlyWithoutTheVariable)
{
    EXPECT_FALSE(CaptureRunner(gateEnv(QStringLiteral("1"), std::nullopt)).groups().has_value());
    // QString() is a null string, but its key is in the map, so the variable counts as present and
    // gives an empty set, not an absent one.
    const auto empty = CaptureRunner(gateEnv(QStringLiteral("1"), QString())).groups();
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
    const auto listed = CaptureRunner(gateEnv(QStringLiteral("1"), QStringLiteral(" ui , clean ,ui"))).groups();
    ASSERT_TRUE(listed.has_value());
    EXPECT_EQ(*listed, (std::set<QString>{QStringLiteral("ui"), QStringLiteral("clean")}));
}

TEST(CaptureRunnerGate, EnvironmentIsTheCopyTakenAtCreation)
{
    zelvo::test::ScopedEnv env;
    env.set("ZELVO_E2E", "1");
    env.unset("ZELVO_E2E_GROUPS");
    const CaptureRunner runner(CaptureRunner::processEnvironment());
    // The process environment changes after the runner was made. A runner that read it again at
    // each question would see E2E as "0" and an empty list, and would refuse "core".
    env.set("ZELVO_E2E", "0");
    env.set("ZELVO_E2E_GROUPS", "");
    EXPECT_TRUE(runner.isE2E());
    EXPECT_TRUE(runner.admits(QStringLiteral("core")));
}

TEST(CaptureRunnerEnvironment, ScaleIsADecimalAboveOne)
{
    struct Case {
        std::optional<QString> value;
        std::optional<double> scale;
    };
    // The text has to be a number from end to end, so " 2" and "2x" are refused, and it must be
    // finite and above 1, so "1" itself gives no scale. "3e0" shows that exponents are read.
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt},
        {"2", 2.0},
        {"1.5", 1.5},
        {"3e0", 3.0},
        {"1", std::nullopt},
        {"0.5", std::nullopt},
        {"-2", std::nullopt},
        {"two", std::nullopt},
        {"", std::nullopt},
        {" 2", std::nullopt},
        {"2x", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        // A bitmap of a whole window at this scale cannot be had: the default stays.
        {"1000", std::nullopt},
    };
    for (const Case& c : cases) {
        CaptureEnvironment env;
        if (c.value)
            env[QStringLiteral("ZELVO_CAPTURE_SCALE")] = *c.value;
        EXPECT_EQ(CaptureRunner(env).captureScale(), c.scale) << c.value.value_or("<absent>").toStdString();
    }
}

TEST(CaptureRunnerEnvironment, OutputFolderIsTheVariableAsGivenElseTheSandboxFolder)
{
    EXPECT_EQ(CaptureRunner(CaptureEnvironment{}).outDir(), QStringLiteral("/tmp/zelvo-native-capture"));
    EXPECT_EQ(CaptureRunner(CaptureEnvironment{{"ZELVO_CAPTURE_DIR", "/x/shots"}}).outDir(), QStringLiteral("/x/shots"));
    // A variable that is set but empty is used as given and does not fall back to the sandbox
    // folder.
    EXPECT_EQ(CaptureRunner(CaptureEnvironment{{"ZELVO_CAPTURE_DIR", ""}}).outDir(), QString());
    // The sandbox folder lies in the temporary folder the runner's environment names.
    EXPECT_EQ(CaptureRunner(CaptureEnvironment{{"TMPDIR", "/x/tmp"}}).outDir(), QStringLiteral("/x/tmp/zelvo-native-capture"));
    // A relative TMPDIR is ignored, and the folder falls back to /tmp.
    EXPECT_EQ(CaptureRunner(CaptureEnvironment{{"TMPDIR", "x/tmp"}}).outDir(), QStringLiteral("/tmp/zelvo-native-capture"));
    EXPECT_EQ(CaptureRunner(CaptureEnvironment{{"TMPDIR", "/x/tmp"}, {"ZELVO_CAPTURE_DIR", "/x/shots"}}).outDir(),
              QStringLiteral("/x/shots"));
}

TEST(CaptureRunnerLines, CheckSkipAndSummaryLinesAreExact)
{
    EXPECT_EQ(CaptureRunner::checkLine("扫描完成", true, {}), QStringLiteral("[e2e] \u2714 扫描完成"));
    EXPECT_EQ(CaptureRunner::checkLine("扫描完成", false, "1.00 GB"), QStringLiteral("[e2e] \u2718 扫描完成 \u2014 1.00 GB"));
    EXPECT_EQ(CaptureRunner::skipLine("托盘", "没有托盘"), QStringLiteral("[e2e] \u25CB 托盘 \u2014 跳过\uFF1A没有托盘"));
    // The total is not passed in but summed: 12 + 1 + 2 = 15.
    EXPECT_EQ(CaptureRunner::summaryLine(12, 1, 2),
              QStringLiteral("[capture] 完成 \u00B7 通过 12 \u00B7 失败 1 \u00B7 跳过 2 \u00B7 合计 15"));
}

TEST(CaptureRunnerLines, ChecksAndSkipsCountPrintAndFlushAsTheyShould)
{
    RecordingRunner r(CaptureEnvironment{});
    r.runner.check("一", true);
    r.runner.check("二", false, "原因");
    r.runner.skip("三", "不适用");
    ASSERT_EQ(r.lines.size(), 3u);
    EXPECT_EQ(r.lines[0].line, QStringLiteral("[e2e] \u2714 一\n"));
    EXPECT_TRUE(r.lines[0].flushed);
    EXPECT_EQ(r.lines[1].line, QStringLiteral("[e2e] \u2718 二 \u2014 原因\n"));
    EXPECT_TRUE(r.lines[1].flushed);
    EXPECT_EQ(r.lines[2].line, QStringLiteral("[e2e] \u25CB 三 \u2014 跳过\uFF1A不适用\n"));
    // A skip, unlike a check, is printed without a flush.
    EXPECT_FALSE(r.lines[2].flushed);
    EXPECT_EQ(r.runner.passedCount(), 1);
    EXPECT_EQ(r.runner.failedCount(), 1);
    EXPECT_EQ(r.runner.skippedCount(), 1);
}

TEST(CaptureRunnerLines, FinishPrintsTheSummaryLastAndExitsWithTheRunsStatus)
{
    struct Case {
        int passed;
        int failed;
        int skipped;
        int status;
    };
    // The status depends on failures alone: skips leave it at 0, and three failures still give 1,
    // not their number. A run without a single check ends with 0 too.
    for (const Case& c : std::vector<Case>{{0, 0, 0, 0}, {4, 0, 1, 0}, {4, 1, 0, 1}, {0, 3, 2, 1}}) {
        RecordingRunner r(CaptureEnvironment{});
        for (int i = 0; i < c.passed; ++i)
            r.runner.check("好", true);
        for (int i = 0; i < c.failed; ++i)
            r.runner.check("坏", false);
        for (int i = 0; i < c.skipped; ++i)
            r.runner.skip("略", "原因");
        r.runner.finish();
        ASSERT_FALSE(r.lines.empty());
        EXPECT_EQ(r.lines.back().line, CaptureRunner::summaryLine(c.passed, c.failed, c.skipped) + u'\n');
        EXPECT_TRUE(r.lines.back().flushed);
        // The status is an optional, so this also fails when finish() never asked to exit.
        EXPECT_EQ(r.exitStatus, c.status);
    }
}

// A small window painted red with a blue box at (50, 20), 40 × 30.
class PaintedWindow {
public:
    PaintedWindow()
    {
        QQmlComponent component(&m_engine);
        component.setData(R"(
            import QtQuick
            Window {
                width: 200; height: 100; visible: true; color: "#ff0000"
                Rectangle { objectName: "box"; x: 50; y: 20; width: 40; height: 30; color: "#0000ff" }
            })",
                          QUrl());
        // create() hands the object to the caller, and the unique_ptr takes it over. The engine is
        // declared before the window, so it is destroyed after it and outlives the objects made
        // from it.
        m_window.reset(qobject_cast<QQuickWindow*>(component.create()));
        EXPECT_TRUE(m_window) << component.errorString().toStdString();
    }
    QQuickWindow* window() const { return m_window.get(); }
    QQuickItem* box() const { return m_window->findChild<QQuickItem*>("box"); }

private:
    QQmlEngine m_engine;
    std::unique_ptr<QQuickWindow> m_window;
};

class ThemeGuard {
public:
    // The theme manager is shared by the whole process, so the current mode is saved here and set
    // again in the destructor. Otherwise one test's theme would carry over into the next.
    ThemeGuard() : m_mode(ThemeManager::shared().mode()) {}
    ~ThemeGuard()
    {
        ThemeManager::shared().setMode(m_mode);
        ThemeManager::shared().apply();
    }
    // Setting the mode and applying it are two separate calls. This function saves nothing, so a
    // guard has to be alive around it for the old mode to come back.
    static void use(ThemeMode mode)
    {
        ThemeManager::shared().setMode(mode);
        ThemeManager::shared().apply();
    }

private:
    ThemeMode m_mode;
};

// A runner whose screenshots go to a folder of the test's own, photographing a painted window.
class CaptureRunnerSnapshot : public ::testing::Test {
protected:
    CaptureRunnerSnapshot()
    {
        ThemeGuard::use(ThemeMode::dark);
        r.runner.setMainWindowSource([this] { return painted.window(); });
    }

    // The order of the members matters: shots is taken from dir, and the runner's environment from
    // shots. Destruction runs in reverse, so the runner goes before the window its source points
    // to, the theme is restored after that, and the folder goes last.
    TempDir dir;
    const QString shots = QString::fromStdString(dir.path().string());
    ThemeGuard theme;
    PaintedWindow painted;
    RecordingRunner r{CaptureEnvironment{{"ZELVO_CAPTURE_DIR", shots}}};
};

TEST_F(CaptureRunnerSnapshot, WritesTheWindowUnderTheThemeWordAndThenPrintsItsLine)
{
    bool fileExistedAtLine = false;
    // Replaces the recorder's callback to look at the disk while the line is being printed. The
    // file has to be there by then, so that a program reading the line can open it at once.
    r.runner.setOutput([&](const QByteArray& bytes, bool flush) {
        r.lines.push_back({QString::fromUtf8(bytes), flush});
        fileExistedAtLine = QFile::exists(shots + "/main-dark.png") || QFile::exists(shots + "/main-light.png");
    });

    const auto dark = r.runner.snapshot("main");
    ASSERT_TRUE(dark.has_value());
    EXPECT_EQ(*dark, shots + "/main-dark.png");
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(r.lines[0].line, "[capture] main-dark -> " + shots + "/main-dark.png\n");
    EXPECT_FALSE(r.lines[0].flushed);
    EXPECT_TRUE(fileExistedAtLine);
    const QImage image(*dark);
    // Without a scale variable the image has one pixel per point. (5, 5) lies on the red ground,
    // and (60, 30) in the box, which covers x 50 to 89 and y 20 to 49.
    ASSERT_EQ(image.size(), QSize(200, 100));
    EXPECT_EQ(image.pixelColor(5, 5), QColor("#ff0000"));
    EXPECT_EQ(image.pixelColor(60, 30), QColor("#0000ff"));

    ThemeGuard::use(ThemeMode::light);
    EXPECT_EQ(r.runner.snapshot("main"), shots + "/main-light.png");
    EXPECT_TRUE(QFile::exists(shots + "/main-light.png"));
    ASSERT_FALSE(r.lines.empty());
    EXPECT_EQ(r.lines.back().line, "[capture] main-light -> " + shots + "/main-light.png\n");
    // Screenshots are not checks and leave all three counters alone.
    EXPECT_EQ(r.runner.passedCount() + r.runner.failedCount() + r.runner.skippedCount(), 0);
}

TEST_F(CaptureRunnerSnapshot, ALaterShotOfTheSameNameAndThemeReplacesTheFile)
{
    ASSERT_TRUE(r.runner.snapshot("page").has_value());
    painted.window()->setColor(QColor("#00ff00"));
    ASSERT_TRUE(r.runner.snapshot("page").has_value());
    EXPECT_EQ(QImage(shots + "/page-dark.png").pixelColor(5, 5), QColor("#00ff00"));
    // Exactly one file may remain, so neither a numbered copy nor a temporary file is left beside
    // it.
    EXPECT_EQ(QDir(shots).entryList(QDir::Files), QStringList{"page-dark.png"});
}

TEST_F(CaptureRunnerSnapshot, AViewIsCutOutOfItsWindow)
{
    const auto file = r.runner.snapshot("box", painted.box());
    ASSERT_TRUE(file.has_value());
    const QImage image(*file);
    // The image has the size of the item, not of the window, and its centre is blue. A cut of the
    // same size taken from the window's corner would show red there.
    EXPECT_EQ(image.size(), QSize(40, 30));
    EXPECT_EQ(image.pixelColor(20, 15), QColor("#0000ff"));
}

TEST(CaptureRunnerSnapshotFailure, NothingToDrawOrNowhereToWriteGivesNoFileAndNoLine)
{
    TempDir dir;
    zelvo::test::writeText(dir / "plain-file", "x");
    PaintedWindow painted;
    // No main window at all.
    RecordingRunner without(CaptureEnvironment{{"ZELVO_CAPTURE_DIR", QString::fromStdString(dir.path().string())}});
    EXPECT_FALSE(without.runner.snapshot("main").has_value());
    // A folder that cannot exist (it would lie inside a file).
    RecordingRunner blocked(CaptureEnvironment{{"ZELVO_CAPTURE_DIR", QString::fromStdString((dir / "plain-file/shots").string())}});
    // This runner does have a window, so the folder is what has to stop it.
    blocked.runner.setMainWindowSource([&painted] { return painted.window(); });
    EXPECT_FALSE(blocked.runner.snapshot("main").has_value());
    EXPECT_TRUE(without.lines.empty());
    EXPECT_TRUE(blocked.lines.empty());
}

// ---- sandbox folders ----

struct stat lstatOf(const fs::path& path)
{
    // lstat looks at the entry itself, so a link is reported as a link and not as its target. If
    // the call fails, the zeroed struct is returned and the EXPECT marks the test as failed.
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

TEST(CaptureFixtureRoot, IsMadeFreshAndPrivate)
{
    TempDir dir;
    const fs::path root = dir / "capture";

    // Missing: made with mode 0700.
    ASSERT_EQ(prepareFixtureRoot(root), std::nullopt);
    EXPECT_TRUE(S_ISDIR(lstatOf(root).st_mode));
    EXPECT_EQ(lstatOf(root).st_mode & 07777, 0700u);
    EXPECT_EQ(lstatOf(root).st_uid, ::geteuid());

    // Ours already, open to others and holding an old run's files: made anew.
    fs::create_directories(root / "unissued");
    zelvo::test::writeText(root / "unissued/item-1", "old");
    ::chmod(root.c_str(), 0777);
    ASSERT_EQ(prepareFixtureRoot(root), std::nullopt);
    // On an existing folder the call has to do both: drop the old files and tighten the mode from
    // 0777 to 0700.
    EXPECT_TRUE(fs::is_empty(root));
    EXPECT_EQ(lstatOf(root).st_mode & 07777, 0700u);
}

TEST(CaptureFixtureRoot, RefusesALinkAFileOrAnotherUsersFolderAndLeavesThemAlone)
{
    TempDir dir;
    const fs::path elsewhere = dir / "elsewhere";
    fs::create_directories(elsewhere);
    zelvo::test::writeText(elsewhere / "keep", "precious");

    // The mode is kept for comparison because a chmod that followed the link would change this
    // folder without touching its files, and the content check alone would miss that.
    const auto elsewhereMode = lstatOf(elsewhere).st_mode;
    const fs::path link = dir / "link";
    fs::create_directory_symlink(elsewhere, link);
    const auto linkRefusal = prepareFixtureRoot(link);
    ASSERT_TRUE(linkRefusal.has_value());
    EXPECT_NE(linkRefusal->find("符号链接"), std::string::npos) << *linkRefusal;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(zelvo::test::readText(elsewhere / "keep"), "precious");
    EXPECT_EQ(lstatOf(elsewhere).st_mode, elsewhereMode);

    const fs::path file = dir / "file";
    zelvo::test::writeText(file, "data");
    EXPECT_TRUE(prepareFixtureRoot(file).has_value());
    EXPECT_EQ(zelvo::test::readText(file), "data");

    // A folder that belongs to someone else (tests run as root: hand it to nobody).
    if (::geteuid() == 0) {
        // Giving a folder to another user takes root's rights, so this part is skipped for other
        // users. The refusal has to name the cause and leave both the file and the owner as they
        // were.
        const fs::path foreign = dir / "foreign";
        fs::create_directories(foreign);
        zelvo::test::writeText(foreign / "theirs", "x");
        ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
        const auto refusal = prepareFixtureRoot(foreign);
        ASSERT_TRUE(refusal.has_value());
        EXPECT_NE(refusal->find("其他用户"), std::string::npos) << *refusal;
        EXPECT_EQ(zelvo::test::readText(foreign / "theirs"), "x");
        EXPECT_EQ(lstatOf(foreign).st_uid, 65534u);
    }
}

TEST(CaptureDataFolder, IsEmptiedWithoutFollowingLinks)
{
    TempDir dir;
    const fs::path data = dir / "userdata";
    const fs::path outside = dir / "outside";
    fs::create_directories(data / "audit");
    fs::create_directories(outside);
    zelvo::test::writeText(data / "settings.json", "{\"disclaimerVersion\":2}");
    zelvo::test::writeText(data / "audit/deletions.log", "line");
    zelvo::test::writeText(outside / "keep", "precious");
    // This link lies inside the folder being emptied. It has to go as an entry of its own, while
    // the file behind it stays.
    fs::create_directory_symlink(outside, data / "linked");

    ASSERT_EQ(emptyCaptureDataFolder(data), std::nullopt);
    EXPECT_TRUE(fs::is_directory(data));
    EXPECT_TRUE(fs::is_empty(data));
    EXPECT_EQ(zelvo::test::readText(outside / "keep"), "precious");

    // Missing: nothing to do, and nothing made.
    EXPECT_EQ(emptyCaptureDataFolder(dir / "missing"), std::nullopt);
    // Unlike prepareFixtureRoot, this call does not create a missing folder.
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST(CaptureDataFolder, RefusesALinkOrAnotherUsersFolder)
{
    TempDir dir;
    const fs::path outside = dir / "outside";
    fs::create_directories(outside);
    zelvo::test::writeText(outside / "keep", "precious");
    fs::create_directory_symlink(outside, dir / "link");
    EXPECT_TRUE(emptyCaptureDataFolder(dir / "link").has_value());
    EXPECT_EQ(zelvo::test::readText(outside / "keep"), "precious");
    if (::geteuid() == 0) {
        // Now the folder itself is passed and not the link, so the refusal has to come from its
        // owner.
        ASSERT_EQ(::chown(outside.c_str(), 65534, 65534), 0);
        EXPECT_TRUE(emptyCaptureDataFolder(outside).has_value());
        EXPECT_EQ(zelvo::test::readText(outside / "keep"), "precious");
    }
}

TEST(CaptureFixtures, ASecondCallLeavesOnlyTheSecondSet)
{
    TempDir dir;
    const auto first = makeCaptureFixtures(dir.path(), "unissued", 3);
    ASSERT_EQ(first.size(), 3u);
    zelvo::test::writeText(dir / "unissued/stray", "x");
    const auto second = makeCaptureFixtures(dir.path(), "unissued", 2);
    // The first call made item-1 to item-3, and a stray file was added. The second asks for two,
    // so item-3 and the stray file both have to be gone. Names count from 1, and the paths come
    // back in that order.
    ASSERT_EQ(second, (std::vector<std::string>{(dir / "unissued/item-1").string(), (dir / "unissued/item-2").string()}));
    std::vector<std::string> present;
    for (const auto& entry : fs::directory_iterator(dir / "unissued"))
        present.push_back(entry.path().filename().string());
    // directory_iterator gives no fixed order, so the names are sorted before they are compared.
    std::sort(present.begin(), present.end());
    EXPECT_EQ(present, (std::vector<std::string>{"item-1", "item-2"}));
    EXPECT_EQ(zelvo::test::readText(second[1]), std::string(24'000, 'a'));
}

TEST(CaptureFixtures, ANameThatWouldLeaveTheRootMakesNothing)
{
    TempDir dir;
    fs::create_directories(dir / "root");
    // This file lies beside the root. A call clears out what its folder held before, so ".." taken
    // literally would reach the parent and could delete it, while "." and an empty name would mean
    // the root itself. An empty list is the sign of refusal.
    zelvo::test::writeText(dir / "keep", "precious");
    for (const QString& name : {QStringLiteral(".."), QStringLiteral("../x"), QStringLiteral(""), QStringLiteral(".")})
        EXPECT_TRUE(makeCaptureFixtures(dir / "root", name, 2).empty()) << name.toStdString();
    EXPECT_EQ(zelvo::test::readText(dir / "keep"), "precious");
    EXPECT_TRUE(fs::is_empty(dir / "root"));
}

// ---- flickables ----

TEST(CaptureScrolling, FindsOuterFlickablesAndScrollsTheLastOverflowingOneToItsEnd)
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        Window {
            width: 300; height: 200; visible: true
            Column {
                Flickable {
                    objectName: "outer"; width: 300; height: 100; contentHeight: 400
                    Flickable { objectName: "inner"; width: 300; height: 50; contentHeight: 900 }
                }
                Item {
                    width: 300; height: 100
                    ListView { objectName: "list"; width: 300; height: 100; model: 3; delegate: Item { width: 300; height: 20 } }
                    Flickable { objectName: "fits"; width: 300; height: 100; contentHeight: 100.5 }
                }
            }
        })",
                      QUrl());
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
    ASSERT_TRUE(window) << component.errorString().toStdString();

    QStringList names;
    // The search does not go into a flickable it has found, so "inner" is missing from the names,
    // and the result keeps the order of the scene.
    for (QQuickItem* item : findFlickables(window->contentItem()->childItems()))
        names << item->objectName();
    EXPECT_EQ(names, (QStringList{"outer", "list", "fits"}));

    // "fits" and the short list do not overflow; "outer" does (its inner flickable is not searched).
    EXPECT_TRUE(scrollOverflowingFlickable(window.get()));
    auto* outer = window->findChild<QQuickItem*>("outer");
    // The end is contentHeight minus height: 400 - 100 = 300. The list holds 3 × 20 = 60 in a
    // height of 100, and the half point that "fits" has too much does not count as overflow.
    EXPECT_DOUBLE_EQ(outer->property("contentY").toReal(), 300.0);
    EXPECT_DOUBLE_EQ(window->findChild<QQuickItem*>("inner")->property("contentY").toReal(), 0.0);

    // With content just as high as the view, nothing overflows any more, and the call has to
    // report false, as it does for a null window.
    outer->setProperty("contentHeight", 100);
    outer->setProperty("contentY", 0);
    EXPECT_FALSE(scrollOverflowingFlickable(window.get()));
    EXPECT_FALSE(scrollOverflowingFlickable(nullptr));
}

} // namespace
} // namespace zelvo::app
