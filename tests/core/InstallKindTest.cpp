// What the updater may do for each way the program can be installed: the build's choice, the
// sandboxes, an AppImage, the program's own folder of the user's, a system or package place.
#include "TestEnv.h"
#include "Unprivileged.h"
#include "UpdateTestSupport.h"
#include "update/InstallKind.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace zelvo;
using namespace zelvo::test;
namespace fs = std::filesystem;
using Updates = InstallKind::Updates;
using TargetKind = UpdateInstaller::Target::Kind;

namespace {

// A per-user copy as `cmake --install --prefix ~/.local` lays it out, and an AppImage file.
struct Copies {
    // The third file really exists, so the build-folder case below cannot get its answer from a
    // missing program.
    Copies()
    {
        writeFile(folder() / "zelvo-riredarede", "#!/bin/sh\n", true);
        writeFile(dir / "Applications/Zelvo.AppImage", "ELF", true);
        writeFile(dir / "build/ZelvoRirEdarede/zelvo-riredarede", "#!/bin/sh\n", true);
    }
    fs::path folder() const { return dir / "prefix/lib/zelvo-riredarede"; }
    fs::path program() const { return folder() / "zelvo-riredarede"; }
    fs::path appImage() const { return dir / "Applications/Zelvo.AppImage"; }

    // Only the executable is set. The defaults of the other facts must allow replacing, as the
    // first case of the table expects.
    InstallKind::Facts facts() const { return {.executable = program()}; }

    // Declared last, yet already built when the constructor's body runs, so the paths above can
    // rely on it there.
    TempDir dir;
};

} // namespace

// The cases also fix which fact wins: a sandbox gives no updater even in a notify build, and a
// notify build stays at notify even for an AppImage that could be replaced.
TEST(InstallKind, EachWayOfInstallingGetsItsUpdater)
{
    Copies c;
    // A default InstallKind stands for no updater, with an empty target.
    const InstallKind none{};
    const InstallKind notify{Updates::notify, {}};
    const InstallKind ownFolder{Updates::replace, {TargetKind::folder, c.folder()}};
    const InstallKind appImage{Updates::replace, {TargetKind::appImage, c.appImage()}};
    // Each case starts from a fresh copy of facts that lead to replacing, so the change it makes
    // is what turns the answer.
    const auto with = [&](auto change) {
        InstallKind::Facts f = c.facts();
        change(f);
        return f;
    };
    struct Case {
        const char* name;
        InstallKind::Facts facts;
        InstallKind expected;
    };
    const std::vector<Case> cases{
        {"the user's own folder", c.facts(), ownFolder},
        {"built without an updater", with([](auto& f) { f.mode = InstallKind::Mode::off; }), none},
        {"built to notify only", with([](auto& f) { f.mode = InstallKind::Mode::notify; }), notify},
        {"built without a signing key", with([](auto& f) { f.signingKey = false; }), none},
        {"in a Flatpak or Snap sandbox", with([](auto& f) { f.sandboxed = true; }), none},
        {"sandboxed and built to notify", with([](auto& f) { f.sandboxed = true; f.mode = InstallKind::Mode::notify; }), none},
        {"an AppImage: its file, not the mount", with([&](auto& f) {
             // The running program lies inside the mount, so the target must come from the
             // AppImage path and not from the executable.
             f.executable = "/tmp/.mount_ZelvoAb12/usr/bin/zelvo-riredarede";
             f.appImage = c.appImage().string();
         }), appImage},
        {"an AppImage that is gone", with([&](auto& f) { f.appImage = (c.dir / "gone.AppImage").string(); }), notify},
        {"an AppImage named by a relative path", with([&](auto& f) { f.appImage = "Zelvo.AppImage"; }), notify},
        {"an AppImage built to notify", with([&](auto& f) {
             f.appImage = c.appImage().string();
             f.mode = InstallKind::Mode::notify;
         }), notify},
        {"a build folder", with([&](auto& f) { f.executable = c.dir / "build/ZelvoRirEdarede/zelvo-riredarede"; }), notify},
        {"straight into a bin folder", with([&](auto& f) { f.executable = c.dir / "prefix/bin/zelvo-riredarede"; }), notify},
        {"under /usr", with([](auto& f) { f.executable = "/usr/lib/zelvo-riredarede/zelvo-riredarede"; }), notify},
        {"under /usr/local", with([](auto& f) { f.executable = "/usr/local/lib/zelvo-riredarede/zelvo-riredarede"; }), notify},
        {"under /opt", with([](auto& f) { f.executable = "/opt/zelvo/lib/zelvo-riredarede/zelvo-riredarede"; }), notify},
        {"listed by a package database", with([&](auto& f) {
             // Answers yes for the program file alone, so the case passes only if classify asks
             // about that file and not just about its folder.
             f.packaged = [&](const fs::path& p) { return p == c.program(); };
         }), notify},
        {"package databases that do not list it", with([](auto& f) { f.packaged = [](const fs::path&) { return false; }; }),
         ownFolder},
    };
    for (const auto& k : cases) {
        const InstallKind got = InstallKind::classify(k.facts);
        EXPECT_EQ(got.updates, k.expected.updates) << k.name;
        // The target is compared as well: notify and none must leave it empty, while replace must
        // name the right kind and path.
        EXPECT_EQ(got.target, k.expected.target) << k.name;
    }
}

