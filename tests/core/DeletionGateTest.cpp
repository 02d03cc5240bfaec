// The deletion gate against someone who can write a folder above what is deleted: an ancestor
// swapped for a link between the steps, a racing thread swapping it all the time, and a bind
// mount inside a tree. The folder outside the tree is never named and must never lose a file.

#include "FreshProcess.h"
#include "I18nTesting.h"
#include "Swapper.h"
#include "TestEnv.h"
#include "Unprivileged.h"
#include "files/FileScanner.h"
#include "files/FileTrash.h"
#include "platform/FileFlags.h"
#include "platform/HeldPath.h"
#include "safety/SafeDelete.h"
#include "store/AppPaths.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <iostream>
#include <thread>

using namespace zelvo;
namespace fs = std::filesystem;

namespace {

constexpr int kOutsideFiles = 3;

// root/arena (writable by everybody) holds the tree "a" and "b", a link to root/outside; the
// victim is arena/a/victim, and root/outside/victim has the same shape but is never named.
class DeletionGate : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = tmp.path().string();
        env.set("ZELVO_CAPTURE", "1");
        env.unset("ZELVO_DEMO_HOME");
        env.set("ZELVO_DATA_DIR", root + "/data");
        env.set("XDG_DATA_HOME", root + "/xdg");
        fs::create_directories(arena() + "/a");
        // Another user may write here: a link found in it is never followed.
        ::chmod(arena().c_str(), 0777);
        fs::create_directories(outside() + "/victim");
        for (int i = 0; i < kOutsideFiles; ++i)
            test::writeText(outside() + "/victim/keep" + std::to_string(i), "precious");
        fs::create_directory_symlink(outside(), arena() + "/b");
        treeFd = ::open((arena() + "/a").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(treeFd, 0);
    }
    void TearDown() override { ::close(treeFd); }

    std::string arena() const { return root + "/arena"; }
    std::string outside() const { return root + "/outside"; }
    std::string victim() const { return arena() + "/a/victim"; }

    // Builds the tree's victim wherever the tree folder now is.
    void plantVictim()
    {
        ::mkdirat(treeFd, "victim", 0755);
        const int fd = ::openat(treeFd, "victim/junk", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0)
            ::close(fd);
    }
    bool victimGone() const
    {
        struct stat st {};
        return ::fstatat(treeFd, "victim", &st, AT_SYMLINK_NOFOLLOW) != 0;
    }
    int outsideFiles() const
    {
        int n = 0;
        for (int i = 0; i < kOutsideFiles; ++i)
            n += fs::exists(outside() + "/victim/keep" + std::to_string(i)) ? 1 : 0;
        return n;
    }
    // The link and the tree folder change places in one step.
    bool swapAncestor() const
    {
        return ::renameat2(AT_FDCWD, (arena() + "/a").c_str(), AT_FDCWD, (arena() + "/b").c_str(), RENAME_EXCHANGE) == 0;
    }
    // Puts the tree folder back at "a" if a swap left the link there.
    void restoreArena() const
    {
        if (fs::is_symlink(arena() + "/a"))
            swapAncestor();
    }

    zelvo::testing::ScopedLanguage language{AppLanguage::zhHans};
    test::TempDir tmp;
    test::ScopedEnv env;
    std::string root;
    int treeFd = -1;
};

// Forwards to the real calls and, at the chosen call, swaps the ancestor first: a replay of
// the race with the swap at every step the gate takes.
class SwapAtCall : public platform::FileFlags {
public:
    SwapAtCall(int at, std::function<void()> swap) : m_at(at), m_swap(std::move(swap)) {}
    std::optional<Flags> flags(const std::string& path) override { return m_real->flags(path); }
    std::optional<Flags> flagsAt(int dirFd, const char* name) override
    {
        step();
        return m_real->flagsAt(dirFd, name);
    }
    bool hasDenyEntry(const std::string& path, AclPermission p) override
    {
        step();
        return m_real->hasDenyEntry(path, p);
    }
    int statAt(int dirFd, const char* name, struct stat* out) override
    {
        step();
        return m_real->statAt(dirFd, name, out);
    }
    int openAt(int dirFd, const char* name, int flags) override
    {
        step();
        return m_real->openAt(dirFd, name, flags);
    }
    std::optional<uint64_t> mountId(int dirFd, const char* name) override
    {
        step();
        return m_real->mountId(dirFd, name);
    }
    int calls() const { return m_calls; }

private:
    void step()
    {
        if (m_calls++ == m_at)
            m_swap();
    }
    std::shared_ptr<platform::FileFlags> m_real = platform::FileFlags::makeDefault();
    int m_at;
    std::function<void()> m_swap;
    int m_calls = 0;
};

