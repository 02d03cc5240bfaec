/*
 * Checks where the program keeps its data, audit log and temporary files, first through AppPaths
 * and then through the Linux folder backend beneath it. The AppPaths tests mostly install fake
 * folders, so the results follow from environment variables and the fake's answers alone. The
 * backend tests run against real folders in a temporary directory, where modes, links and owners
 * matter. Both fixtures set up the environment before each test, because the paths are worked out
 * from it at the time of the call.
 */
#include "FakeFolders.h"
#include "TestEnv.h"
#include "platform/HomeLayout.h"
#include "store/AppPaths.h"
#include "text/Format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

using namespace zelvo;
namespace fs = std::filesystem;

namespace {

class AppPathsTest : public ::testing::Test {
protected:
    // Clears the variables that would redirect paths, so that values from the shell running the
    // tests cannot change the results.
    void SetUp() override
    {
        for (const char* name : {"ZELVO_CAPTURE", "ZELVO_DEMO_HOME", "ZELVO_DATA_DIR"})
            env.unset(name);
    }
    test::ScopedEnv env;
};

} // namespace

TEST_F(AppPathsTest, RulesOverEnvironmentCombinations)
{
    using O = std::optional<std::string>;
    // The first three fields are the environment, with an empty optional meaning that the variable
    // is unset; the rest are the expected answers.
    struct Case {
        O capture, demo, dataDir;
        bool capturing;
        O demoHome;
        std::string home, data, audit;
    };
    const std::string support = "/home/user/.local/share/zelvo-riredarede";
    const std::string logs = "/home/user/.local/state/zelvo-riredarede/deletions.log";
    const std::string captureData = "/run/user/1000/zelvo-native-capture-userdata";
    // Capture mode needs exactly "1"; "true", "01" and "1 " do not count. The demo home is used
    // only while capturing and only if absolute. The data folder variable works in both modes,
    // with "" treated as unset, but the audit log follows it only while capturing: "/data" gives
    // "/data/audit/deletions.log" in capture mode and leaves the log in the state folder
    // otherwise.
    const Case cases[] = {
        {{}, {}, {}, false, {}, "/home/user", support, logs},
        {"true", {}, {}, false, {}, "/home/user", support, logs},
        {"01", "/demo", {}, false, {}, "/home/user", support, logs},
        {"1 ", "/demo", {}, false, {}, "/home/user", support, logs},
        {"0", "/demo", {}, false, {}, "/home/user", support, logs},
        {{}, "/demo", {}, false, {}, "/home/user", support, logs},
        {"1", {}, {}, true, {}, "/home/user", captureData, captureData + "/audit/deletions.log"},
        {"1", "/demo", {}, true, "/demo", "/demo", captureData, captureData + "/audit/deletions.log"},
        {"1", "demo/relative", {}, true, {}, "/home/user", captureData, captureData + "/audit/deletions.log"},
        {"1", "", {}, true, {}, "/home/user", captureData, captureData + "/audit/deletions.log"},
        {"1", "/demo", "", true, "/demo", "/demo", captureData, captureData + "/audit/deletions.log"},
        {"1", "/demo", "/data", true, "/demo", "/demo", "/data", "/data/audit/deletions.log"},
        {{}, {}, "/data", false, {}, "/home/user", "/data", logs},
        {{}, {}, "", false, {}, "/home/user", support, logs},
    };
    platform::Folders::Scoped guard(std::make_shared<test::FakeFolders>());
    for (const auto& c : cases) {
        env.set("ZELVO_CAPTURE", c.capture);
        env.set("ZELVO_DEMO_HOME", c.demo);
        env.set("ZELVO_DATA_DIR", c.dataDir);
        // An unset variable shows as "-", which keeps it apart from one set to "" in a failure
        // message.
        const std::string label = c.capture.value_or("-") + "|" + c.demo.value_or("-") + "|" + c.dataDir.value_or("-");
        EXPECT_EQ(AppPaths::isCaptureMode(), c.capturing) << label;
        EXPECT_EQ(AppPaths::demoHome(), c.demoHome) << label;
        EXPECT_EQ(AppPaths::home(), c.home) << label;
        EXPECT_EQ(AppPaths::dataDirectory(), fs::path(c.data)) << label;
        EXPECT_EQ(AppPaths::auditLog(), fs::path(c.audit)) << label;
    }
}

