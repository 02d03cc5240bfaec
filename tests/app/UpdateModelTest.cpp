// The update model against a local HTTPS server that answers for the update
// host: checks and their toasts, announcements and the badge, the reminder, download, verification,
// installation, and every failure kind to its phase.
#include "ModelTestSupport.h"
#include "presenters/AssistantPresenter.h"
#include "presenters/UpdatePresenter.h"
#include "Patience.h"

#include "LoopbackServer.h"
#include "UpdateTestSupport.h"
#include "base/WriterTag.h"
#include "platform/HttpClient.h"
#include "update/Leftovers.h"
#include "update/UpdatePackageLinux.h"
#include "update/Version.h"

#include <QProcess>
#include <QSignalSpy>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <atomic>
#include <future>

#include <sys/stat.h>

using namespace zelvo;
using namespace zelvo::app;
using namespace zelvo::app::test;
namespace fs = std::filesystem;
using zelvo::test::LoopbackServer;
using Failure = UpdateInstaller::Failure;

namespace {

const std::string kHost = UpdateChecker::manifestURL().substr(8, UpdateChecker::manifestURL().find('/', 8) - 8);
const std::string kApp(UpdateInstaller::appName);

// A version above the running one.
std::string newerVersion()
{
    // Raising the first component is enough to win any comparison: a running 1.4.2 gives "2.0.0".
    // If the running version does not parse, 99.0.0 stands in.
    const auto parts = UpdateChecker::versionComponents(zelvo::appVersion());
    return std::to_string(parts ? parts->front() + 1 : 99) + ".0.0";
}

// The Linux package backend with this test's key, and switches that break one step.
class TestPackage : public platform::LinuxUpdatePackage {
public:
    using LinuxUpdatePackage::LinuxUpdatePackage;
    // Both switches are atomic because a test flips them from its own thread while the package
    // steps may run on a worker.
    std::atomic<bool> noStaging{false};
    std::atomic<bool> failReplace{false};
    // Runs on the worker thread before the package is opened (lets a test hold verification).
    std::function<void()> beforeAttach;

    // The hook runs first, so a hook that blocks keeps the run in the verifying phase until the
    // test lets it go. The hook itself is not atomic and must be set before the download starts.
    std::optional<fs::path> attach(int fd) override
    {
        if (beforeAttach)
            beforeAttach();
        return LinuxUpdatePackage::attach(fd);
    }
    std::optional<fs::path> makeStagingFolder(const fs::path& installed) override
    {
        // No staging folder means the new version cannot be placed beside the installed one. The
        // model answers with the manual phase rather than a failure message.
        if (noStaging)
            return std::nullopt;
        return LinuxUpdatePackage::makeStagingFolder(installed);
    }
    bool replaceItem(const fs::path& installed, const fs::path& staged) override
    {
        // The switch is read first and short-circuits, so a forced failure returns before the real
        // replacement touches the installed folder. That is why the old payload can still be read
        // afterwards.
        return !failReplace && LinuxUpdatePackage::replaceItem(installed, staged);
    }
};

// Every test here builds on the same stage: a local server that takes the connections meant for
// the update host, a package backend trusting the test key, and a sealed copy of the running
// version in the install folder. A test first publishes a package and manifest with offer() or
// serveManifest(), adjusts the shell, then calls makeModel(). After that check() brings the
// manifest into the model, download() takes it to ready or a failure, and installUpdate() replaces
// the copy.
class UpdateFlow : public ModelFixture {
protected:
    // The host name stays the real one in every link; only the connection for port 443 is
    // redirected to the local server. The client accepts the server's certificate because the test
    // authority's file is added to its trusted roots.
    UpdateFlow()
        : server(authority, {kHost}),
          client(platform::HttpClient::makeCurl(
              {.connectTo = {{kHost + ":443", server.address()}}, .extraCaFile = authority.caFile(), .loopbackOnly = true}))
    {
        fs::create_directories(root / "tmp");
        // The backend verifies against the public half of the key that seals the packages below,
        // so a sealed test package passes and an unsealed one does not.
        backend = std::make_shared<TestPackage>(platform::LinuxUpdatePackage::Options{key.publicHex(), root / "tmp"});
        packageGuard.emplace(backend);
        zelvo::test::TestBundle installed;
        // The installed copy carries the running version and its own payload text, so reading the
        // payload later tells whether a replacement took place.
        installed.shortVersion = std::string(zelvo::appVersion());
        installed.payload = "running version";
        zelvo::test::writeSealed(installed, installedApp(), key);
        // The default is a copy that may replace its own folder. Tests of other kinds of
        // installation overwrite this before they make the model.
        shell.kind = {InstallKind::Updates::replace, {UpdateInstaller::Target::Kind::folder, installedApp()}};
    }

    fs::path installedApp() const { return root / "Applications" / kApp; }
    // Links are built on the update host, which keeps them on the allowed list and sends them
    // through the redirected connection.
    std::string link(const std::string& path) const { return "https://" + kHost + path; }

    // A package holding `bundle`, sealed with the test key unless told otherwise; returns its bytes.
    std::string package(zelvo::test::TestBundle bundle, bool sealed = true)
    {
        // The counter gives each package a folder and an archive of its own. Without it, a test
        // that builds several bundles would mix files of an earlier one into the next archive.
        const fs::path content = root / ("content-" + std::to_string(++packages));
        bundle.write(content / kApp);
        // The seal is made with the bundle's own identifier and version. A bundle with a foreign
        // identifier or an old version is therefore correctly sealed, and is refused for what it
        // says, not for a broken seal.
        if (sealed)
            zelvo::test::sealBundle(content / kApp, key, bundle.identifier, bundle.shortVersion);
        const fs::path file = root / ("package-" + std::to_string(packages) + ".tar.gz");
        zelvo::test::archiveFolder(content, file);
        return zelvo::test::readText(file);
    }
    zelvo::test::TestBundle newBundle() const
    {
        zelvo::test::TestBundle b;
        b.shortVersion = version;
        b.payload = "new version";
        return b;
    }

