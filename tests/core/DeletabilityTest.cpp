/*
 * Checks which paths may be deleted, and which reason and text a refusal carries. The fixture
 * gives each test a scratch tree, a fixed language, a fake source of open files and a cache guard
 * built from an empty list. Single paths and batches go through the full check, while the flag
 * tests also ask the Unix permission question directly. Rights of an ordinary user are tested by
 * preparing owners and modes as root and then asking as the user nobody. One test sets a real
 * immutable flag, and another replaces the flag layer with a fake.
 */
#include "safety/Deletability.h"

#include "I18nTesting.h"
#include "SafetyFakes.h"
#include "TestEnv.h"
#include "Unprivileged.h"
#include "safety/LiveCacheGuard.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

using namespace zelvo;
using Reason = PathRejectionReason;
namespace fs = std::filesystem;

namespace {

void touch(const std::string& path) { std::ofstream(path) << "x"; }

class DeletabilityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = tmp.path().string();
        // The user nobody has to reach the entries below, so others get read and search permission
        // here. Writing stays with the owner.
        fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                | fs::perms::others_read | fs::perms::others_exec);
    }

    // Turns an answer into one line, the reason's number, a colon and the detail, so that answers
    // gathered as another user can be returned and compared as a single string.
    std::string describe(const std::optional<Deletability::Rejection>& r)
    {
        return r ? std::to_string(static_cast<int>(r->reason)) + ":" + r->detail : "allowed";
    }

    // The expected refusal texts are Chinese literals, so the language has to be fixed for the
    // comparisons to hold.
    zelvo::testing::ScopedLanguage language{AppLanguage::zhHans};
    test::TempDir tmp;
    std::string root;
    std::shared_ptr<test::FakeOpenFiles> open = std::make_shared<test::FakeOpenFiles>();
    platform::OpenFiles::Scoped openGuard{open};
    LiveCacheGuard guard{std::vector<std::string>{}};
};

} // namespace

TEST_F(DeletabilityTest, QuickRefusalsComeBeforeThePolicy)
{
    EXPECT_EQ(Deletability::check("relative", guard),
        (Deletability::Rejection{"relative", Reason::unsafe, "非绝对路径"}));
    // Nothing is created at this path, so the bundle is recognised by its spelling, and the case
    // of .APP and contents does not matter.
    const std::string bundle = "/Volumes/x/Tool.APP/contents/Resources/a.png";
    EXPECT_EQ(Deletability::check(bundle, guard),
        (Deletability::Rejection{bundle, Reason::signedAppResource, "应用自身的文件，删除会损坏应用"}));
    EXPECT_EQ(Deletability::check("/etc/passwd", guard),
        (Deletability::Rejection{"/etc/passwd", Reason::unsafe, "系统关键路径"}));
    // A missing entry is no reason to refuse as long as its parent folder permits removal.
    EXPECT_FALSE(Deletability::check(root + "/missing", guard));
}