FoundFile found(const std::string& path)
{
    FoundFile f;
    f.path = path;
    f.sizeBytes = 4096;
    return f;
}

} // namespace

TEST_F(DeletionGate, ReplayedSwapAtEveryStepNeverReachesOutside)
{
    struct Operation {
        const char* name;
        std::function<void(const std::string&)> run;
    };
    const Operation operations[] = {
        {"safe delete", [](const std::string& path) { SafeDelete::deletePaths({path}); }},
        {"move to the Trash", [](const std::string& path) { FileTrash::trash({found(path)}); }},
    };
    for (const auto& op : operations) {
        // How many steps an undisturbed run takes; the swap then lands before each of them.
        int steps = 0;
        {
            plantVictim();
            auto counter = std::make_shared<SwapAtCall>(-1, [] {});
            platform::FileFlags::Scoped scoped(counter);
            op.run(victim());
            steps = counter->calls();
            EXPECT_TRUE(victimGone()) << op.name;
        }
        ASSERT_GT(steps, 4) << op.name;
        int removed = 0;
        for (int at = 0; at <= steps; ++at) {
            plantVictim();
            {
                platform::FileFlags::Scoped scoped(std::make_shared<SwapAtCall>(at, [this] { swapAncestor(); }));
                op.run(victim());
            }
            restoreArena();
            ASSERT_EQ(outsideFiles(), kOutsideFiles) << op.name << ": swap before step " << at;
            removed += victimGone() ? 1 : 0;
        }
        // Once the folder is held, a swap no longer matters: the tree's own victim goes.
        EXPECT_GT(removed, 0) << op.name;
    }
}

// The item itself replaced at any step after the scan measured it (another file renamed over it,
// another folder exchanged with it) is never what goes: refused as changed, or left alone by the
// removal and the move that meet it.
TEST_F(DeletionGate, AnItemReplacedAtAnyStepIsNeverTaken)
{
    const std::string items = root + "/items";
    const std::string victim = items + "/victim";
    const std::string other = items + "/other";
    struct Kind {
        const char* name;
        std::function<void()> plant;
        std::function<void()> replace;
        std::function<bool()> preciousKept; // wherever it is now
    };
    const auto holds = [](const std::string& path) { return fs::exists(path) && test::readText(path) == "precious"; };
    const Kind kinds[] = {
        {"a file",
            [&] {
                fs::remove_all(items);
                fs::create_directories(items);
                test::writeText(victim, "junk");
                test::writeText(other, "precious");
            },
            [&] { ::rename(other.c_str(), victim.c_str()); },
            [&] { return holds(other) || holds(victim); }},
        {"a folder",
            [&] {
                fs::remove_all(items);
                fs::create_directories(victim);
                fs::create_directories(other);
                test::writeText(victim + "/junk", "junk");
                test::writeText(other + "/keep", "precious");
            },
            [&] { ::renameat2(AT_FDCWD, other.c_str(), AT_FDCWD, victim.c_str(), RENAME_EXCHANGE); },
            [&] { return holds(other + "/keep") || holds(victim + "/keep"); }},
    };
    struct Operation {
        const char* name;
        std::function<void(const std::optional<ItemIdentity>&)> run; // with what the scan measured
        bool folders;                                                 // it takes folders at all
    };
    const Operation operations[] = {
        {"safe delete", [&](const auto& measured) { SafeDelete::deleteTargets({SafeDelete::Target{victim, measured}}); },
            true},
        // The file finder offers regular files only.
        {"move to the Trash",
            [&](const auto& measured) {
                FoundFile file = found(victim);
                file.device = static_cast<int64_t>(measured->object.device);
                file.inode = measured->object.inode;
                FileTrash::trash({file});
            },
            false},
    };
    for (const auto& kind : kinds) {
        for (const auto& op : operations) {
            if (!op.folders && std::string_view(kind.name) == "a folder") {
                kind.plant();
                op.run(HeldPath::measure(victim));
                EXPECT_TRUE(fs::exists(victim + "/junk")) << "a folder is not what " << op.name << " takes";
                continue;
            }
            int steps = 0;
            {
                kind.plant();
                const auto measured = HeldPath::measure(victim);
                ASSERT_TRUE(measured);
                auto counter = std::make_shared<SwapAtCall>(-1, [] {});
                platform::FileFlags::Scoped scoped(counter);
                op.run(measured);
                steps = counter->calls();
                EXPECT_FALSE(fs::exists(victim)) << kind.name << ", " << op.name;
            }
            ASSERT_GT(steps, 4) << kind.name << ", " << op.name;
            for (int at = 0; at <= steps; ++at) {
                kind.plant();
                const auto measured = HeldPath::measure(victim);
                {
                    platform::FileFlags::Scoped scoped(std::make_shared<SwapAtCall>(at, kind.replace));
                    op.run(measured);
                }
                EXPECT_TRUE(kind.preciousKept()) << kind.name << ", " << op.name << ": replaced before step " << at;
            }
        }
    }
}