    // Serves a manifest offering `bytes` as the package (digest of `digestOf`, when given), signed
    // by the maker.
    void offer(const std::string& bytes, std::optional<std::string> digestOf = std::nullopt,
               nlohmann::json announcements = nlohmann::json::array())
    {
        // This route and the signature below can be overridden by a later route() call for the
        // same path, which is how tests swap in a 404 or a slow download after calling offer().
        server.route("GET", "/pkg.tar.gz", LoopbackServer::Response{.body = bytes});
        // The maker's detached signature over the package, published beside it.
        server.route("GET", "/pkg.tar.gz.sig", LoopbackServer::Response{.body = key.sign(bytes)});
        // Without digestOf the digest is that of the served bytes. With it, the digest belongs to
        // other content while the detached signature still fits the package, so the checksum alone
        // is wrong.
        nlohmann::json manifest = {{"latest",
                                    {{"version", version},
                                     {"sha256", zelvo::test::sha256Hex(digestOf.value_or(bytes))},
                                     {"package", link("/pkg.tar.gz")},
                                     {"notes", {{"zh-Hans", "修复若干问题"}, {"en", "Fixes"}}},
                                     {"url", {{"zh-Hans", link("/release")}}}}},
                                   {"announcements", announcements}};
        serveManifest(manifest);
    }
    void serveManifest(const nlohmann::json& manifest)
    {
        // Serving again takes the place of the earlier manifest, but the model notices only at its
        // next check.
        server.route("GET", "/update.json", LoopbackServer::Response{.body = manifest.dump()});
    }

    static nlohmann::json announcement(const std::string& id, const std::string& level)
    {
        // Only the Chinese texts are given, which matches the language the other expected messages
        // here are written in.
        return {{"id", id}, {"level", level}, {"title", {{"zh-Hans", "公告 " + id}}}, {"body", {{"zh-Hans", "内容"}}}};
    }

    void check(bool userInitiated = false)
    {
        // Waits for the whole check, so the manifest has been applied, or the check has failed,
        // when this returns. The default is an automatic check, which posts no toast.
        auto task = model->updates().checkForUpdates(userInitiated);
        finish(task);
    }

    // Runs a download to its end and returns the phases it published.
    std::vector<UpdatePhaseValue> download()
    {
        std::vector<UpdatePhaseValue> phases;
        UpdateModel& updates = model->updates();
        // Connected before the download starts because the first phase is published while
        // downloadUpdate() is still running. The phase held before the call is not in the list.
        auto c = QObject::connect(&updates, &UpdateModel::updatePhaseChanged, model.get(),
                                  [&] { phases.push_back(updates.updatePhase()); });
        auto task = updates.downloadUpdate();
        finish(task);
        // The slot writes into a local vector, so it must be gone before this function returns;
        // later phase changes would otherwise write into a dead object.
        QObject::disconnect(c);
        return phases;
    }

    std::vector<std::string> toastTexts() const
    {
        std::vector<std::string> out;
        for (const auto& t : model->toasts())
            out.push_back(t.text);
        return out;
    }

    // Members are built in the order they are declared, and that order matters: the server needs
    // the authority's certificate, and the client needs the server's address and the authority's
    // file. Moving one above what it uses would read an object not yet built.
    const std::string version = newerVersion();
    zelvo::test::TestCertificateAuthority authority;
    LoopbackServer server;
    platform::HttpClient::Scoped client;
    zelvo::test::SigningKey key;
    std::shared_ptr<TestPackage> backend;
    // Optional so that it can be filled in the constructor body, once the backend it takes has
    // been created. Declared after the backend, it is also destroyed before it.
    std::optional<platform::UpdatePackage::Scoped> packageGuard;
    int packages = 0;
};

// The texts expected for failures. Several causes share one: a wrong digest and a wrong size give
// the checksum text, while an unreadable archive, a foreign identifier, a wrong version and a
// missing seal give the identity text.
const QString checksumMessage = QStringLiteral("安装包校验不通过，已停止安装。请稍后重试，或到官网下载。");
const QString identityMessage = QStringLiteral("安装包的签名或版本不符，已停止安装。请到官网下载。");
const QString networkMessage = QStringLiteral("下载失败，请检查网络后重试");
const QString installMessage = QStringLiteral("安装失败，请到官网下载安装包手动安装");

} // namespace