// Needs an unprivileged user: root passes every access check.
TEST_F(DeletabilityTest, UnixPermissionsOfAnOrdinaryUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to switch to the user nobody";
    // Root-owned and closed to others: nobody may not delete inside.
    const std::string locked = root + "/locked";
    fs::create_directories(locked);
    // Removing an entry needs write and search permission on its folder. Others may enter and list
    // this one but not write to it.
    fs::permissions(locked, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    touch(locked + "/file");
    // Open to nobody.
    const std::string open = root + "/open";
    // Removing a folder means emptying it first, which needs write permission on that folder
    // itself. Of these two read-only folders only the full one is therefore refused; for the empty
    // one the rights on its parent are enough.
    fs::create_directories(open + "/full-readonly");
    fs::create_directories(open + "/empty-readonly");
    touch(open + "/file");
    touch(open + "/full-readonly/inner");
    // Only the folder changes hands. The file in it still belongs to root, and its removal is
    // allowed all the same, because without the sticky bit the file's owner does not count.
    ASSERT_EQ(::chown(open.c_str(), test::kNobody, test::kNogroup), 0);
    fs::permissions(open + "/full-readonly", fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(open + "/empty-readonly", fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    // A shared sticky folder, as the temporary folder is: nobody may remove only their own items.
    const std::string sticky = root + "/sticky";
    fs::create_directories(sticky);
    ::chmod(sticky.c_str(), 01777);
    touch(sticky + "/roots");
    touch(sticky + "/own");
    ASSERT_EQ(::chown((sticky + "/own").c_str(), test::kNobody, test::kNogroup), 0);
    // Nobody's own link there is nobody's to remove, whoever owns what it points to.
    fs::create_symlink(sticky + "/roots", sticky + "/own-link");
    // Must be lchown: chown would follow the link and hand over sticky/roots, which has to stay
    // root's for its refusal below.
    ASSERT_EQ(::lchown((sticky + "/own-link").c_str(), test::kNobody, test::kNogroup), 0);
    // Writable by everybody but searchable by nobody else: nothing in it can be removed.
    const std::string unsearchable = root + "/unsearchable";
    fs::create_directories(unsearchable);
    touch(unsearchable + "/file");
    ASSERT_EQ(::chmod(unsearchable.c_str(), 0772), 0);

    const std::string result = test::runAsNobody([&] {
        std::string out;
        for (const std::string& path : {locked + "/file", open + "/file", open + "/missing", open + "/full-readonly",
                 open + "/empty-readonly", std::string("/zelvo-no-such-entry"), sticky + "/roots", sticky + "/own",
                 sticky + "/own-link", unsearchable + "/file", open + "/no-folder/file"})
            out += describe(Deletability::check(path, guard)) + "\n";
        return out;
    });
    const std::string permission = std::to_string(static_cast<int>(Reason::permission)) + ":";
    // One line per path, in the order of the list above, so a path added there needs its line at
    // the same place here. Each refusal names the parent folder, even when that folder does not
    // exist, as with no-folder. A missing entry is allowed in the writable folder but refused
    // directly under /.
    const std::string expected = permission + "普通用户没有删除所需的 Unix 权限（父目录 " + locked + "）\n"
        + "allowed\n"
        + "allowed\n"
        + permission + "普通用户没有删除所需的 Unix 权限（父目录 " + open + "）\n"
        + "allowed\n"
        + permission + "普通用户没有删除所需的 Unix 权限（父目录 /）\n"
        + permission + "普通用户没有删除所需的 Unix 权限（父目录 " + sticky + "）\n"
        + "allowed\n"
        + "allowed\n"
        + permission + "普通用户没有删除所需的 Unix 权限（父目录 " + unsearchable + "）\n"
        + permission + "普通用户没有删除所需的 Unix 权限（父目录 " + open + "/no-folder）\n";
    EXPECT_EQ(result, expected);
}

TEST_F(DeletabilityTest, FlagsThatForbidRemovalRefuse)
{
    // A folder the user nobody may write to, holding an immutable file that nobody may not read.
    const std::string folder = root + "/open";
    fs::create_directories(folder);
    const std::string file = folder + "/immutable";
    touch(file);
    // Read access is enough for the flag calls below, and the same descriptor is kept open to
    // clear the flag again.
    const int fd = ::open(file.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    const bool asRoot = ::geteuid() == 0;
    if (asRoot) {
        ASSERT_EQ(::chown(folder.c_str(), test::kNobody, test::kNogroup), 0);
        ASSERT_EQ(::chmod(file.c_str(), 0), 0); // before the flag, which forbids any change
    }
    int flags = 0;
    bool supported = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    int set = flags | FS_IMMUTABLE_FL; // the other flags (extents on ext4) stay as they are
    // The flag is set only if the current flags could be read; otherwise the value written would
    // lack the ones the file already has.
    supported = supported && ::ioctl(fd, FS_IOC_SETFLAGS, &set) == 0;
    if (!supported) {
        ::close(fd);
        GTEST_SKIP() << "this file system or user cannot set the immutable flag";
    }
    const bool lacks = Deletability::lacksUnixPermission(file);
    const auto rejection = Deletability::check(file, guard);
    // Starts as true so that a run without root, which cannot switch users, passes this check.
    bool unreadableSeen = true;
    if (asRoot) {
        // As root every file is readable; the flags of an unreadable one need an ordinary user.
        unreadableSeen = test::runUnprivileged([&] { return Deletability::lacksUnixPermission(file); });
    }
    ::ioctl(fd, FS_IOC_SETFLAGS, &flags); // before any assertion, so the scratch tree can be removed
    ::close(fd);
    EXPECT_TRUE(lacks);
    ASSERT_TRUE(rejection);
    EXPECT_EQ(rejection->reason, Reason::permission);
    EXPECT_TRUE(unreadableSeen);
    // With the flag gone the same file is removable again, which ties the refusal to the flag and
    // not to the folder's rights.
    EXPECT_FALSE(Deletability::lacksUnixPermission(file));
}

TEST_F(DeletabilityTest, FlagsAndDenyEntriesThroughTheLayer)
{
    struct Fake : platform::FileFlags {
        // Each field names the one path that carries its obstacle: the append-only flag, a deny
        // entry on the item, or a deny entry on the folder against deleting its children. Other
        // paths have none, so /d stays removable.
        std::string denyItem, denyChildOf, appendOnly;
        std::optional<Flags> flags(const std::string& p) override { return Flags{false, p == appendOnly}; }
        // The item is judged relative to its open folder: its name is what tells it.
        std::optional<Flags> flagsAt(int, const char* name) override
        {
            return Flags{false, fs::path(appendOnly).filename() == name};
        }
        bool hasDenyEntry(const std::string& p, AclPermission perm) override
        {
            return perm == AclPermission::deleteItem ? p == denyItem : p == denyChildOf;
        }
        // Passes through to the real file system, without following links, so that a link is
        // judged as itself.
        int statAt(int d, const char* n, struct stat* s) override { return ::fstatat(d, n, s, AT_SYMLINK_NOFOLLOW); }
    };
    auto fake = std::make_shared<Fake>();
    platform::FileFlags::Scoped scoped(fake);
    fs::create_directories(root + "/dir");
    for (const char* name : {"/a", "/b", "/dir/c", "/d"})
        touch(root + name);
    fake->appendOnly = root + "/a";
    fake->denyItem = root + "/b";
    fake->denyChildOf = root + "/dir";
    EXPECT_TRUE(Deletability::lacksUnixPermission(root + "/a"));
    EXPECT_TRUE(Deletability::lacksUnixPermission(root + "/b"));
    // The file carries no obstacle of its own; the entry on its folder is what refuses it.
    EXPECT_TRUE(Deletability::lacksUnixPermission(root + "/dir/c"));
    EXPECT_FALSE(Deletability::lacksUnixPermission(root + "/d"));
}

TEST_F(DeletabilityTest, CheckManyBatches)
{
    fs::create_directories(root + "/x");
    const std::string good = root + "/x/a";
    touch(good);
    auto report = Deletability::checkMany({});
    EXPECT_TRUE(report.allowed.empty());
    EXPECT_TRUE(report.rejected.empty());

    // Allowed paths form a set, so the repeated good path appears once. Refusals are kept per
    // input: two for "rel" and one for /etc/passwd make three.
    report = Deletability::checkMany({good, good, "rel", "rel", "/etc/passwd"});
    EXPECT_EQ(report.allowed, std::set<std::string>{good});
    ASSERT_EQ(report.rejected.size(), 3u);
    EXPECT_EQ(std::count_if(report.rejected.begin(), report.rejected.end(),
                  [](const auto& r) { return r.path == "rel" && r.detail == "非绝对路径"; }),
        2);

    auto token = makeCancelToken();
    token->cancel();
    // A token cancelled beforehand leaves both lists empty, even for "rel", which was refused
    // above. An empty report therefore does not show that the paths were judged.
    report = Deletability::checkMany({good, "rel"}, token);
    EXPECT_TRUE(report.allowed.empty());
    EXPECT_TRUE(report.rejected.empty());

    std::vector<std::string> many;
    // Even numbers give 100 different missing names and odd ones repeat the good path 100 times,
    // so the set of allowed paths ends up with 100 + 1 = 101 entries.
    for (int i = 0; i < 200; ++i)
        many.push_back(i % 2 ? good : root + "/x/missing" + std::to_string(i));
    report = Deletability::checkMany(many);
    EXPECT_EQ(report.allowed.size(), 101u);
    EXPECT_TRUE(report.rejected.empty());
}