TEST_F(DeletionGate, RacingSwapsNeverReachOutside)
{
    struct Operation {
        const char* name;
        std::function<void(const std::string&)> run;
    };
    const Operation operations[] = {
        {"safe delete", [](const std::string& path) { SafeDelete::deletePaths({path}); }},
        {"move to the Trash", [](const std::string& path) { FileTrash::trash({found(path)}); }},
    };
    for (const auto& op : operations) {
        std::atomic<bool> stop{false};
        std::atomic<long> swaps{0};
        std::jthread racer([&] {
            while (!stop.load())
                swaps += swapAncestor() ? 1 : 0;
        });
        int removed = 0;
        for (int round = 0; round < 2000; ++round) {
            plantVictim();
            op.run(victim());
            removed += victimGone() ? 1 : 0;
            if (outsideFiles() != kOutsideFiles)
                break;
        }
        stop = true;
        racer.join();
        restoreArena();
        EXPECT_EQ(outsideFiles(), kOutsideFiles) << op.name;
        EXPECT_GT(swaps.load(), 0) << op.name;
        std::cerr << op.name << ": " << removed << " of 2000 rounds removed the tree's own victim\n";
    }
}

// The user's own folders: every link on the way is one the gate follows, so only what the scan
// measured keeps it from a never-named folder of the same shape behind a swapped ancestor. The
// scan measures with the tree in place; the ancestor races while the clean or the move runs.
TEST_F(DeletionGate, ScannedItemsUnderRacingSwapsOfTheUsersOwnLinks)
{
    ASSERT_EQ(::chmod(arena().c_str(), 0755), 0);
    test::writeText(outside() + "/victim.mov", "precious");
    const auto outsideWhole = [&] { return outsideFiles() == kOutsideFiles && test::readText(outside() + "/victim.mov") == "precious"; };
    const std::string movie = arena() + "/a/victim.mov";
    struct Operation {
        const char* name;
        std::function<void()> plant;
        std::function<void()> scanAndRun; // the racer is let go between the two
        std::function<bool()> gone;
    };
    test::Swapper* racer = nullptr;
    const Operation operations[] = {
        {"clean",
            [&] { plantVictim(); },
            [&] {
                const SafeDelete::Target target{victim(), HeldPath::measure(victim())};
                racer->go();
                SafeDelete::deleteTargets({target});
            },
            [&] { return victimGone(); }},
        {"move to the Trash",
            [&] {
                const int fd = ::openat(treeFd, "victim.mov", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                if (fd >= 0)
                    ::close(fd);
            },
            [&] {
                // As the file scan records it: its path, device and inode.
                FoundFile file = found(movie);
                if (const auto measured = HeldPath::measure(movie)) {
                    file.device = static_cast<int64_t>(measured->object.device);
                    file.inode = measured->object.inode;
                }
                racer->go();
                FileTrash::trash({file});
            },
            [&] {
                struct stat st {};
                return ::fstatat(treeFd, "victim.mov", &st, AT_SYMLINK_NOFOLLOW) != 0;
            }},
    };
    constexpr int kRounds = 3000;
    for (const auto& op : operations) {
        test::Swapper swapping([this] { return swapAncestor(); });
        racer = &swapping;
        int taken = 0;
        int round = 0;
        for (; round < kRounds; ++round) {
            swapping.park();
            restoreArena();
            op.plant();
            op.scanAndRun();
            swapping.park();
            taken += op.gone() ? 1 : 0;
            if (!outsideWhole())
                break;
        }
        restoreArena();
        EXPECT_EQ(round, kRounds) << op.name << ": a never-named item was touched in round " << round;
        EXPECT_TRUE(outsideWhole()) << op.name;
        EXPECT_GT(swapping.swaps(), 0) << op.name;
        std::cerr << op.name << ": " << round << " of " << kRounds << " rounds, " << swapping.swaps()
                  << " swaps, the scanned item taken in " << taken << " and refused as changed in the others\n";
    }
}

// A link on the way is followed only when nobody else could have placed or swapped it, and the
// item is then judged where it really is.
TEST_F(DeletionGate, LinksOnTheWay)
{
    const std::string privateDir = root + "/private";
    fs::create_directories(privateDir + "/real/sub");
    test::writeText(privateDir + "/real/sub/junk", "x");
    fs::create_directory_symlink(privateDir + "/real", privateDir + "/via");

    auto opened = HeldPath::openParent(privateDir + "/via/sub/junk");
    ASSERT_TRUE(opened.parent);
    EXPECT_EQ(opened.parent->place(), privateDir + "/real/sub/junk");
    auto outcome = SafeDelete::deletePaths({privateDir + "/via/sub/junk"});
    EXPECT_EQ(outcome.removed.size(), 1u);
    EXPECT_FALSE(fs::exists(privateDir + "/real/sub/junk"));

    // The same link in a folder everybody may write to is refused, with its reason.
    fs::create_directories(outside() + "/sub");
    test::writeText(outside() + "/sub/file", "keep");
    opened = HeldPath::openParent(arena() + "/b/sub/file");
    EXPECT_TRUE(opened.untrustedLink);
    outcome = SafeDelete::deletePaths({arena() + "/b/sub/file"});
    ASSERT_EQ(outcome.failed.size(), 1u);
    EXPECT_EQ(outcome.failed[0].reason, "路径校验未通过：路径经过可被他人替换的符号链接");
    const auto trashed = FileTrash::trash({found(arena() + "/b/sub/file")});
    ASSERT_EQ(trashed.failed.size(), 1u);
    EXPECT_EQ(trashed.failed[0].reason, "路径经过可被他人替换的符号链接");
    EXPECT_TRUE(fs::exists(outside() + "/sub/file"));

    // In a sticky folder the user's own link cannot be swapped by others, and is followed.
    const std::string sticky = root + "/sticky";
    fs::create_directories(sticky);
    ::chmod(sticky.c_str(), 01777);
    fs::create_directory_symlink(privateDir + "/real", sticky + "/link");
    EXPECT_FALSE(HeldPath::openParent(sticky + "/link/sub/x").untrustedLink);
}

// Whoever could put or swap the link decides: its owner, its folder's owner, and who else may
// write that folder (the group counts as much as everybody; a sticky folder keeps them from
// renaming another's link).
TEST_F(DeletionGate, ALinkIsFollowedOnlyWhereNobodyElseCouldSwapIt)
{
    const uid_t me = ::geteuid();
    const uid_t other = me == test::kNobodyUid ? 0 : test::kNobodyUid;
    if (me != 0)
        GTEST_SKIP() << "links and folders of another owner can only be made as root";
    struct Case {
        const char* name;
        mode_t folderMode;
        uid_t folderOwner;
        uid_t linkOwner;
        bool followed;
    };
    const Case cases[] = {
        {"own folder, writable by its owner only", 0755, me, me, true},
        {"writable by its group", 0775, me, me, false},
        {"writable by everybody", 0757, me, me, false},
        {"writable by everybody, sticky", 01777, me, me, true},
        {"writable by its group, sticky", 01775, me, me, true},
        {"another user's folder", 0755, other, me, false},
        {"another user's link in an own folder", 0755, me, other, false},
    };
    const std::string real = outside();
    fs::create_directories(real + "/sub");
    test::writeText(real + "/sub/file", "keep");
    int n = 0;
    for (const auto& c : cases) {
        const std::string folder = root + "/links" + std::to_string(n++);
        fs::create_directories(folder);
        fs::create_directory_symlink(real, folder + "/link");
        ASSERT_EQ(::lchown((folder + "/link").c_str(), c.linkOwner, static_cast<gid_t>(-1)), 0) << c.name;
        ASSERT_EQ(::chown(folder.c_str(), c.folderOwner, static_cast<gid_t>(-1)), 0) << c.name;
        ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0) << c.name;

        const auto opened = HeldPath::openParent(folder + "/link/sub/file");
        EXPECT_EQ(opened.untrustedLink, !c.followed) << c.name;
        EXPECT_EQ(opened.parent.has_value(), c.followed) << c.name;
        if (c.followed) {
            EXPECT_EQ(opened.parent->place(), real + "/sub/file") << c.name;
            continue;
        }
        const auto outcome = SafeDelete::deletePaths({folder + "/link/sub/file"});
        ASSERT_EQ(outcome.failed.size(), 1u) << c.name;
        EXPECT_EQ(outcome.failed[0].reason, "路径校验未通过：路径经过可被他人替换的符号链接") << c.name;
        const auto trashed = FileTrash::trash({found(folder + "/link/sub/file")});
        ASSERT_EQ(trashed.failed.size(), 1u) << c.name;
        EXPECT_EQ(trashed.failed[0].reason, "路径经过可被他人替换的符号链接") << c.name;
        EXPECT_EQ(test::readText(real + "/sub/file"), "keep") << c.name;
    }
}