TEST_F(AppPathsTest, FallbacksWhenTheSystemNamesNoFolder)
{
    auto folders = std::make_shared<test::FakeFolders>();
    // With these answers empty, AppPaths has to build the paths itself from the home folder, which
    // the fake still supplies.
    folders->applicationSupportPath.reset();
    folders->logsPath.reset();
    folders->userTemporaryPath.reset();
    platform::Folders::Scoped guard(folders);

    EXPECT_EQ(AppPaths::dataDirectory(), fs::path("/home/user/Library/Application Support/zelvo-riredarede"));
    EXPECT_EQ(AppPaths::auditLog(), fs::path("/home/user/Library/Logs/zelvo-riredarede/deletions.log"));
    // Capture data has its own folder name even in the fallback, so a capture run does not share
    // the normal data folder.
    env.set("ZELVO_CAPTURE", "1");
    EXPECT_EQ(AppPaths::dataDirectory(),
        fs::path("/home/user/Library/Application Support/zelvo-native-capture-userdata"));
}

// The self-check's sandbox lies in the system's temporary folder; the default is the fixed
// "/tmp/zelvo-native-capture", and a TMPDIR of their own keeps parallel runs apart.
TEST_F(AppPathsTest, CaptureSandboxFollowsAnAbsoluteTmpdir)
{
    using O = std::optional<std::string>;
    // Unset, empty and relative values fall back to "/tmp". Others are normalized before the name
    // is added: trailing slashes go, and "/tmp/run-1/../run-2/." becomes "/tmp/run-2" as text,
    // since the test creates none of these folders. The root keeps a single slash.
    const std::pair<O, std::string> cases[] = {
        {{}, "/tmp/zelvo-native-capture"},
        {"", "/tmp/zelvo-native-capture"},
        {"relative/tmp", "/tmp/zelvo-native-capture"},
        {"/tmp", "/tmp/zelvo-native-capture"},
        {"/tmp/", "/tmp/zelvo-native-capture"},
        {"/tmp//", "/tmp/zelvo-native-capture"},
        {"/tmp/run-1", "/tmp/run-1/zelvo-native-capture"},
        {"/tmp/run-1/../run-2/.", "/tmp/run-2/zelvo-native-capture"},
        {"/", "/zelvo-native-capture"},
    };
    for (const auto& [temporary, expected] : cases) {
        env.set("TMPDIR", temporary);
        EXPECT_EQ(AppPaths::captureSandbox(temporary), fs::path(expected)) << temporary.value_or("-");
        // The overload without an argument has to read TMPDIR itself and reach the same answer.
        EXPECT_EQ(AppPaths::captureSandbox(), fs::path(expected)) << temporary.value_or("-");
    }
}

TEST_F(AppPathsTest, EnsureDataDirectory)
{
    test::TempDir temp;
    // None of the three levels exists yet, so the missing parents have to be created too.
    const fs::path data = temp / "a/b/data";
    env.set("ZELVO_DATA_DIR", data.string());
    AppPaths::ensureDataDirectory();
    EXPECT_TRUE(fs::is_directory(data));
    AppPaths::ensureDataDirectory(); // already there: fine

    // A regular file now stands where a parent folder would be needed, so creation must fail. The
    // call is expected to return normally, since an exception would end the test.
    std::ofstream(temp / "file") << "x";
    env.set("ZELVO_DATA_DIR", (temp / "file/sub").string());
    AppPaths::ensureDataDirectory(); // cannot be made: ignored
    EXPECT_FALSE(fs::exists(temp / "file/sub"));
}

