// The real application binary, headless, each run in a sandbox of its own: start-up order, one
// running copy, login launches, termination during a deep scan, and a start without a display.
#include "AppProcess.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

#include <unistd.h>

#include <sys/stat.h>

using zelvo::test::AppProcess;
using zelvo::test::AppSandbox;

namespace {

// `events` holds `expected` in this order (other events may come between).
::testing::AssertionResult inOrder(const QStringList& events, const QStringList& expected)
{
    qsizetype at = 0;
    for (const QString& event : expected) {
        const qsizetype found = events.indexOf(event, at);
        if (found < 0)
            return ::testing::AssertionFailure() << "missing or out of order: " << event.toStdString()
                                                 << " in: " << events.join(u' ').toStdString();
        at = found + 1;
    }
    return ::testing::AssertionSuccess();
}

void quitAndExpectCleanExit(AppProcess& app)
{
    app.signal(SIGTERM);
    ASSERT_TRUE(app.waitForExit(20000)) << "the application did not end after SIGTERM";
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << app.errorText().toStdString();
    EXPECT_EQ(app.exitCode(), 0) << app.errorText().toStdString();
    EXPECT_TRUE(app.events().contains("terminate-cleanup")) << app.errorText().toStdString();
}

struct StartupCase {
    const char* name;
    bool capture;
    QStringList args;
    QStringList order;
    bool windowShown;
    // Events that come too, after the first of `order` but in no fixed place in it.
    QStringList alsoSeen = {};
};

void PrintTo(const StartupCase& c, std::ostream* os)
{
    *os << c.name;
}

} // namespace

class AppStartup : public ::testing::TestWithParam<StartupCase> {};

TEST_P(AppStartup, RunsTheStartupOrder)
{
    const StartupCase& c = GetParam();
    AppSandbox sandbox;
    ASSERT_TRUE(sandbox.isValid());
    sandbox.writeSettings();
    // Capture mode's runner ends the process by itself; here only the order before it matters.
    AppProcess app(sandbox.environment(c.capture), c.args);
    ASSERT_TRUE(app.started());
    ASSERT_TRUE(app.waitForEvent(c.order.constLast())) << app.errorText().toStdString();
    QStringList order = c.order;
    // A machine too busy to draw the first frame in time gets the status item at its latest start,
    // which says so; the frame still comes.
    if (app.events().contains("status-item-late")) {
        order.removeAll(QStringLiteral("first-frame"));
        EXPECT_TRUE(app.waitForEvent("first-frame")) << app.errorText().toStdString();
    }
    EXPECT_TRUE(inOrder(app.events(), order));
    for (const QString& event : c.alsoSeen)
        EXPECT_TRUE(app.waitForEvent(event)) << event.toStdString() << ": " << app.errorText().toStdString();
    EXPECT_EQ(app.events().contains("window-shown"), c.windowShown) << app.errorText().toStdString();
    if (!c.capture)
        quitAndExpectCleanExit(app);
}