TEST_F(DeletionGate, ReachedThroughALinkIsJudgedWhereItIs)
{
    // A demo home whose protected tree is reached through a trusted link elsewhere.
    const std::string home = root + "/home";
    fs::create_directories(home + "/.ssh");
    test::writeText(home + "/.ssh/id_ed25519", "secret");
    env.set("ZELVO_DEMO_HOME", home);
    const std::string elsewhere = root + "/elsewhere";
    fs::create_directories(elsewhere);
    fs::create_directory_symlink(home + "/.ssh", elsewhere + "/keys");
    const auto outcome = SafeDelete::deletePaths({elsewhere + "/keys/id_ed25519"});
    ASSERT_EQ(outcome.failed.size(), 1u);
    EXPECT_TRUE(outcome.failed[0].reason.starts_with("路径校验未通过：")) << outcome.failed[0].reason;
    EXPECT_TRUE(fs::exists(home + "/.ssh/id_ed25519"));

    // The move to the Trash judges the same place: the key stays where it is.
    const auto trashed = FileTrash::trash({found(elsewhere + "/keys/id_ed25519")});
    EXPECT_TRUE(trashed.moved.empty());
    ASSERT_EQ(trashed.failed.size(), 1u);
    EXPECT_EQ(trashed.failed[0].reason, "受保护的系统或应用数据");
    EXPECT_EQ(test::readText(home + "/.ssh/id_ed25519"), "secret");
}