// The folders earlier versions named "zelvo-mac-manager" move to the program's name once, with what
// they hold; a folder of the new name, a link or another user's folder is left alone.
TEST_F(AppPathsTest, EarlierFoldersMoveOnceToTheProgramsName)
{
    test::TempDir temp;
    auto folders = std::make_shared<test::FakeFolders>();
    // Data and state folders are redirected both in the fake and in the environment, while the
    // config folder is redirected through the environment alone. All of them have to point into
    // the temporary directory, or the move would touch the real folders of whoever runs the test.
    folders->homePath = temp.path().string();
    folders->applicationSupportPath = (temp / "share").string();
    folders->logsPath = (temp / "state").string();
    platform::Folders::Scoped guard(folders);
    env.set("HOME", temp.path().string());
    env.set("XDG_CONFIG_HOME", (temp / "config").string());
    env.set("XDG_DATA_HOME", (temp / "share").string());
    env.set("XDG_STATE_HOME", (temp / "state").string());
    // Creates the parent folders first, because an output stream does not make them and would fail
    // without an error being reported here.
    const auto write = [](const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
    };
    write(temp / "share/zelvo-mac-manager/settings.json", R"({"language":"fr"})");
    write(temp / "share/zelvo-mac-manager/cleanup-logs.json", R"({"entries":[]})");
    write(temp / "state/zelvo-mac-manager/deletions.log", "line\n");
    write(temp / "config/zelvo-mac-manager/user-defaults.conf", "[General]\n");

    const auto moved = AppPaths::moveEarlierFolders();
    // Counts folders, not files: four files were written, but the two under "share" move together.
    EXPECT_EQ(moved.size(), 3u);
    EXPECT_EQ(AppPaths::dataDirectory(), temp / "share/zelvo-riredarede");
    EXPECT_EQ(test::readText(AppPaths::dataDirectory() / "settings.json"), R"({"language":"fr"})");
    EXPECT_TRUE(fs::exists(AppPaths::dataDirectory() / "cleanup-logs.json"));
    EXPECT_EQ(test::readText(AppPaths::auditLog()), "line\n");
    EXPECT_TRUE(fs::exists(temp / "config/zelvo-riredarede/user-defaults.conf"));
    for (const char* parent : {"share", "state", "config"})
        EXPECT_FALSE(fs::exists(temp / parent / "zelvo-mac-manager")) << parent;
    EXPECT_TRUE(AppPaths::moveEarlierFolders().empty()) << "once";

    // Both names present: the new one is kept as it is and the old one stays where it was.
    write(temp / "share/zelvo-mac-manager/settings.json", "old");
    // The state and config folders have already moved, so from here on only the one under "share"
    // could still be a candidate.
    EXPECT_TRUE(AppPaths::moveEarlierFolders().empty());
    EXPECT_EQ(test::readText(AppPaths::dataDirectory() / "settings.json"), R"({"language":"fr"})");
    EXPECT_EQ(test::readText(temp / "share/zelvo-mac-manager/settings.json"), "old");
    // Scans keep treating both as the program's own.
    const auto own = AppPaths::ownFolders(HomeLayout::current());
    for (const fs::path& folder : {temp / "share/zelvo-mac-manager", temp / "share/zelvo-riredarede"})
        EXPECT_NE(std::find(own.begin(), own.end(), folder.string()), own.end()) << folder;

    // A link under the old name is not followed; nothing moves in capture mode or for a data
    // folder the environment names.
    fs::remove_all(temp / "share/zelvo-riredarede");
    // The new name has to be free as well. If it still existed, that alone would stop the move and
    // the link case would prove nothing.
    fs::remove_all(temp / "share/zelvo-mac-manager");
    fs::create_directories(temp / "elsewhere");
    fs::create_directory_symlink(temp / "elsewhere", temp / "share/zelvo-mac-manager");
    EXPECT_TRUE(AppPaths::moveEarlierFolders().empty());
    // The link gives way to a real folder that would qualify for moving, so the empty results that
    // follow can come only from the environment.
    fs::remove(temp / "share/zelvo-mac-manager");
    write(temp / "share/zelvo-mac-manager/settings.json", "x");
    env.set("ZELVO_DATA_DIR", (temp / "data").string());
    EXPECT_TRUE(AppPaths::moveEarlierFolders().empty());
    // Cleared before capture mode is switched on, so that each condition is tested by itself.
    env.unset("ZELVO_DATA_DIR");
    env.set("ZELVO_CAPTURE", "1");
    EXPECT_TRUE(AppPaths::moveEarlierFolders().empty());
    EXPECT_TRUE(fs::exists(temp / "share/zelvo-mac-manager/settings.json"));
    env.unset("ZELVO_CAPTURE");
    // Changing the owner takes root, so other users leave this step out. Both variables are unset
    // by now and the new name is free, which leaves the owner as the only reason not to move.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown((temp / "share/zelvo-mac-manager").c_str(), 65534, 65534), 0);
        EXPECT_TRUE(AppPaths::moveEarlierFolders().empty()) << "another user's folder";
    }
}