// What the process tells of itself: the sandboxes by their variables, an AppImage by its file, the
// program by its resolved path; this build carries no signing key, so it has no updater.
TEST(InstallKind, FactsOfThisProcess)
{
    ScopedEnv env;
    // Cleared first, because the tests may themselves be started from a sandbox or an AppImage and
    // would inherit these variables.
    for (const char* name : {"FLATPAK_ID", "SNAP", "APPIMAGE"})
        env.unset(name);
    const InstallKind::Facts plain = InstallKind::processFacts(false);
    EXPECT_EQ(plain.executable, fs::read_symlink("/proc/self/exe"));
    EXPECT_FALSE(plain.appImage);
    // Not simply false: with the variables cleared, the file Flatpak places in its sandboxes still
    // counts.
    EXPECT_EQ(plain.sandboxed, fs::exists("/.flatpak-info"));
    EXPECT_FALSE(plain.packaged) << "the package databases only when asked";
    EXPECT_TRUE(InstallKind::processFacts(true).packaged);
    EXPECT_EQ(plain.signingKey, InstallKind::buildHasSigningKey());
    // With a key built in, the answer would depend on where the test program lies, so only the
    // keyless build has a fixed one.
    if (!InstallKind::buildHasSigningKey()) {
        EXPECT_EQ(InstallKind::current(false).updates, InstallKind::Updates::none);
    }
    env.set("FLATPAK_ID", "com.zelvo.riredarede");
    EXPECT_TRUE(InstallKind::processFacts(false).sandboxed);
    // Each variable is cleared before the next is set, so that every sandbox is recognised by its
    // own variable alone.
    env.unset("FLATPAK_ID");
    env.set("SNAP", "/snap/zelvo-riredarede/12");
    EXPECT_TRUE(InstallKind::processFacts(false).sandboxed);
    env.unset("SNAP");
    env.set("APPIMAGE", "/home/u/Zelvo.AppImage");
    // The path is passed on as the variable gives it; whether it names a usable file is for
    // classify to judge.
    EXPECT_EQ(InstallKind::processFacts(false).appImage, "/home/u/Zelvo.AppImage");
    // An empty variable counts as unset, not as an AppImage with an empty path.
    env.set("APPIMAGE", "");
    EXPECT_FALSE(InstallKind::processFacts(false).appImage);
}

// The write test comes before any download: a copy whose folder or files this user does not own
// (installed by root into a home folder, say) is only told of new versions, never written over.
TEST(InstallKind, FilesOfAnotherUserAreNeverReplaced)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving files to another user needs root";
    Copies c;
    // Both copies are replaceable at first, so the refusals below come from the change of owner.
    EXPECT_TRUE(UpdateInstaller::mayReplace({TargetKind::folder, c.folder()}));
    EXPECT_TRUE(UpdateInstaller::mayReplace({TargetKind::appImage, c.appImage()}));

    // One foreign file in a subfolder is enough to refuse the whole folder, though the folder and
    // the program still belong to this user.
    writeFile(c.folder() / "share/extra.txt", "x");
    ASSERT_EQ(::lchown((c.folder() / "share/extra.txt").c_str(), kNobodyUid, kNogroupGid), 0);
    EXPECT_FALSE(UpdateInstaller::mayReplace({TargetKind::folder, c.folder()}));
    EXPECT_EQ(InstallKind::classify(c.facts()).updates, Updates::notify);

    ASSERT_EQ(::lchown(c.appImage().c_str(), kNobodyUid, kNogroupGid), 0);
    EXPECT_FALSE(UpdateInstaller::mayReplace({TargetKind::appImage, c.appImage()}));
    // With appImage set, the AppImage file is what gets judged in place of the program's folder.
    InstallKind::Facts f = c.facts();
    f.appImage = c.appImage().string();
    EXPECT_EQ(InstallKind::classify(f).updates, Updates::notify);
}