TEST_F(UpdateFlow, UserCheckFindsTheNewVersionAndRemindsOnce)
{
    offer(package(newBundle()));
    AppModel& m = makeModel();
    UpdateModel& u = m.updates();
    QSignalSpy checking(&u, &UpdateModel::updateCheckingChanged);
    // Milliseconds since 1970 as a double, the form in which the settings hold the time of the
    // last check, so the two can be compared directly.
    const double before = std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
    auto task = u.checkForUpdates(true);
    // The flag is already up when the call returns, before any answer can be handled. The second
    // call sees it and hands back a finished task.
    EXPECT_TRUE(u.updateChecking());
    auto overlapping = u.checkForUpdates(true);
    EXPECT_TRUE(overlapping.isDone()) << "ignored while a check runs";
    finish(task);

    EXPECT_FALSE(u.updateChecking());
    // One change for the start and one for the end; the ignored second call adds none.
    EXPECT_EQ(checking.count(), 2);
    EXPECT_EQ(server.requestCount("/update.json"), 1u);
    EXPECT_EQ(toastTexts(), std::vector<std::string>{"发现新版本 " + version});
    ASSERT_FALSE(m.toasts().empty());
    EXPECT_EQ(m.toasts()[0].kind, ToastKind::success);
    ASSERT_TRUE(m.settings().lastUpdateCheckAt);
    EXPECT_GE(*m.settings().lastUpdateCheckAt, before);
    // The time must reach the settings store as well as the model's copy, or a restart would
    // forget the check.
    EXPECT_EQ(settings->current().lastUpdateCheckAt, m.settings().lastUpdateCheckAt);
    ASSERT_TRUE(u.availableUpdate());
    EXPECT_EQ(u.availableUpdate()->latestVersion, version);
    EXPECT_EQ(u.availableUpdate()->notes, "修复若干问题");
    EXPECT_TRUE(m.health().assistantBubble()) << "the reminder opens while the window shows";
    // This stored version is what keeps the reminder from opening again for the same release.
    EXPECT_EQ(m.settings().notifiedUpdateVersion, version);

    // The same version never reminds again.
    m.health().hideAssistantBubble();
    check(true);
    EXPECT_FALSE(m.health().assistantBubble());
    u.remindUpdateOnce();
    EXPECT_FALSE(m.health().assistantBubble());
    // Each of the two checks the user asked for posted its toast; the silenced reminder affects
    // the bubble alone.
    EXPECT_EQ(toastTexts().size(), 2u);
}

TEST_F(UpdateFlow, TheReminderWaitsForTheWindow)
{
    offer(package(newBundle()));
    // Set before the model is made and the check runs, so the reminder falls due while nobody can
    // see it.
    shell.windowVisible = false;
    AppModel& m = makeModel();
    UpdateModel& u = m.updates();
    check();
    EXPECT_TRUE(m.toasts().empty()) << "automatic checks post no toast";
    EXPECT_FALSE(m.health().assistantBubble());
    EXPECT_FALSE(m.settings().notifiedUpdateVersion) << "nothing stored while hidden";

    shell.windowVisible = true;
    // Because the hidden attempt stored no version, this call still counts as the first. Had it
    // been stored then, the user would never have seen the reminder.
    u.remindUpdateOnce();
    EXPECT_TRUE(m.health().assistantBubble());
    EXPECT_EQ(m.settings().notifiedUpdateVersion, version);
}

TEST_F(UpdateFlow, UpToDateAndFailedChecks)
{
    AppModel& m = makeModel();
    UpdateModel& u = m.updates();
    serveManifest({{"latest", {{"version", std::string(zelvo::appVersion())}}}});
    check(true);
    EXPECT_EQ(toastTexts(), std::vector<std::string>{"已是最新版本（" + std::string(zelvo::appVersion()) + "）"});
    EXPECT_FALSE(u.availableUpdate());
    // A manifest naming the running version is still a result and is kept; only the offer of a
    // newer version stays empty.
    ASSERT_TRUE(u.update());
    // Kept to show that the failing checks below leave the time of the last good check alone.
    const auto stamp = m.settings().lastUpdateCheckAt;
    ASSERT_TRUE(stamp);

    struct Case {
        const char* name;
        LoopbackServer::Response response;
    };
    // Three ways to fail at different depths: the server refuses, the body is no JSON, and the
    // JSON is well formed but its version "beta" has no number to compare.
    const std::vector<Case> failures{
        {"not found", {.status = 404, .body = "{}"}},
        {"not a manifest", {.body = "<html>"}},
        {"no version", {.body = R"({"latest":{"version":"beta"}})"}},
    };
    for (const auto& c : failures) {
        server.route("GET", "/update.json", c.response);
        // Counted once for both checks: the automatic one must leave the number as it is, and the
        // one the user asked for must raise it by exactly one.
        const size_t toasts = m.toasts().size();
        check(false);
        EXPECT_EQ(m.toasts().size(), toasts) << c.name << ": an automatic check fails silently";
        check(true);
        ASSERT_EQ(m.toasts().size(), toasts + 1) << c.name;
        EXPECT_EQ(m.toasts().back().text, "检查更新失败，请检查网络后重试") << c.name;
        EXPECT_EQ(m.toasts().back().kind, ToastKind::error);
        EXPECT_EQ(m.settings().lastUpdateCheckAt, stamp) << c.name << ": the stored check time stays";
        EXPECT_FALSE(u.updateChecking());
    }
}