INSTANTIATE_TEST_SUITE_P(
    Launches, AppStartup,
    ::testing::Values(
        // With the window coming, the status item comes after the window's first frame.
        StartupCase{"Normal", false, {},
                    {"language", "main-menu", "model", "window-shown", "watchdog-timer", "update-services",
                     "startup-check-scheduled", "first-frame", "status-item"},
                    true, {"startup-check"}},
        StartupCase{"LoginItem", false, {"--login-item"},
                    {"language", "main-menu", "model", "status-item", "watchdog-timer", "update-services",
                     "startup-check-scheduled", "startup-check"},
                    false},
        // Capture mode always shows the window and starts its runner instead of the health check.
        StartupCase{"CaptureLoginItem", true, {"--login-item"},
                    {"language", "main-menu", "model", "window-shown", "watchdog-timer", "update-services",
                     "capture-runner", "first-frame", "status-item"},
                    true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AppSingleInstance, SecondCopyShowsTheFirstCopysWindowAndEnds)
{
    AppSandbox sandbox;
    ASSERT_TRUE(sandbox.isValid());
    sandbox.writeSettings();

    // The first copy starts as a login item: no window.
    AppProcess first(sandbox.environment(false), {"--login-item"});
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(first.waitForEvent("startup-check-scheduled")) << first.errorText().toStdString();
    EXPECT_FALSE(first.events().contains("window-shown"));

    AppProcess second(sandbox.environment(false));
    ASSERT_TRUE(second.started());
    ASSERT_TRUE(second.waitForExit(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.errorText().toStdString();
    // It ended before anything of the start-up order ran.
    EXPECT_EQ(second.events(), QStringList{"second-copy"}) << second.errorText().toStdString();

    ASSERT_TRUE(first.waitForEvent("window-shown", 30000)) << first.errorText().toStdString();
    EXPECT_TRUE(inOrder(first.events(), {"show-request", "window-shown"}));
    quitAndExpectCleanExit(first);

    // With the first copy gone, a new launch runs normally (a stale socket is no obstacle).
    AppProcess third(sandbox.environment(false));
    ASSERT_TRUE(third.started());
    ASSERT_TRUE(third.waitForEvent("window-shown")) << third.errorText().toStdString();
    quitAndExpectCleanExit(third);
}

// Without a runtime folder the guard lives in $TMPDIR/zelvo-<uid>, a name anyone can take first.
// Taken by a link (or, when the test runs as root, by another user's folder), it is not used, and
// every copy still finds the same private place: a second launch ends as a second copy.
TEST(AppSingleInstance, ATakenTemporaryFolderStillKeepsOneCopy)
{
    const QString uid = QString::number(::geteuid());
    std::vector<QString> takers = {"link", "open"};
    if (::geteuid() == 0)
        takers.push_back("foreign");
    for (const QString& taker : takers) {
        SCOPED_TRACE(taker.toStdString());
        AppSandbox sandbox;
        ASSERT_TRUE(sandbox.isValid());
        sandbox.writeSettings();
        QProcessEnvironment env = sandbox.environment(false);
        env.remove("XDG_RUNTIME_DIR");
        const QString taken = QDir(sandbox.path("tmp")).filePath("zelvo-" + uid);
        const QString elsewhere = sandbox.path("elsewhere");
        ASSERT_TRUE(QDir().mkpath(elsewhere));
        ::chmod(QFile::encodeName(elsewhere).constData(), 0777);
        if (taker == "link") {
            ASSERT_TRUE(QFile::link(elsewhere, taken));
        } else {
            ASSERT_TRUE(QDir().mkpath(taken));
            ::chmod(QFile::encodeName(taken).constData(), 0777);
            if (taker == "foreign") {
                ASSERT_EQ(::chown(QFile::encodeName(taken).constData(), 65534, 65534), 0);
            }
        }

        AppProcess first(env);
        ASSERT_TRUE(first.started());
        ASSERT_TRUE(first.waitForEvent("window-shown")) << first.errorText().toStdString();
        EXPECT_FALSE(first.events().contains("instance-unguarded")) << first.errorText().toStdString();

        AppProcess second(env);
        ASSERT_TRUE(second.started());
        ASSERT_TRUE(second.waitForExit(30000));
        EXPECT_EQ(second.exitCode(), 0) << second.errorText().toStdString();
        EXPECT_EQ(second.events(), QStringList{"second-copy"}) << second.errorText().toStdString();
        ASSERT_TRUE(first.waitForEvent("show-request", 30000)) << first.errorText().toStdString();

        // Nothing was put where the taker pointed, and the taken folder was not made ours.
        EXPECT_TRUE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).isEmpty());
        if (taker != "link") {
            EXPECT_TRUE(QDir(taken).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).isEmpty());
        }
        quitAndExpectCleanExit(first);
    }
}

// With no private place at all the copy runs, but never silently.
TEST(AppSingleInstance, WithoutAnyPrivateFolderTheCopySaysItRunsUnguarded)
{
    AppSandbox sandbox;
    ASSERT_TRUE(sandbox.isValid());
    sandbox.writeSettings();
    QProcessEnvironment env = sandbox.environment(false);
    env.remove("XDG_RUNTIME_DIR");
    env.insert("LANGUAGE", "en");
    const QString uid = QString::number(::geteuid());
    ASSERT_TRUE(QFile::link(sandbox.path("home"), QDir(sandbox.path("tmp")).filePath("zelvo-" + uid)));
    // The cache folder's name is taken by a file.
    const QString cache = sandbox.path("not-a-folder");
    QFile file(cache);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    env.insert("XDG_CACHE_HOME", cache);

    AppProcess app(env);
    ASSERT_TRUE(app.started());
    ASSERT_TRUE(app.waitForEvent("window-shown")) << app.errorText().toStdString();
    EXPECT_TRUE(inOrder(app.events(), {"instance-unguarded", "window-shown"}));
    EXPECT_TRUE(app.errorText().contains("another copy")) << app.errorText().toStdString();
    quitAndExpectCleanExit(app);
}

TEST(AppSingleInstance, CaptureModeRunsWithoutTheGuard)
{
    AppSandbox sandbox;
    ASSERT_TRUE(sandbox.isValid());
    sandbox.writeSettings();
    AppProcess normal(sandbox.environment(false));
    ASSERT_TRUE(normal.started());
    ASSERT_TRUE(normal.waitForEvent("window-shown")) << normal.errorText().toStdString();

    AppProcess capture(sandbox.environment(true));
    ASSERT_TRUE(capture.started());
    ASSERT_TRUE(capture.waitForEvent("capture-runner")) << capture.errorText().toStdString();
    EXPECT_FALSE(capture.events().contains("second-copy"));
    EXPECT_FALSE(normal.events().contains("show-request"));
    quitAndExpectCleanExit(normal);
}

TEST(AppTermination, QuitDuringADeepScanCancelsItAndEnds)
{
    AppSandbox sandbox;
    ASSERT_TRUE(sandbox.isValid());
    // A demo home with cache folders for the deep scans to walk.
    const QDir home(sandbox.path("home"));
    const QByteArray bytes(512, 'z');
    for (int app = 0; app < 20; ++app)
        for (int dir = 0; dir < 10; ++dir) {
            const QString folder = home.filePath(QStringLiteral("Library/Caches/com.test.app%1/d%2").arg(app).arg(dir));
            ASSERT_TRUE(QDir().mkpath(folder));
            for (int i = 0; i < 40; ++i) {
                QFile file(QDir(folder).filePath(QStringLiteral("f%1").arg(i)));
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write(bytes);
            }
        }

    // Deep scans run back to back until the application ends, so one is running when it quits.
    QProcessEnvironment env = sandbox.environment(true);
    env.insert("ZELVO_START_DEEP_SCAN", "1");
    AppProcess app(env);
    ASSERT_TRUE(app.started());
    ASSERT_TRUE(app.waitForEvent("deep-scan-progress")) << app.errorText().toStdString();
    quitAndExpectCleanExit(app);
    // The running scan saw its cancel token, or the loop saw termination between two scans.
    const QStringList events = app.events();
    EXPECT_TRUE(events.contains("deep-scan-cancelled") || events.contains("deep-scan-stopped"))
        << app.errorText().toStdString();
}

TEST(AppWithoutDisplay, SaysSoInOneLineAndEndsWithoutACrash)
{
    AppSandbox sandbox;
    ASSERT_TRUE(sandbox.isValid());
    QProcessEnvironment env = sandbox.environment(false);
    env.remove("QT_QPA_PLATFORM");
    env.insert("LANGUAGE", "en");
    AppProcess app(env);
    ASSERT_TRUE(app.started());
    ASSERT_TRUE(app.waitForExit(30000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 1);
    const QStringList lines = app.errorText().trimmed().split(u'\n');
    ASSERT_EQ(lines.size(), 1) << app.errorText().toStdString();
    EXPECT_TRUE(lines[0].contains("QT_QPA_PLATFORM=offscreen ZELVO_CAPTURE=1 ZELVO_E2E=1")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains("DISPLAY")) << lines[0].toStdString();
}

// --version and --help answer and end before the window system is started: with a display named
// that cannot be reached, a start of the window system would fail.
TEST(AppWithoutDisplay, VersionAndHelpAnswerWithoutStartingTheWindowSystem)
{
    AppSandbox sandbox;
    ASSERT_TRUE(sandbox.isValid());
    QProcessEnvironment env = sandbox.environment(false);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", ":9999");
    env.insert("LANGUAGE", "en");
    {
        AppProcess app(env, {"--version"});
        ASSERT_TRUE(app.started());
        ASSERT_TRUE(app.waitForExit(30000));
        EXPECT_EQ(app.exitCode(), 0) << app.errorText().toStdString();
        EXPECT_EQ(app.outputText(), QStringLiteral("zelvo-riredarede " ZELVO_VERSION "\n"));
        EXPECT_EQ(app.errorText(), QString());
    }
    AppProcess help(env, {"--help"});
    ASSERT_TRUE(help.started());
    ASSERT_TRUE(help.waitForExit(30000));
    EXPECT_EQ(help.exitCode(), 0) << help.errorText().toStdString();
    const QString text = help.outputText();
    EXPECT_TRUE(text.startsWith("Usage: zelvo-riredarede [options]\n")) << text.toStdString();
    for (const char* option : {"--login-item", "--version", "--help", "-platform", "ZELVO_CAPTURE=1 ZELVO_E2E=1",
                               "ZELVO_DEMO_HOME", "ZELVO_DATA_DIR"})
        EXPECT_TRUE(text.contains(QLatin1String(option))) << option;
    EXPECT_EQ(help.errorText(), QString());
    // In the interface language, as every text.
    env.insert("LANGUAGE", "zh_CN");
    AppProcess chinese(env, {"--help"});
    ASSERT_TRUE(chinese.waitForExit(30000));
    EXPECT_TRUE(chinese.outputText().startsWith(QStringLiteral("用法：zelvo-riredarede [选项]"))) << chinese.outputText().toStdString();
}

// The folders earlier versions named "zelvo-mac-manager" move to the program's name at the start,
// before anything reads them: the stored settings are the ones the start works with (the login
// setting is corrected to the missing autostart entry and written back with the stored language),
// and the audit log goes on in its folder of the new name.
TEST(AppStores, TheFoldersOfTheEarlierNameMoveAtTheStartAndKeepWorking)
{
    AppSandbox sandbox;
    ASSERT_TRUE(sandbox.isValid());
    QProcessEnvironment env = sandbox.environment(false);
    env.remove("ZELVO_DATA_DIR");
    const QDir share(sandbox.path("share")), state(sandbox.path("state"));
    ASSERT_TRUE(share.mkpath("zelvo-mac-manager") && state.mkpath("zelvo-mac-manager"));
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(bytes);
    };
    write(share.filePath("zelvo-mac-manager/settings.json"),
          R"({"autoCheckUpdates": false, "disclaimerAccepted": true, "disclaimerVersion": 2, "autoLaunch": true, "language": "fr"})");
    write(state.filePath("zelvo-mac-manager/deletions.log"), "earlier line\n");

    AppProcess app(env);
    ASSERT_TRUE(app.started());
    ASSERT_TRUE(app.waitForEvent("window-shown")) << app.errorText().toStdString();
    quitAndExpectCleanExit(app);

    EXPECT_FALSE(share.exists("zelvo-mac-manager"));
    EXPECT_FALSE(state.exists("zelvo-mac-manager"));
    QFile settings(share.filePath("zelvo-riredarede/settings.json"));
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    const QJsonObject stored = QJsonDocument::fromJson(settings.readAll()).object();
    EXPECT_EQ(stored.value("language").toString(), "fr") << "the stored settings were read";
    EXPECT_FALSE(stored.value("autoLaunch").toBool()) << "and written back where they now are";
    QFile log(state.filePath("zelvo-riredarede/deletions.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().startsWith("earlier line\n"));
}

// A settings file that is no regular file (a FIFO nobody writes to) used to hold the start in
// open() for good, keeping the single-instance guard. The settings are read first thing, before
// the display is even looked for: without one, the start says so and ends, with the defaults.
TEST(AppStores, AFifoForASettingsFileDoesNotHoldTheStart)
{
    AppSandbox sandbox;
    ASSERT_TRUE(sandbox.isValid());
    const QByteArray fifo = QFile::encodeName(QDir(sandbox.path("data")).filePath("settings.json"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    QProcessEnvironment env = sandbox.environment(false);
    env.remove("QT_QPA_PLATFORM");
    AppProcess app(env);
    ASSERT_TRUE(app.started());
    ASSERT_TRUE(app.waitForExit(30000)) << "the start is held";
    EXPECT_EQ(app.exitCode(), 1);
    EXPECT_TRUE(app.errorText().contains("DISPLAY")) << app.errorText().toStdString();
}