TEST(InstallKind, WhatMayBeReplaced)
{
    Copies c;
    // Leads to the very folder accepted on the next line, so the refusal can only come from the
    // path being a link.
    fs::create_directory_symlink(c.folder(), c.dir / "linked");
    EXPECT_TRUE(UpdateInstaller::mayReplace({TargetKind::folder, c.folder()}));
    EXPECT_FALSE(UpdateInstaller::mayReplace({TargetKind::folder, c.dir / "linked"})) << "a link is not the folder";
    EXPECT_FALSE(UpdateInstaller::mayReplace({TargetKind::folder, c.program()})) << "a file is no folder";
    EXPECT_FALSE(UpdateInstaller::mayReplace({TargetKind::appImage, c.folder()})) << "a folder is no AppImage";
    EXPECT_FALSE(UpdateInstaller::mayReplace({TargetKind::folder, c.dir / "missing"}));
    EXPECT_FALSE(UpdateInstaller::mayReplace({TargetKind::folder, {}}));
    // A folder it cannot write in: as an ordinary user (root writes anywhere).
    if (::geteuid() != 0)
        return;
    const fs::path closed = c.dir / "closed";
    writeFile(closed / "zelvo-riredarede/zelvo-riredarede", "x", true);
    // The folder, its parent and the program all go to the user who will ask, so ownership cannot
    // explain the refusal; what remains is the parent's mode 0555, which lets nobody add or rename
    // entries in it.
    ASSERT_EQ(::chown(closed.c_str(), kNobodyUid, kNogroupGid), 0);
    ASSERT_EQ(::chown((closed / "zelvo-riredarede").c_str(), kNobodyUid, kNogroupGid), 0);
    ASSERT_EQ(::chown((closed / "zelvo-riredarede/zelvo-riredarede").c_str(), kNobodyUid, kNogroupGid), 0);
    fs::permissions(closed, fs::perms(0555));
    // Lets the other user pass through the temporary folder; otherwise the answer could be "no"
    // merely because the path is out of reach.
    fs::permissions(c.dir.path(), fs::perms(0755));
    // The check runs as the unprivileged user and its result comes back as text.
    const auto answer = answerAsNobody([&] {
        return std::string(UpdateInstaller::mayReplace({TargetKind::folder, closed / "zelvo-riredarede"}) ? "yes" : "no");
    });
    EXPECT_EQ(answer, "no");
    fs::permissions(closed, fs::perms(0755));
}

// dpkg and rpm answer through their query programs' exit status; the path reaches them as one
// argument, and for dpkg with its wildcard characters escaped so it names that path alone.
TEST(InstallKind, PackageDatabases)
{
    TempDir dir;
    // Writes a shell script that stores its arguments, one a line, in "<name>.args" and exits with
    // 0 only if the owned path is its third or fifth argument. The path comes third in the dpkg
    // call and fifth in the rpm call, so one script serves both.
    const auto fakeTool = [&](const char* name, const std::string& owned) {
        writeFile(dir / name, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + (dir / name).string() + ".args\"\n"
                                   "[ \"$3\" = '" + owned + "' ] || [ \"$5\" = '" + owned + "' ]\n", true);
        return (dir / name).string();
    };
    const std::string dpkgQuery = fakeTool("dpkg-query", "/usr/lib/zelvo-riredarede");
    EXPECT_TRUE(InstallKind::dpkgOwns(dpkgQuery, "/usr/lib/zelvo-riredarede"));
    // Every call overwrites this file, so it has to be read before the next query.
    EXPECT_EQ(readText(dir / "dpkg-query.args"), "--search\n--\n/usr/lib/zelvo-riredarede\n");
    // The script knows the path without the slash, so this succeeds only if the trailing slash is
    // removed before the call.
    EXPECT_TRUE(InstallKind::dpkgOwns(dpkgQuery, "/usr/lib/zelvo-riredarede/")) << "as dpkg lists a folder";
    EXPECT_FALSE(InstallKind::dpkgOwns(dpkgQuery, "/usr/lib/zelvo"));
    EXPECT_FALSE(InstallKind::dpkgOwns(dpkgQuery, "/home/u/[a]*?/zelvo-riredarede"));
    // "[", "*" and "?" each get a backslash, while "]" stays bare: without an open bracket it has
    // no special meaning.
    EXPECT_EQ(readText(dir / "dpkg-query.args"), "--search\n--\n/home/u/\\[a]\\*\\?/zelvo-riredarede\n");
    // A query program that does not exist counts as not owning the path, rather than as an error.
    EXPECT_FALSE(InstallKind::dpkgOwns((dir / "no-dpkg-query").string(), "/usr/lib/zelvo-riredarede"));

    // The space shows that the path is not split: in two pieces, the fifth argument would not
    // match.
    const std::string rpm = fakeTool("rpm", "/home/u/lib/zelvo riredarede");
    EXPECT_TRUE(InstallKind::rpmOwns(rpm, "/home/u/lib/zelvo riredarede"));
    EXPECT_EQ(readText(dir / "rpm.args"), "-q\n--quiet\n-f\n--\n/home/u/lib/zelvo riredarede\n");
    EXPECT_FALSE(InstallKind::rpmOwns(rpm, "/elsewhere"));
    EXPECT_FALSE(InstallKind::rpmOwns((dir / "no-rpm").string(), "/home/u/lib/zelvo riredarede"));
}

// The real query programs on this machine: the program's own development files belong to no
// package, a file of the system's to one.
TEST(InstallKind, RealPackageDatabases)
{
    TempDir dir;
    EXPECT_FALSE(InstallKind::listedByPackageManager(dir.path()));
    // Other systems lack this program, so the positive check runs only where it is installed;
    // there it belongs to the dpkg package itself.
    if (::access("/usr/bin/dpkg-query", X_OK) == 0) {
        EXPECT_TRUE(InstallKind::listedByPackageManager("/usr/bin/dpkg-query"));
    }
}