TEST_F(UpdateFlow, AnnouncementsAndTheStatusItemBadge)
{
    // An urgent announcement in the cached manifest turns the badge on at start-up, offline.
    const nlohmann::json cached = {{"latest", {{"version", std::string(zelvo::appVersion())}}},
                                   {"announcements", {announcement("a1", "urgent"), announcement("a2", "info")}}};
    fs::create_directories(dataDir);
    // The cache is filled before the model exists, with the running version as the latest, so that
    // only the announcements have something to show.
    UpdateChecker::saveCache(cached.dump());
    fs::create_directories(UpdateInstaller::downloadsDirectory());
    zelvo::test::writeText(UpdateInstaller::downloadsDirectory() / "zelvo-riredarede-0.1.tar.gz", "old");
    AppModel& m = makeModel();
    UpdateModel& u = m.updates();
    // One call applies the cached manifest, sets the badge and clears old packages out of the
    // downloads folder, all without a request.
    u.startUpdateServices();
    EXPECT_FALSE(fs::exists(UpdateInstaller::downloadsDirectory() / "zelvo-riredarede-0.1.tar.gz"));
    EXPECT_EQ(server.requests().size(), 0u) << "no network at start-up";
    ASSERT_TRUE(u.update());
    EXPECT_EQ(u.update()->checkedAt, UpdateChecker::Clock::time_point{}) << "never checked: 1970";
    ASSERT_TRUE(u.visibleAnnouncement());
    EXPECT_EQ(u.visibleAnnouncement()->id, "a1");
    EXPECT_TRUE(shell.badgeOn());

    u.dismissAnnouncement("a1");
    // Dismissing moves on to the next announcement whose id is not on the dismissed list. The
    // badge follows the visible one, so it goes off when an info announcement takes over from an
    // urgent one.
    EXPECT_EQ(u.visibleAnnouncement()->id, "a2");
    EXPECT_FALSE(shell.badgeOn()) << "an info announcement never lights it";
    EXPECT_EQ(u.update()->announcements.size(), 2u) << "the result is not changed";

    // Automatic checks off: no announcement shows, not even after applying again.
    u.setAutoCheckUpdates(false);
    EXPECT_FALSE(m.settings().autoCheckUpdates);
    // Switching off empties the list inside the stored result itself. Switching on again therefore
    // has nothing to show until a manifest is applied anew.
    EXPECT_TRUE(u.update()->announcements.empty());
    EXPECT_FALSE(u.visibleAnnouncement());
    EXPECT_FALSE(shell.badgeOn());
    u.applyManifest(*UpdateChecker::loadCache(), 0);
    EXPECT_FALSE(u.visibleAnnouncement());
    u.setAutoCheckUpdates(true);
    EXPECT_FALSE(u.visibleAnnouncement()) << "back with the next applied manifest";
    u.applyManifest(*UpdateChecker::loadCache(), 0);
    // The cached manifest still holds both announcements, but a1 was dismissed earlier, so a2 is
    // the one that returns.
    EXPECT_EQ(u.visibleAnnouncement()->id, "a2");

    // The dismissed list keeps the last 100 ids, duplicates included.
    for (int i = 0; i < 100; ++i)
        u.dismissAnnouncement("x" + std::to_string(i));
    u.dismissAnnouncement("x99");
    const auto& dismissed = m.settings().dismissedAnnouncements;
    ASSERT_EQ(dismissed.size(), 100u);
    EXPECT_EQ(dismissed.front(), "x1");
    EXPECT_EQ(dismissed[98], "x99");
    EXPECT_EQ(dismissed[99], "x99");
    EXPECT_EQ(settings->current().dismissedAnnouncements, dismissed);
    EXPECT_EQ(u.visibleAnnouncement()->id, "a1") << "a1 fell off the list";
    EXPECT_TRUE(shell.badgeOn());
}

TEST_F(UpdateFlow, ANewAnnouncementOpensTheBubbleOnceAndOnlyInSight)
{
    AppModel& m = makeModel();
    UpdateModel& u = m.updates();
    // The latest version equals the running one, so no update reminder can open the bubble and any
    // opening comes from an announcement.
    nlohmann::json manifest = {{"latest", {{"version", std::string(zelvo::appVersion())}}},
                               {"announcements", {announcement("a1", "important")}}};
    serveManifest(manifest);
    shell.windowVisible = false;
    check();
    EXPECT_EQ(u.visibleAnnouncement()->id, "a1");
    EXPECT_FALSE(m.health().assistantBubble());

    shell.windowVisible = true;
    // The hidden check already made a1 the visible announcement. Finding it again is no news, even
    // though the bubble never opened for it.
    check();
    EXPECT_FALSE(m.health().assistantBubble()) << "the same announcement does not open it";

    // With a2 in front the visible announcement changes while the window shows, and both
    // conditions for opening the bubble are met.
    manifest["announcements"] = {announcement("a2", "urgent"), announcement("a1", "important")};
    serveManifest(manifest);
    check();
    EXPECT_TRUE(m.health().assistantBubble());
    EXPECT_TRUE(shell.badgeOn());
}

TEST_F(UpdateFlow, DownloadVerifyInstallAndRelaunch)
{
    offer(package(newBundle()));
    AppModel& m = makeModel();
    UpdateModel& u = m.updates();
    check();
    const auto phases = download();
    // The shortest good run publishes downloading at 0, verifying and ready. How many progress
    // steps lie between depends on timing, so no exact count is expected.
    ASSERT_GE(phases.size(), 3u);
    EXPECT_EQ(phases.front(), UpdatePhaseValue::downloading(0));
    EXPECT_EQ(phases[phases.size() - 2], UpdatePhaseValue::verifying());
    EXPECT_EQ(phases.back(), UpdatePhaseValue::ready(QString::fromStdString(version)));
    // Covers the progress steps between the first phase and the last two. With 5 phases it looks
    // at indexes 1 and 2; with 3 it does not run. Progress may stand still but never go back.
    for (size_t i = 1; i + 2 < phases.size(); ++i) {
        EXPECT_EQ(phases[i].kind, UpdatePhaseKind::downloading);
        EXPECT_GE(phases[i].fraction, phases[i - 1].fraction);
    }
    EXPECT_EQ(server.requestCount("/pkg.tar.gz"), 1u);
    const fs::path downloaded = UpdateInstaller::downloadsDirectory() / UpdateInstaller::packageFileName(version);
    EXPECT_TRUE(fs::exists(downloaded));

    auto install = u.installUpdate();
    // The phase changes before the call returns, so a second click finds the model already out of
    // ready.
    EXPECT_EQ(u.updatePhase(), UpdatePhaseValue::installing());
    finish(install);
    EXPECT_EQ(shell.relaunched, std::vector<QString>{QString::fromStdString(installedApp().string())});
    EXPECT_EQ(zelvo::test::readText(installedApp() / "share/payload.txt"), "new version");
    EXPECT_FALSE(fs::exists(downloaded)) << "the package is deleted after a successful install";
}