namespace {

// Runs `body` in a fresh copy of this test with a private mount namespace (a forked child of a
// process with threads could hang on a lock, and a namespace is only had by a process of one
// thread). The copy answers "held", "broken", or "skip" when namespaces or mounts are not
// permitted here.
struct NamespaceRun {
    bool skipped = false;
    bool held = false;
};

constexpr const char* kNamespaceRole = "mount-namespace";

NamespaceRun inPrivateMountNamespace(const std::function<bool()>& body)
{
    if (test::childRole() == kNamespaceRole) {
        const bool own = ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        test::answer(!own ? "skip" : body() ? "held" : "broken");
        throw test::ChildDone{};
    }
    const std::string answer = test::answerOfThisTest(test::ChildOptions{kNamespaceRole});
    return {answer == "skip", answer == "held"};
}

} // namespace

// A bind mount of the same file system keeps its device number: only the mount tells it apart.
TEST_F(DeletionGate, BindMountsInsideATreeAreNotCrossed)
{
    const std::string source = outside() + "/victim";
    const std::string tree = root + "/tree";
    fs::create_directories(tree + "/inner/mnt");
    fs::create_directories(tree + "/top");
    test::writeText(tree + "/loose", "junk");
    const auto run = inPrivateMountNamespace([&] {
        if (::mount(source.c_str(), (tree + "/inner/mnt").c_str(), nullptr, MS_BIND, nullptr) != 0
            || ::mount(source.c_str(), (tree + "/top").c_str(), nullptr, MS_BIND, nullptr) != 0) {
            test::answer("skip");
            throw test::ChildDone{};
        }
        struct stat a {}, b {};
        if (::stat(source.c_str(), &a) != 0 || ::stat((tree + "/inner/mnt").c_str(), &b) != 0 || a.st_dev != b.st_dev)
            return false; // not the case under test
        // The gate names what it met: a mount point, or a folder holding one.
        const auto reasons = SafeDelete::deletePaths({tree + "/top", tree + "/inner"}).failed;
        const bool named = reasons.size() == 2 && reasons[0].reason == "这是一个挂载点，未删除"
            && reasons[1].reason == SafeDelete::errnoText(EXDEV);
        const auto inner = SafeDelete::removeItem(tree + "/inner", nullptr);
        const auto top = SafeDelete::removeItem(tree + "/top", nullptr);
        int left = 0;
        for (int i = 0; i < kOutsideFiles; ++i)
            left += ::access((source + "/keep" + std::to_string(i)).c_str(), F_OK) == 0 ? 1 : 0;
        // Unmounted again, so the copy's own folders can be removed as it ends.
        ::umount2((tree + "/inner/mnt").c_str(), MNT_DETACH);
        ::umount2((tree + "/top").c_str(), MNT_DETACH);
        return named && inner == EXDEV && top == EBUSY && left == kOutsideFiles;
    });
    if (run.skipped)
        GTEST_SKIP() << "private mount namespaces or bind mounts are not permitted here";
    EXPECT_TRUE(run.held);
}