TEST_F(AppPathsTest, PermissionsStatusCompares)
{
    PermissionsStatus a{true, false, "detail", {}};
    EXPECT_EQ(a, (PermissionsStatus{true, false, "detail", {}}));
    // The two values differ in a single flag, which has to be enough to make them unequal.
    EXPECT_NE(a, (PermissionsStatus{true, true, "detail", {}}));
}

// The Linux backend itself, against real folders.
class LinuxFoldersTest : public ::testing::Test {
protected:
    // Home and temporary folder point into the test's directory, and the XDG variables start unset
    // so that each test begins with the fallbacks. The per-user path is only worked out here, not
    // created, because the tests differ in what they put at that name.
    void SetUp() override
    {
        env.set("HOME", (temp / "home").string());
        env.set("TMPDIR", (temp / "tmp").string());
        for (const char* name : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"})
            env.unset(name);
        fs::create_directories(temp / "home");
        fs::create_directories(temp / "tmp");
        perUser = (temp / "tmp").string() + "/zelvo-" + std::to_string(::geteuid());
    }
    // Sets the mode with a separate chmod, since the mode of a newly created folder is reduced by
    // the process's umask.
    fs::path makeDir(const std::string& name, mode_t mode)
    {
        fs::path p = temp / name;
        fs::create_directories(p);
        ::chmod(p.c_str(), mode);
        return p;
    }
    // Uses lstat so that a link reports its own mode and not its target's. The mask drops the file
    // type bits, and a path that cannot be read gives 0 from the zeroed struct, which matches none
    // of the expected modes.
    static mode_t modeOf(const fs::path& p)
    {
        struct stat st {};
        ::lstat(p.c_str(), &st);
        return st.st_mode & 07777;
    }
    test::TempDir temp;
    test::ScopedEnv env;
    std::string perUser;
};

TEST_F(LinuxFoldersTest, XdgFoldersAndTheirFallbacks)
{
    // This one object serves the whole test. Later answers change with the environment, so the
    // backend must read the variables on each call and not keep those it saw when it was made.
    auto folders = platform::Folders::makeDefault();
    const std::string home = (temp / "home").string();
    EXPECT_EQ(folders->home(), home);
    EXPECT_EQ(folders->applicationSupport(), home + "/.local/share");
    EXPECT_EQ(folders->logs(), home + "/.local/state");

    env.set("XDG_DATA_HOME", "/xdg/data");
    env.set("XDG_STATE_HOME", "/xdg/state");
    EXPECT_EQ(folders->applicationSupport(), "/xdg/data");
    EXPECT_EQ(folders->logs(), "/xdg/state");

    // Relative values are not valid XDG folders.
    env.set("XDG_DATA_HOME", "relative");
    // An empty value counts as unset, like the relative one above.
    env.set("XDG_STATE_HOME", "");
    EXPECT_EQ(folders->applicationSupport(), home + "/.local/share");
    EXPECT_EQ(folders->logs(), home + "/.local/state");
}

TEST_F(LinuxFoldersTest, HomeWithTrailingSlashesNamesTheFolderItself)
{
    // Home paths are compared and joined as text ("~" in shortened paths, "<home>/.Trash").
    const std::pair<std::string, std::string> cases[] = {
        {"/home/ada/", "/home/ada"},
        {"/home/ada///", "/home/ada"},
        {"/home/ada", "/home/ada"},
        {"/", "/"},
        {"//", "/"},
    };
    auto folders = platform::Folders::makeDefault();
    // The root is the exception to trimming: "//" loses one slash but must not become an empty
    // path.
    for (const auto& [value, expected] : cases) {
        env.set("HOME", value);
        EXPECT_EQ(folders->home(), expected) << value;
    }
    env.set("HOME", "/home/ada/");
    EXPECT_EQ(folders->applicationSupport(), "/home/ada/.local/share");

    // This fixture does not clear the variable in its setup, and in capture mode a demo home could
    // replace the value checked below.
    env.unset("ZELVO_CAPTURE");
    platform::Folders::Scoped real(folders);
    EXPECT_EQ(AppPaths::home(), "/home/ada");
    // The path has 25 characters and so fits within 40 anyway; the home prefix is replaced by "~"
    // regardless of length.
    EXPECT_EQ(Format::shortenPath("/home/ada/Documents/a.txt", 40, AppPaths::home()), "~/Documents/a.txt");
}

TEST_F(LinuxFoldersTest, PrivateRuntimeFolderIsUsed)
{
    // Mode 0700 shuts out group and others, which is what makes the runtime folder acceptable as
    // it is.
    const fs::path runtime = makeDir("runtime", 0700);
    env.set("XDG_RUNTIME_DIR", runtime.string());
    EXPECT_EQ(platform::Folders::makeDefault()->userTemporary(), runtime.string());
}

TEST_F(LinuxFoldersTest, OpenRuntimeFolderFallsBackToAPrivatePerUserFolder)
{
    // Group and others can enter and list this one, so it is passed over. The per-user folder does
    // not exist yet and is created with mode 0700.
    const fs::path runtime = makeDir("runtime", 0755);
    env.set("XDG_RUNTIME_DIR", runtime.string());
    EXPECT_EQ(platform::Folders::makeDefault()->userTemporary(), perUser);
    EXPECT_EQ(modeOf(perUser), 0700u);
    EXPECT_EQ(modeOf(runtime), 0755u); // the runtime folder is not ours to change
}

TEST_F(LinuxFoldersTest, PerUserFolderOfOursWithWidePermissionsIsNotUsedNorChanged)
{
    fs::create_directory(perUser);
    ::chmod(perUser.c_str(), 0777);
    // The folder has the right owner but is open to others. It must be neither used nor tightened,
    // so a different private folder is expected.
    const auto chosen = platform::Folders::makeDefault()->userTemporary();
    ASSERT_TRUE(chosen);
    EXPECT_NE(*chosen, perUser);
    EXPECT_EQ(modeOf(*chosen), 0700u);
    EXPECT_EQ(modeOf(perUser), 0777u);
}

TEST_F(LinuxFoldersTest, PerUserNameTakenByASymlinkIsNotFollowed)
{
    // The target is private and has the right owner, so being reached through a link is the only
    // thing that can rule it out.
    const fs::path elsewhere = makeDir("elsewhere", 0700);
    fs::create_directory_symlink(elsewhere, perUser);
    auto folders = platform::Folders::makeDefault();
    auto chosen = folders->userTemporary();
    ASSERT_TRUE(chosen);
    EXPECT_NE(*chosen, perUser);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test:
    // the substitute is the per-user name with "-" and something more appended.
    EXPECT_EQ(chosen->rfind(perUser + "-", 0), 0u) << *chosen;
    EXPECT_EQ(modeOf(*chosen), 0700u);
    EXPECT_EQ(folders->userTemporary(), chosen); // kept for the process
}

TEST_F(LinuxFoldersTest, PerUserNameTakenByAnotherUserIsNotUsed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "making a folder owned by another user needs root";
    fs::create_directory(perUser);
    ::chmod(perUser.c_str(), 0700);
    // The mode is already the accepted 0700, so only the owner differs. The change comes last,
    // after the folder has been made and its mode set.
    ASSERT_EQ(::chown(perUser.c_str(), 65534, 65534), 0);
    auto chosen = platform::Folders::makeDefault()->userTemporary();
    ASSERT_TRUE(chosen);
    EXPECT_NE(*chosen, perUser);
}