// An AppImage copy downloads the AppImage copies' package; the new AppImage takes the place of the
// file the program was started from and is started from there.
TEST_F(UpdateFlow, AnAppImageReplacesItsFile)
{
    const fs::path appImage = root / "Apps/Zelvo_Rir_Edarede-x86_64.AppImage";
    zelvo::test::writeFile(appImage, "running AppImage", true);
    shell.kind = {InstallKind::Updates::replace, {UpdateInstaller::Target::Kind::appImage, appImage}};
    zelvo::test::TestBundle withAppImage = newBundle();
    withAppImage.appImage = "new AppImage";
    const std::string bytes = package(withAppImage);
    // Called for its folder package route. The manifest it serves is replaced a few lines below by
    // one that also has an AppImage entry.
    offer(package(newBundle()));
    server.route("GET", "/pkg.AppImage.tar.gz", LoopbackServer::Response{.body = bytes});
    server.route("GET", "/pkg.AppImage.tar.gz.sig", LoopbackServer::Response{.body = key.sign(bytes)});
    // The folder entry's digest is that of unrelated text. If the model picked that entry by
    // mistake, the download would end in a checksum failure and not in ready.
    serveManifest({{"latest",
                    {{"version", version}, {"sha256", zelvo::test::sha256Hex("folder package")}, {"package", link("/pkg.tar.gz")},
                     {"appimage", {{"sha256", zelvo::test::sha256Hex(bytes)}, {"package", link("/pkg.AppImage.tar.gz")}}}}}});
    AppModel& m = makeModel();
    UpdateModel& u = m.updates();
    check();
    download();
    ASSERT_EQ(u.updatePhase(), UpdatePhaseValue::ready(QString::fromStdString(version))) << u.updatePhase().message.toStdString();
    EXPECT_EQ(server.requestCount("/pkg.tar.gz"), 0u) << "the folder package is not this copy's";
    // Download and verification leave the running file alone; the replacement belongs to the
    // install step.
    EXPECT_EQ(zelvo::test::readText(appImage), "running AppImage");
    auto install = u.installUpdate();
    finish(install);
    EXPECT_EQ(zelvo::test::readText(appImage), "new AppImage");
    EXPECT_EQ(shell.relaunched, std::vector<QString>{QString::fromStdString(appImage.string())});
    // The folder copy set up by the fixture is not this installation's target and must stay
    // untouched.
    EXPECT_EQ(zelvo::test::readText(installedApp() / "share/payload.txt"), "running version");
}

// A copy the package manager installed is told of the new version and shown how to get it; it
// never downloads or replaces anything, from About or from the assistant.
TEST_F(UpdateFlow, APackagedCopyIsOnlyToldOfTheNewVersion)
{
    offer(package(newBundle()));
    // No target is given, since such a copy has nothing it may replace itself.
    shell.kind = {InstallKind::Updates::notify, {}};
    AppModel& m = makeModel();
    UpdateModel& u = m.updates();
    UpdatePresenter about;
    // The presenters are attached before the check, so they also have to follow the model's change
    // to an available update.
    about.setModel(&m);
    AssistantPresenter bubble;
    bubble.setModel(&m);
    check(true);
    ASSERT_TRUE(u.availableUpdate());
    EXPECT_TRUE(about.updaterOn());
    EXPECT_FALSE(about.hasPhaseButton());
    const std::string told = "发现新版本 V" + version + "，请通过软件包管理器更新。";
    EXPECT_EQ(about.statusText().toStdString(), told);
    EXPECT_EQ(about.statusColor(), "gold");
    EXPECT_EQ(about.settingsStatus().toStdString(), told);
    EXPECT_EQ(bubble.updateButton().toStdString(), "查看详情");

    download();
    // The assistant's button still leads to the About page, where the hint is shown, though no
    // download starts.
    u.downloadUpdateFromAssistant();
    EXPECT_EQ(m.route(), Route::about);
    EXPECT_EQ(u.updatePhase(), UpdatePhaseValue::idle());
    EXPECT_EQ(server.requestCount("/pkg.tar.gz"), 0u);
    EXPECT_TRUE(shell.openedUrls.empty());
    EXPECT_FALSE(fs::exists(UpdateInstaller::downloadsDirectory() / UpdateInstaller::packageFileName(version)));
}

// The write test comes before the download: a copy with a file of another user in its folder (or
// none to replace) turns into one that is only told of new versions, with nothing downloaded.
TEST_F(UpdateFlow, WhatItMayNotReplaceIsNeverDownloaded)
{
    offer(package(newBundle()));
    // Root passes ordinary write tests, so there the obstacle is a file owned by another user.
    // Other users cannot give files away with chown, so for them the target is left empty.
    const bool asRoot = ::geteuid() == 0;
    if (asRoot) {
        zelvo::test::writeFile(installedApp() / "share/theirs.txt", "x");
        ASSERT_EQ(::chown((installedApp() / "share/theirs.txt").c_str(), 65534, 65534), 0);
    } else {
        shell.kind = {InstallKind::Updates::replace, {}};
    }
    AppModel& m = makeModel();
    UpdateModel& u = m.updates();
    UpdatePresenter about;
    about.setModel(&m);
    check();
    EXPECT_TRUE(about.hasPhaseButton()) << "offered while it looked replaceable";
    const auto phases = download();
    // The run publishes downloading at 0 before it tests for write access, then falls back to
    // idle. No failure message appears in between.
    EXPECT_EQ(phases, (std::vector<UpdatePhaseValue>{UpdatePhaseValue::downloading(0), UpdatePhaseValue::idle()}));
    // The model has changed its own mind about this copy, and the presenter's button disappears
    // with it.
    EXPECT_TRUE(u.notifyOnly());
    EXPECT_FALSE(about.hasPhaseButton());
    EXPECT_EQ(server.requestCount("/pkg.tar.gz"), 0u);
    EXPECT_EQ(zelvo::test::readText(installedApp() / "share/payload.txt"), "running version");
}