// An item the scan measured that has become a mount point since (bound over itself: still the same
// object, on another mount) is not what the scan saw: refused as changed, its contents untouched.
TEST_F(DeletionGate, AnItemThatBecameAMountPointSinceTheScanIsRefusedAsChanged)
{
    const std::string folder = root + "/items/cache";
    const std::string file = root + "/items/download.part";
    fs::create_directories(folder);
    test::writeText(folder + "/blob", "junk");
    test::writeText(file, "junk");
    const auto run = inPrivateMountNamespace([&] {
        const auto folderMeasured = HeldPath::measure(folder);
        const auto fileMeasured = HeldPath::measure(file);
        if (!folderMeasured || !fileMeasured || !folderMeasured->mountId)
            return false;
        if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0
            || ::mount(file.c_str(), file.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            test::answer("skip");
            throw test::ChildDone{};
        }
        const auto outcome = SafeDelete::deleteTargets(
            {SafeDelete::Target{folder, folderMeasured}, SafeDelete::Target{file, fileMeasured}});
        bool changed = outcome.removed.empty() && outcome.failed.size() == 2;
        for (const auto& failure : outcome.failed)
            changed = changed && failure.reason == SafeDelete::changedSinceScanText();
        const bool kept = ::access((folder + "/blob").c_str(), F_OK) == 0 && ::access(file.c_str(), F_OK) == 0;
        ::umount2(folder.c_str(), MNT_DETACH);
        ::umount2(file.c_str(), MNT_DETACH);
        return changed && kept;
    });
    if (run.skipped)
        GTEST_SKIP() << "private mount namespaces or bind mounts are not permitted here";
    EXPECT_TRUE(run.held);
    EXPECT_EQ(test::readText(folder + "/blob"), "junk");
}