// No updater (a Flatpak or Snap sandbox, a build without one or without a signing key): no check,
// automatic or asked for, and no update actions.
TEST_F(UpdateFlow, WithoutAnUpdaterNothingIsChecked)
{
    offer(package(newBundle()));
    // An empty kind means no updater. The offer above is a real one, so a check that did run would
    // show up in the request count and the result.
    shell.kind = {};
    AppModel& m = makeModel();
    UpdateModel& u = m.updates();
    UpdatePresenter about;
    about.setModel(&m);
    EXPECT_FALSE(about.updaterOn());
    u.startUpdateServices();
    u.startUpdateLoop(10, 100);
    check(true);
    // Gives the loop time to run if it had been started; without the wait the request count would
    // be zero in any case.
    QTest::qWait(300);
    EXPECT_EQ(server.requestCount("/update.json"), 0u);
    EXPECT_FALSE(u.update());
    EXPECT_TRUE(m.toasts().empty());
}

TEST_F(UpdateFlow, EveryFailureEndsInItsPhase)
{
    // One model goes through all the cases, so each download also has to start from the phase in
    // which the previous case ended.
    AppModel& m = makeModel();
    UpdateModel& u = m.updates();
    const QString v = QString::fromStdString(version);
    zelvo::test::TestBundle otherId = newBundle();
    otherId.identifier = "com.example.other";
    zelvo::test::TestBundle wrongVersion = newBundle();
    wrongVersion.shortVersion = "0.0.1";

    struct Case {
        const char* name;
        std::function<void()> arrange;
        UpdatePhaseValue expected;
    };
    // Each case breaks one step and leaves the earlier ones valid. The text that is no archive,
    // for example, has a matching digest and signature, so it gets as far as being opened; the
    // unsealed bundle opens and fails only on its seal.
    const std::vector<Case> cases{
        {"network", [&] {
             offer(package(newBundle()));
             // Must follow offer(), which would otherwise put the good package back on this path.
             server.route("GET", "/pkg.tar.gz", LoopbackServer::Response{.status = 404, .body = "gone"});
         }, UpdatePhaseValue::failed(networkMessage)},
        {"too large (empty)", [&] { offer(""); }, UpdatePhaseValue::failed(checksumMessage)},
        {"checksum", [&] { offer(package(newBundle()), std::string("other bytes")); }, UpdatePhaseValue::failed(checksumMessage)},
        {"mount", [&] { offer("not an archive at all"); }, UpdatePhaseValue::failed(identityMessage)},
        {"bad bundle", [&] { offer(package(otherId)); }, UpdatePhaseValue::failed(identityMessage)},
        {"version", [&] { offer(package(wrongVersion)); }, UpdatePhaseValue::failed(identityMessage)},
        {"signature", [&] { offer(package(newBundle(), false)); }, UpdatePhaseValue::failed(identityMessage)},
        {"not writable", [&] {
             offer(package(newBundle()));
             backend->noStaging = true;
         }, UpdatePhaseValue::manual(v)},
    };
    for (const auto& c : cases) {
        c.arrange();
        // A new check is needed for every case, because the download goes by the digest and links
        // of the manifest the model last applied.
        check();
        ASSERT_TRUE(u.availableUpdate()) << c.name;
        download();
        EXPECT_EQ(u.updatePhase(), c.expected) << c.name << ": " << u.updatePhase().message.toStdString();
        // The switch outlives the case that set it, so it is cleared before the next one.
        backend->noStaging = false;
    }
    EXPECT_TRUE(shell.relaunched.empty());
    EXPECT_EQ(zelvo::test::readText(installedApp() / "share/payload.txt"), "running version");

    // The kinds no flow above can reach.
    EXPECT_EQ(updatePhaseForFailure(Failure::noPackage, v), UpdatePhaseValue::failed(installMessage));
    EXPECT_EQ(updatePhaseForFailure(Failure::install, v), UpdatePhaseValue::failed(installMessage));
    EXPECT_EQ(updatePhaseForFailure(Failure::tooLarge, v), UpdatePhaseValue::failed(checksumMessage));
}

TEST_F(UpdateFlow, AFailedInstallLeavesTheManualWay)
{
    offer(package(newBundle()));
    AppModel& m = makeModel();
    UpdateModel& u = m.updates();
    check();
    download();
    ASSERT_EQ(u.updatePhase().kind, UpdatePhaseKind::ready);
    // Set only once the phase is ready, so verification has passed and the replacement is the one
    // step that fails.
    backend->failReplace = true;
    auto install = u.installUpdate();
    finish(install);
    // The manual phase carries the version and no error text, and it is the phase in which the
    // user can open the package by hand.
    EXPECT_EQ(u.updatePhase(), UpdatePhaseValue::manual(QString::fromStdString(version)));
    EXPECT_TRUE(shell.relaunched.empty());
    EXPECT_EQ(zelvo::test::readText(installedApp() / "share/payload.txt"), "running version");

    // The package is kept and can be opened by hand; install is refused outside ready.
    const fs::path downloaded = UpdateInstaller::downloadsDirectory() / UpdateInstaller::packageFileName(version);
    ASSERT_TRUE(fs::exists(downloaded));
    u.openDownloadedPackage();
    ASSERT_EQ(shell.openedUrls.size(), 1u);
    EXPECT_EQ(shell.openedUrls[0], QUrl::fromLocalFile(QString::fromStdString(downloaded.string())).toString());
    // The installer accepts a start from ready alone. In the manual phase it returns a finished
    // task and leaves the phase as it is.
    auto again = u.installUpdate();
    EXPECT_TRUE(again.isDone());
    EXPECT_EQ(u.updatePhase().kind, UpdatePhaseKind::manual);

    // Gone from disk: the release page instead.
    fs::remove(downloaded);
    u.openDownloadedPackage();
    ASSERT_EQ(shell.openedUrls.size(), 2u);
    // The address comes from the manifest still held by the model, so no new check is needed.
    EXPECT_EQ(shell.openedUrls[1], QString::fromStdString(link("/release")));
}

TEST_F(UpdateFlow, CancelEndsIdleAndLateReportsStayOut)
{
    offer(package(newBundle()));
    // 8 MiB in chunks of 16 KiB makes 512 chunks, and 10 ms between them stretches the transfer to
    // about five seconds. That leaves ample time to cancel in the middle.
    server.route("GET", "/pkg.tar.gz",
                 LoopbackServer::Response{.generatedBytes = 8 << 20, .chunkSize = 16384, .chunkDelay = std::chrono::milliseconds(10)});
    AppModel& m = makeModel();
    UpdateModel& u = m.updates();
    check();
    auto task = u.downloadUpdate();
    // A fraction above zero proves that data is flowing; cancelling earlier might stop the run
    // before its first progress report.
    ASSERT_TRUE(waitUntil([&] { return u.updatePhase().fraction > 0; }, zelvo::test::patienceMs(30000)));
    std::vector<UpdatePhaseValue> after;
    // Connected only now, so the list holds nothing but what comes from the cancel onwards.
    // Exactly one idle is expected: neither a late progress report nor the aborted transfer may
    // publish a phase.
    QObject::connect(&u, &UpdateModel::updatePhaseChanged, &m, [&] { after.push_back(u.updatePhase()); });
    u.cancelUpdateDownload();
    EXPECT_EQ(u.updatePhase(), UpdatePhaseValue::idle());
    finish(task);
    EXPECT_EQ(u.updatePhase(), UpdatePhaseValue::idle()) << "the run's failure leaves no message";
    EXPECT_EQ(after, std::vector<UpdatePhaseValue>{UpdatePhaseValue::idle()});

    // From idle a new download starts over.
    offer(package(newBundle()));
    check();
    const auto phases = download();
    ASSERT_FALSE(phases.empty());
    EXPECT_EQ(phases.front(), UpdatePhaseValue::downloading(0));
    EXPECT_EQ(u.updatePhase(), UpdatePhaseValue::ready(QString::fromStdString(version)));
}

TEST_F(UpdateFlow, WhileVerifyingADownloadIsIgnoredAndACancelStillEndsReady)
{
    offer(package(newBundle()));
    AppModel& m = makeModel();
    UpdateModel& u = m.updates();
    check();
    std::promise<void> release;
    // The hook is a std::function and has to be copyable, which a plain future is not; a shared
    // one can be captured by value.
    std::shared_future<void> released = release.get_future().share();
    backend->beforeAttach = [released] { released.wait(); };

    auto task = u.downloadUpdate();
    ASSERT_TRUE(waitUntil([&] { return u.updatePhase().kind == UpdatePhaseKind::verifying; }, zelvo::test::patienceMs(30000)));
    // While the first package is being verified a second download would fetch it again, so the
    // call returns a finished task and the request count stays at one.
    auto ignored = u.downloadUpdate();
    EXPECT_TRUE(ignored.isDone());
    EXPECT_EQ(server.requestCount("/pkg.tar.gz"), 1u);

    // A cancel shows idle at once but does not stop a verification under way. When that succeeds
    // the package is usable, so the run still ends in ready.
    u.cancelUpdateDownload();
    EXPECT_EQ(u.updatePhase(), UpdatePhaseValue::idle());
    // Must come before finish(), since the worker waits in the hook and the task could not end
    // without it.
    release.set_value();
    finish(task);
    EXPECT_EQ(u.updatePhase(), UpdatePhaseValue::ready(QString::fromStdString(version)));
}

TEST_F(UpdateFlow, WithoutChecksumOrPackageTheReleasePageOpens)
{
    AppModel& m = makeModel();
    UpdateModel& u = m.updates();
    auto task = u.downloadUpdate();
    EXPECT_TRUE(task.isDone()) << "no update: nothing";
    EXPECT_TRUE(shell.openedUrls.empty());

    // With no sha256 there is nothing to check a package against, so the model does not fetch it
    // and opens the release page instead.
    serveManifest({{"latest", {{"version", version}, {"package", link("/pkg.tar.gz")}, {"url", {{"zh-Hans", link("/release")}}}}}});
    check();
    auto noDigest = u.downloadUpdate();
    finish(noDigest);
    EXPECT_EQ(shell.openedUrls, std::vector<QString>{QString::fromStdString(link("/release"))});
    EXPECT_EQ(u.updatePhase(), UpdatePhaseValue::idle());
    EXPECT_EQ(server.requestCount("/pkg.tar.gz"), 0u);

    // Links off the allowed hosts are never opened or fetched.
    const std::string digest(64, 'a');
    serveManifest({{"latest",
                    {{"version", version}, {"sha256", digest}, {"package", "https://example.com/pkg.tar.gz"},
                     {"url", {{"zh-Hans", "https://example.com/release"}}}}}});
    check();
    auto offHost = u.downloadUpdate();
    finish(offHost);
    // Still the one page opened before: neither the foreign package link nor the foreign release
    // link was followed.
    EXPECT_EQ(shell.openedUrls.size(), 1u);
    EXPECT_EQ(u.updatePhase(), UpdatePhaseValue::idle());
    u.openDownloadedPackage();
    EXPECT_EQ(shell.openedUrls.size(), 1u);
}

TEST_F(UpdateFlow, FromTheAssistantTheAboutPageShowsTheDownload)
{
    offer(package(newBundle()));
    AppModel& m = makeModel();
    UpdateModel& u = m.updates();
    check();
    ASSERT_TRUE(m.health().assistantBubble());
    u.downloadUpdateFromAssistant();
    EXPECT_FALSE(m.health().assistantBubble());
    EXPECT_EQ(m.route(), Route::about);
    EXPECT_EQ(u.updatePhase().kind, UpdatePhaseKind::downloading);
    // This entry point hands back no task, so the end of the run can be seen only in the phase.
    ASSERT_TRUE(waitUntil([&] { return u.updatePhase().kind == UpdatePhaseKind::ready; }, zelvo::test::patienceMs(60000)));
}

TEST_F(UpdateFlow, TheAutomaticLoopChecksOnlyWhenADayHasPassed)
{
    serveManifest({{"latest", {{"version", std::string(zelvo::appVersion())}}}});
    AppModel& m = makeModel();
    UpdateModel& u = m.updates();
    u.startUpdateLoop(10, 100);
    ASSERT_TRUE(waitUntil([&] { return m.settings().lastUpdateCheckAt.has_value(); }, zelvo::test::patienceMs(30000))) << "never checked: checks";
    EXPECT_TRUE(m.toasts().empty());
    // The stored time can appear before the check has wound up. Waiting for the flag as well makes
    // sure the count below is taken between checks.
    ASSERT_TRUE(waitUntil([&] { return !u.updateChecking(); }, zelvo::test::patienceMs(30000)));
    const size_t requests = server.requestCount("/update.json");
    EXPECT_EQ(requests, 1u);
    // Several passes later, still one fetch: the stored time is fresh.
    waitUntil([] { return false; }, 500);
    EXPECT_EQ(server.requestCount("/update.json"), requests);

    // A stored time in the future means the clock went back: check again.
    m.updateSettings([](AppSettings& s) { s.lastUpdateCheckAt = 4.0e12; });
    ASSERT_TRUE(waitUntil([&] { return server.requestCount("/update.json") == requests + 1; }, zelvo::test::patienceMs(30000)));
    ASSERT_TRUE(waitUntil([&] { return !u.updateChecking(); }, zelvo::test::patienceMs(30000)));

    // Off: nothing more.
    u.setAutoCheckUpdates(false);
    m.updateSettings([](AppSettings& s) { s.lastUpdateCheckAt.reset(); });
    // The condition never holds, so this is a fixed wait of half a second in which the loop could
    // act.
    waitUntil([] { return false; }, 500);
    EXPECT_EQ(server.requestCount("/update.json"), requests + 1);
}

TEST_F(UpdateFlow, ALanguageSwitchRetranslatesTheCachedManifest)
{
    offer(package(newBundle()));
    AppModel& m = makeModel();
    UpdateModel& u = m.updates();
    m.refreshAfterLanguageChange();
    EXPECT_FALSE(u.update()) << "no cache: unchanged";
    EXPECT_FALSE(m.health().report());

    check();
    const auto checkedAt = u.update()->checkedAt;
    EXPECT_EQ(u.update()->notes, "修复若干问题");
    {
        zelvo::testing::ScopedLanguage english(AppLanguage::en);
        // The texts are read again from the cached manifest in the new language. No check takes
        // place, which is why the time of the last one must stay the same.
        m.refreshAfterLanguageChange();
        EXPECT_EQ(u.update()->notes, "Fixes");
        EXPECT_EQ(u.update()->checkedAt, checkedAt);
        EXPECT_FALSE(m.health().report()) << "no report before a health check";
        // Waited for inside the block, so the permissions are read while English still holds.
        ASSERT_TRUE(waitUntil([&] { return m.health().hasPermissions(); }, zelvo::test::patienceMs(10000)));
    }
}

// At start the data folder becomes the user's alone, and what a killed copy wrote for a moment goes;
// what a running copy is writing stays.
TEST_F(UpdateFlow, StartClosesTheDataFolderAndSweepsWhatAKilledCopyLeft)
{
    fs::create_directories(dataDir);
    ::chmod(dataDir.c_str(), 0755);
    // Given open rights on the next line, so the mode found at the end must come from the start-up
    // work and not from how the file was created.
    zelvo::test::writeText(dataDir / "cleanup-logs.json", "{\"entries\": []}");
    ::chmod((dataDir / "cleanup-logs.json").c_str(), 0644);
    // A writer that is gone: a child that has ended and been reaped.
    QProcess gone;
    gone.start("/bin/true", {});
    ASSERT_TRUE(gone.waitForStarted());
    // Read while the process is running, because QProcess reports 0 once it has ended.
    const std::string deadTag = std::to_string(gone.processId()) + "-";
    // Ends and reaps the child, so its number no longer belongs to a running process when the
    // sweep looks it up.
    ASSERT_TRUE(gone.waitForFinished());
    // Both temporary names have the same form and differ only in the writer's tag. The sweep
    // therefore has to decide by whether that writer still runs, not by the name's pattern.
    const fs::path dead = dataDir / ("settings.json." + deadTag + "0123456789abcdef.tmp");
    const fs::path live = dataDir / ("settings.json." + WriterTag::ownTag() + "0123456789abcdef.tmp");
    zelvo::test::writeText(dead, "{");
    zelvo::test::writeText(live, "{");

    AppModel& m = makeModel();
    UpdateModel& u = m.updates();
    u.startUpdateServices();
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_TRUE(fs::exists(live));
    struct stat st {};
    ASSERT_EQ(::stat(dataDir.c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permissions: 0700 for the folder, and 0600
    // for the file below.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((dataDir / "cleanup-logs.json").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}
