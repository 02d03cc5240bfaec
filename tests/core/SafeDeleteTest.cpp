#include "safety/SafeDelete.h"

#include "I18nTesting.h"
#include "SafetyFakes.h"
#include "TestEnv.h"
#include "base/SizeMeter.h"
#include "text/I18n.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <thread>
#include <utility>

using namespace zelvo;
namespace fs = std::filesystem;

namespace {

// Deletes inside a scratch tree; the audit log goes to the scratch data folder.
class SafeDeleteTest : public ::testing::Test {
protected:
    // The data folder is redirected before any test body runs, so no deletion here writes to the
    // user's own log. Only the work folder is created; the audit folder is left out on purpose,
    // since its creation and its mode are part of what is tested.
    void SetUp() override
    {
        root = tmp.path().string();
        env.set("ZELVO_CAPTURE", "1");
        env.unset("ZELVO_DEMO_HOME");
        env.set("ZELVO_DATA_DIR", root + "/data");
        log = root + "/data/audit/deletions.log";
        fs::create_directories(root + "/work");
    }

    std::string work(const std::string& rest) const { return root + "/work/" + rest; }

    // A log that does not exist cannot be opened and yields an empty list, so a test can ask for
    // "no lines" without checking for the file first.
    std::vector<std::string> logLines() const
    {
        std::ifstream in(log);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    // The line without its time stamp, after checking the stamp's form.
    static std::string withoutTime(const std::string& line)
    {
        // Twenty characters of UTC time, such as 2024-01-02T03:04:05Z, and one tab make 21, which
        // is where the rest of the line starts.
        static const std::regex stamp("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}Z\t");
        EXPECT_TRUE(std::regex_search(line, stamp)) << line;
        return line.substr(21);
    }

    // The expected reasons are written as Chinese literals, so the language is fixed and does not
    // depend on the machine running the test.
    zelvo::testing::ScopedLanguage language{AppLanguage::zhHans};
    test::TempDir tmp;
    test::ScopedEnv env;
    std::string root;
    std::string log;
};

// Replaces a file that is already there, so a test can plant the same tree again in a later round.
void write(const std::string& path, size_t bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << std::string(bytes, 'z');
}

// Reports one chosen folder as lying on another device, as a mount point would.
class MountPointFlags : public platform::FileFlags {
public:
    // The name is a single entry name such as "mnt", not a path: the deletion looks at entries
    // relative to their open parent folder.
    explicit MountPointFlags(std::string name) : m_name(std::move(name)) {}
    std::optional<Flags> flags(const std::string& path) override { return m_real->flags(path); }
    bool hasDenyEntry(const std::string& path, AclPermission p) override { return m_real->hasDenyEntry(path, p); }
    int statAt(int dirFd, const char* name, struct stat* out) override
    {
        const int rc = m_real->statAt(dirFd, name, out);
        // The device number is shifted only after a successful look, so a failed call keeps its
        // error and its untouched buffer. One more than the real number is enough to differ from
        // the parent's.
        if (rc == 0 && m_name == name)
            out->st_dev += 1;
        return rc;
    }

private:
    std::shared_ptr<platform::FileFlags> m_real = platform::FileFlags::makeDefault();
    std::string m_name;
};

// Cannot tell the mount of one chosen folder once it is open, as on a system without mount ids.
class UnknownMountFlags : public platform::FileFlags {
public:
    // The leading slash makes the later suffix test match a whole name: "/mnt" fits ".../tree/mnt"
    // but not ".../tree/xmnt".
    explicit UnknownMountFlags(std::string name) : m_name("/" + std::move(name)) {}
    std::optional<Flags> flags(const std::string& path) override { return m_real->flags(path); }
    bool hasDenyEntry(const std::string& path, AclPermission p) override { return m_real->hasDenyEntry(path, p); }
    int statAt(int dirFd, const char* name, struct stat* out) override { return m_real->statAt(dirFd, name, out); }
    std::optional<uint64_t> mountId(int dirFd, const char* name) override
    {
        // An empty name asks about the open descriptor itself. Only then is the answer withheld; a
        // question by name still gets the real mount id, so the doubt arises after the folder has
        // been opened.
        if (name[0] == '\0')
            if (const auto where = HeldPath::locationOf(dirFd); where && where->ends_with(m_name))
                return std::nullopt;
        return m_real->mountId(dirFd, name);
    }

private:
    std::shared_ptr<platform::FileFlags> m_real = platform::FileFlags::makeDefault();
    std::string m_name;
};

// Forwards to the real calls, and once, right before the chosen look ("stat") or open of an entry
// of that name, lets the test change the tree: what a racing process does between two steps.
class BeforeStep : public platform::FileFlags {
public:
    // The step is "stat" or "open" and the name is one entry's. Both must match before the change
    // runs.
    BeforeStep(std::string step, std::string name, std::function<void()> change)
        : m_step(std::move(step)), m_name(std::move(name)), m_change(std::move(change))
    {
    }
    std::optional<Flags> flags(const std::string& path) override { return m_real->flags(path); }
    bool hasDenyEntry(const std::string& path, AclPermission p) override { return m_real->hasDenyEntry(path, p); }
    int statAt(int dirFd, const char* name, struct stat* out) override
    {
        // The change comes first and the real call second, so the caller receives the state after
        // the race, just as if another process had got in between.
        before("stat", name);
        return m_real->statAt(dirFd, name, out);
    }
    int openAt(int dirFd, const char* name, int flags) override
    {
        before("open", name);
        return m_real->openAt(dirFd, name, flags);
    }

private:
    void before(const char* step, const char* name)
    {
        // The callback is taken out of the member before it is called, so it runs once. Later
        // looks at the same name, and any that happen during the change, go straight to the real
        // call.
        if (m_change && m_step == step && m_name == name)
            std::exchange(m_change, nullptr)();
    }
    std::shared_ptr<platform::FileFlags> m_real = platform::FileFlags::makeDefault();
    std::string m_step;
    std::string m_name;
    std::function<void()> m_change;
};

} // namespace

TEST_F(SafeDeleteTest, EmptyListWritesNothing)
{
    // An empty batch must not even create the log: the last check is for the file, not for its
    // lines.
    const auto outcome = SafeDelete::deletePaths({});
    EXPECT_TRUE(outcome.removed.empty());
    EXPECT_EQ(outcome.releasedBytes, 0);
    EXPECT_TRUE(outcome.failed.empty());
    EXPECT_FALSE(outcome.cancelled);
    EXPECT_FALSE(fs::exists(log));
}

TEST_F(SafeDeleteTest, OutcomesAndAuditLines)
{
    const std::string file = work("file.bin");
    write(file, 4096);
    // Sizes are taken before the deletion because nothing is left to measure afterwards. They are
    // measured, not assumed to be 4096 or 10100, since the outcome is compared with the same
    // meter.
    const auto fileSize = SizeMeter::measure(file);
    ASSERT_TRUE(fileSize);
    const std::string folder = work("folder");
    fs::create_directories(folder + "/a/b");
    write(folder + "/a/b/data", 10000);
    write(folder + "/top", 100);
    const auto folderSize = SizeMeter::measure(folder);
    ASSERT_TRUE(folderSize);
    const std::string toSystem = work("to-etc");
    fs::create_symlink("/etc", toSystem);
    const std::string missing = work("missing");

    // Events are collected to show that each of the six paths reports once and in the order given,
    // whether it was removed or refused.
    std::vector<SafeDelete::Event> events;
    const auto outcome = SafeDelete::deletePaths({"relative/x", missing, "/proc/1/status", toSystem, file, folder},
        nullptr, [&](const SafeDelete::Event& e) { events.push_back(e); });

    // The missing path counts as removed, since the wanted state is already there. It adds nothing
    // to the released bytes, which are those of the file and the folder alone.
    const std::vector<std::string> removed = {missing, file, folder};
    EXPECT_EQ(outcome.removed, removed);
    EXPECT_EQ(outcome.releasedBytes, *fileSize + *folderSize);
    // Refusals keep the order of the input too. The link is refused because of where it leads,
    // although removing the link itself would not touch the target.
    const std::vector<CleanFailure> failed = {
        {"relative/x", "非绝对路径"},
        {"/proc/1/status", "路径校验未通过：系统关键路径"},
        {toSystem, "路径校验未通过：符号链接指向受保护的系统路径"},
    };
    EXPECT_EQ(outcome.failed, failed);
    ASSERT_EQ(events.size(), 6u);
    // Index 4 is the fifth input path, the file. Its event carries the measured size and no
    // reason.
    EXPECT_EQ(events[4], (SafeDelete::Event{file, true, *fileSize, std::nullopt}));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(fs::exists("/etc/hostname") || fs::exists("/etc/passwd"));

    // A removal is written down before it starts and once it is over; the relative path gets none.
    const auto lines = logLines();
    // One line for the missing path, one for each of the two rejected ones, and two each for the
    // file and the folder: 1 + 2 + 4 = 7.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(withoutTime(lines[0]), "permanent\t0\tok\t" + missing);
    EXPECT_EQ(withoutTime(lines[1]), "permanent\t0\trejected\t/proc/1/status");
    EXPECT_EQ(withoutTime(lines[2]), "permanent\t0\trejected\t" + toSystem);
    // The log holds whole KiB, rounded down: 4096 bytes are written as 4, and anything under 1024
    // as 0.
    EXPECT_EQ(withoutTime(lines[3]), "permanent\t" + std::to_string(*fileSize / 1024) + "\tbegin\t" + file);
    EXPECT_EQ(withoutTime(lines[4]), "permanent\t" + std::to_string(*fileSize / 1024) + "\tok\t" + file);
    EXPECT_EQ(withoutTime(lines[5]), "permanent\t" + std::to_string(*folderSize / 1024) + "\tbegin\t" + folder);
    EXPECT_EQ(withoutTime(lines[6]), "permanent\t" + std::to_string(*folderSize / 1024) + "\tok\t" + folder);
}

TEST_F(SafeDeleteTest, LogFolderAndFileArePrivate)
{
    // The first line creates both the folder and the file, so the modes checked below are the ones
    // set at creation. The arguments are status, size, path and kind, while the line itself begins
    // with the kind.
    SafeDelete::appendAuditLine("ok", "0", "/x", "permanent");
    struct stat folder {}, file {};
    ASSERT_EQ(::stat(fs::path(log).parent_path().c_str(), &folder), 0);
    ASSERT_EQ(::stat(log.c_str(), &file), 0);
    // The mask keeps the nine permission bits and drops the file type, which st_mode also holds.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(file.st_mode & 0777, 0600u);
}

TEST_F(SafeDeleteTest, HostileNamesCannotForgeLines)
{
    const std::string backslash = work("back\\slash");
    write(backslash, 10);
    // Written raw, this name would add fields to its own line and start a second one after the
    // newline.
    const std::string forged = work("x\tpermanent\t0\tok\tforged\nfake");
    const std::string carriage = work("cr\rname");
    write(forged, 10);
    write(carriage, 10);
    SafeDelete::deletePaths({backslash, forged, carriage});
    EXPECT_FALSE(fs::exists(backslash));
    EXPECT_TRUE(fs::exists(forged)); // control characters are refused by the path policy

    const auto lines = logLines();
    // The backslash name is removed and gets a begin and an ok line; the two names with control
    // characters are rejected with one line each.
    ASSERT_EQ(lines.size(), 4u);
    // The text after the last tab is the path field. That works only because tabs inside a path
    // are escaped. The single backslash of the name shows up doubled in the log.
    EXPECT_EQ(withoutTime(lines[0]).substr(withoutTime(lines[0]).rfind('\t') + 1), root + "/work/back\\\\slash");
    EXPECT_EQ(withoutTime(lines[1]).substr(withoutTime(lines[1]).rfind('\t') + 1), root + "/work/back\\\\slash");
    EXPECT_EQ(withoutTime(lines[2]), "permanent\t0\trejected\t" + root + "/work/x\\tpermanent\\t0\\tok\\tforged\\nfake");
    EXPECT_EQ(withoutTime(lines[3]), "permanent\t0\trejected\t" + root + "/work/cr\\rname");
    // Time, kind, size, status and path are five fields, so four tabs. A fifth would mean that a
    // name got through unescaped.
    for (const auto& line : lines)
        EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 4) << line;
}

TEST_F(SafeDeleteTest, LinksInsideATreeAreRemovedNotFollowed)
{
    const std::string outside = work("outside");
    fs::create_directories(outside + "/keep");
    write(outside + "/keep/precious", 100);
    const std::string tree = work("tree");
    fs::create_directories(tree + "/sub");
    write(tree + "/sub/junk", 100);
    // One link leads to a folder and one to a file, at different depths, because a removal that
    // followed either would reach the precious file.
    fs::create_symlink(outside, tree + "/sub/link-to-dir");
    fs::create_symlink(outside + "/keep/precious", tree + "/link-to-file");

    const auto outcome = SafeDelete::deletePaths({tree});
    EXPECT_TRUE(outcome.failed.empty());
    // symlink_status looks at the name itself. A plain exists would follow a link and report a
    // dangling one as gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
    EXPECT_TRUE(fs::exists(outside + "/keep/precious"));

    // A link given directly is removed itself.
    const std::string link = work("direct-link");
    fs::create_symlink(outside, link);
    // With a trailing slash the system resolves the link to its folder. The deletion must still
    // take the link itself, or the slash would turn it into a removal of the target.
    const std::string slashed = work("slashed-link");
    fs::create_symlink(outside, slashed);
    EXPECT_TRUE(SafeDelete::deletePaths({link, slashed + "/"}).failed.empty());
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    EXPECT_FALSE(fs::exists(fs::symlink_status(slashed)));
    EXPECT_TRUE(fs::exists(outside + "/keep/precious"));
}

TEST_F(SafeDeleteTest, NeverCrossesIntoAnotherDevice)
{
    const std::string tree = work("tree");
    struct Case {
        const char* name;
        std::shared_ptr<platform::FileFlags> files;
    };
    // A folder whose mount the system cannot tell counts as another mount: it might be one.
    const Case cases[] = {
        {"another device", std::make_shared<MountPointFlags>("mnt")},
        {"a mount that cannot be told", std::make_shared<UnknownMountFlags>("mnt")},
    };
    // The tree is planted again in each round, since the previous one may have removed the part
    // that lies on the same device.
    for (const auto& c : cases) {
        fs::create_directories(tree + "/mnt/inside");
        write(tree + "/mnt/inside/file", 100);
        write(tree + "/loose", 100);
        // Each round starts with an empty log so that exactly two lines can be expected.
        fs::remove(log);
        platform::FileFlags::Scoped fake(c.files);

        const auto outcome = SafeDelete::deletePaths({tree});
        ASSERT_EQ(outcome.failed.size(), 1u) << c.name;
        // Both cases give the same reason: a mount that cannot be identified is treated like one
        // known to be different.
        EXPECT_EQ(outcome.failed[0].reason, SafeDelete::errnoText(EXDEV)) << c.name;
        EXPECT_TRUE(fs::exists(tree + "/mnt/inside/file")) << c.name;
        const auto lines = logLines();
        // The begin line is there although the removal failed, and an error line closes it. A
        // begin without a closing line would mean that the removal was cut off.
        ASSERT_EQ(lines.size(), 2u) << c.name;
        EXPECT_NE(withoutTime(lines[0]).find("\tbegin\t" + tree), std::string::npos) << c.name;
        EXPECT_NE(withoutTime(lines[1]).find("\terror\t" + tree), std::string::npos) << c.name;
    }
}

TEST_F(SafeDeleteTest, AnObjectSwappedAfterItWasExaminedIsLeftAlone)
{
    const std::string path = work("swapped");
    fs::create_directories(path);
    write(path + "/inside", 10);
    struct stat examined {};
    // lstat describes the folder itself. removeItem receives this record to compare with what it
    // finds at the path later.
    ASSERT_EQ(::lstat(path.c_str(), &examined), 0);
    // The folder is replaced by a link to somewhere else after it was examined.
    fs::rename(path, work("moved"));
    fs::create_symlink(work("moved"), path);
    // A non-zero result is the refusal. Both the link now at the path and the folder it leads to
    // have to survive it.
    EXPECT_NE(SafeDelete::removeItem(path, &examined), 0);
    EXPECT_TRUE(fs::exists(fs::symlink_status(path)));
    EXPECT_TRUE(fs::exists(work("moved/inside")));
}

// A folder changed by someone else while it is removed: exchanged with another folder between the
// look and the open, moved elsewhere or its name given to another folder while it is emptied. What
// the removal did not examine is never touched; the item is refused as replaced.
TEST_F(SafeDeleteTest, FoldersChangedDuringTheRemovalAreLeftAlone)
{
    const std::string tree = work("tree");
    const std::string other = work("other");
    // The exchange is a single step in which neither name is ever absent, so the deletion cannot
    // notice it through a missing path.
    const auto exchange = [](const std::string& a, const std::string& b) {
        ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
    };
    const auto holds = [](const std::string& path) { return fs::exists(path) && test::readText(path) == "precious"; };
    // Each case plants a tree, names the step and entry at which the race happens, makes the
    // change, and then says whether the foreign content is still intact.
    struct Case {
        const char* name;
        std::function<void()> plant;
        std::string step, entry;
        std::function<void()> change;
        std::function<bool()> kept;
    };
    const Case cases[] = {
        {"the folder given, exchanged before it is opened",
            [&] {
                // After the exchange the precious file sits under the name being deleted, and the
                // examined folder under the other one. It may be found in either place, so both
                // are accepted.
                fs::create_directories(tree);
                write(tree + "/junk", 10);
                fs::create_directories(other);
                test::writeText(other + "/keep", "precious");
            },
            "open", "tree", [&] { exchange(tree, other); },
            [&] { return holds(tree + "/keep") || holds(other + "/keep"); }},
        {"a folder inside, exchanged before it is opened",
            [&] {
                fs::create_directories(tree + "/sub");
                write(tree + "/sub/junk", 10);
                fs::create_directories(other);
                test::writeText(other + "/keep", "precious");
            },
            "open", "sub", [&] { exchange(tree + "/sub", other); },
            [&] { return holds(tree + "/sub/keep") || holds(other + "/keep"); }},
        // Whatever order the folder lists its entries in, some of the names beside "a" come after
        // it: a removal that went back up into the wrong folder would meet them there.
        {"a folder moved elsewhere while it is emptied",
            [&] {
                // Once "a" has moved, its parent is the other folder. A removal that climbed with
                // ".." would carry on there and meet entries with the very names it expects.
                fs::create_directories(tree + "/a/b");
                write(tree + "/a/b/junk", 10);
                fs::create_directories(other);
                // The names z0 to z49 exist on both sides, with junk in one and precious text in
                // the other, so a wrong folder shows up as lost content.
                for (int i = 0; i < 50; ++i) {
                    write(tree + "/z" + std::to_string(i), 10);
                    test::writeText(other + "/z" + std::to_string(i), "precious");
                }
            },
            "open", "b", [&] { fs::rename(tree + "/a", other + "/a"); },
            [&] {
                for (int i = 0; i < 50; ++i)
                    if (!holds(other + "/z" + std::to_string(i)))
                        return false;
                return true;
            }},
        {"a folder whose name is given to another folder while it is emptied",
            [&] {
                fs::create_directories(tree + "/a");
                write(tree + "/a/junk", 10);
            },
            "stat", "junk",
            [&] {
                // The folder being emptied keeps its identity under a new name, while "a" now
                // belongs to an empty folder. Removing "a" by name alone would succeed on the
                // wrong one, so its survival is the check.
                fs::rename(tree + "/a", tree + "/a-moved");
                fs::create_directory(tree + "/a");
                test::writeText(tree + "/a-marker", "precious");
            },
            [&] { return fs::is_directory(tree + "/a") && holds(tree + "/a-marker"); }},
    };
    for (const auto& c : cases) {
        // Refused trees stay on disk, so both are cleared before the next case is planted.
        fs::remove_all(tree);
        fs::remove_all(other);
        c.plant();
        SafeDelete::Outcome outcome;
        {
            platform::FileFlags::Scoped scoped(std::make_shared<BeforeStep>(c.step, c.entry, c.change));
            outcome = SafeDelete::deletePaths({tree});
        }
        EXPECT_TRUE(c.kept()) << c.name;
        EXPECT_TRUE(outcome.removed.empty()) << c.name;
        ASSERT_EQ(outcome.failed.size(), 1u) << c.name;
        // EAGAIN is the code for an item that was replaced under way, and all four races must end
        // in it.
        EXPECT_EQ(outcome.failed[0].reason, SafeDelete::errnoText(EAGAIN)) << c.name;
    }
}

TEST_F(SafeDeleteTest, UnexaminablePathsFailInsteadOfCountingAsGone)
{
    // The link points at itself, so any path through it fails with ELOOP. That says nothing about
    // whether the file exists, so it must not be counted as gone like a missing path.
    const std::string loop = work("loop");
    fs::create_symlink(loop, loop);
    const std::string looped = loop + "/file";
    // 300 characters exceed the 255 bytes that common Linux file systems allow for one name.
    const std::string longName = work(std::string(300, 'n'));
    const auto outcome = SafeDelete::deletePaths({looped, longName});
    EXPECT_TRUE(outcome.removed.empty());
    const std::vector<CleanFailure> failed = {{looped, SafeDelete::errnoText(ELOOP)}, {longName, "路径过长"}};
    EXPECT_EQ(outcome.failed, failed);
    const auto lines = logLines();
    ASSERT_EQ(lines.size(), 2u);
    // No size could be measured, so the field says "unknown" and not 0, which would claim an empty
    // item.
    EXPECT_EQ(withoutTime(lines[0]), "permanent\tunknown\terror\t" + looped);
}

TEST_F(SafeDeleteTest, CancellationStopsBeforeTheNextPath)
{
    std::vector<std::string> paths;
    for (int i = 0; i < 5; ++i) {
        paths.push_back(work("f" + std::to_string(i)));
        write(paths.back(), 10);
    }
    auto token = makeCancelToken();
    // Cancelled before the start: no path is touched, nothing is logged, and the outcome still
    // says that it was cancelled.
    token->cancel();
    auto outcome = SafeDelete::deletePaths(paths, token);
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_TRUE(outcome.removed.empty());
    EXPECT_TRUE(logLines().empty());

    token = makeCancelToken();
    int seen = 0;
    outcome = SafeDelete::deletePaths(paths, token, [&](const SafeDelete::Event&) {
        // The event comes after its path is finished, so the third one still counts as removed.
        // The token is looked at before the fourth, which leaves f3 in place.
        if (++seen == 3)
            token->cancel();
    });
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_EQ(outcome.removed.size(), 3u);
    EXPECT_TRUE(fs::exists(paths[3]));
    // Three removals with a begin and an ok line each.
    EXPECT_EQ(logLines().size(), 6u);
}

TEST_F(SafeDeleteTest, ConcurrentWritersLeaveWholeLines)
{
    // A line comes to 3033 characters: 21 of time and tab, 11 for kind, size and status, and 3001
    // of path. Long lines make it likelier that two writers would mix if a line were written in
    // pieces.
    const std::string longPath = "/" + std::string(3000, 'p');
    auto writer = [&] {
        for (int i = 0; i < 200; ++i)
            SafeDelete::appendAuditLine("ok", "1", longPath, "trash");
    };
    {
        // Both threads are joined at the end of this block, so the log is complete before it is
        // read. Two writers with 200 lines each give the 400 expected.
        std::jthread a(writer), b(writer);
    }
    const auto lines = logLines();
    ASSERT_EQ(lines.size(), 400u);
    for (const auto& line : lines)
        EXPECT_EQ(withoutTime(line), "trash\t1\tok\t" + longPath);
}

// Needs an unprivileged user: root may list and remove anything.
TEST_F(SafeDeleteTest, RemovalAsAnOrdinaryUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to switch to the user nobody";
    // The user nobody has to pass through both folders to reach the items. Write permission is not
    // given, which is what makes the first item fail.
    fs::permissions(root, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    fs::permissions(root + "/work", fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    // In a folder of root's: refused by the system, with its reason.
    const std::string rootOwned = work("root-owned");
    write(rootOwned, 10);
    // In a folder nobody may write to and search but not list: removable all the same.
    const std::string folder = work("write-only");
    fs::create_directories(folder);
    const std::string junk = folder + "/junk";
    write(junk, 10);
    ASSERT_EQ(::chown(folder.c_str(), test::kNobody, test::kNogroup), 0);
    // Mode 0300 allows writing and searching but not reading. A file can be unlinked by its name
    // there, so the deletion must not depend on listing the parent folder.
    ASSERT_EQ(::chmod(folder.c_str(), 0300), 0);
    // A tree of nobody's holding a folder of root's with a file in it: the file that cannot go
    // names the reason, not the folder left behind it.
    const std::string tree = work("tree");
    fs::create_directories(tree + "/sealed");
    write(tree + "/sealed/inside", 10);
    // Only the top folder changes owner. The sealed folder inside stays root's, so its file cannot
    // be unlinked and the tree cannot be emptied.
    ASSERT_EQ(::chown(tree.c_str(), test::kNobody, test::kNogroup), 0);

    // The outcome is turned into text inside the call because a string is what comes back from it.
    // Failures are written first, which is why junk, second in the input, is last in the expected
    // text.
    const std::string result = test::runAsNobody([&] {
        const auto outcome = SafeDelete::deletePaths({rootOwned, junk, tree});
        std::string out;
        for (const auto& failure : outcome.failed)
            out += failure.path + ": " + failure.reason + "\n";
        for (const auto& path : outcome.removed)
            out += path + ": removed\n";
        return out;
    });
    // The tree's reason is missing access, from the file inside. Reporting the later failure to
    // remove a folder that is not empty would hide the cause.
    EXPECT_EQ(result, rootOwned + ": 没有访问权限\n" + tree + ": 没有访问权限\n" + junk + ": removed\n");
    EXPECT_TRUE(fs::exists(rootOwned));
    EXPECT_FALSE(fs::exists(junk));
    EXPECT_TRUE(fs::exists(tree + "/sealed/inside"));
}

TEST(SafeDeleteMessages, ErrnoTexts)
{
    zelvo::testing::ScopedLanguage language{AppLanguage::zhHans};
    EXPECT_EQ(SafeDelete::errnoText(EACCES), "没有访问权限");
    EXPECT_EQ(SafeDelete::errnoText(EPERM), "操作不被允许（文件受系统保护，或属于其他用户）");
    EXPECT_EQ(SafeDelete::errnoText(ENOTEMPTY), "目录不为空（删除过程中有新文件写入）");
    // A code without a text of its own falls back to the general message with its number.
    EXPECT_EQ(SafeDelete::errnoText(45), "删除失败（错误码 45）");
    EXPECT_EQ(SafeDelete::deletionErrorReason(std::error_code(EBUSY, std::generic_category())), "文件正在被使用");
    // The backslash is escaped as well; otherwise a name holding a backslash and a "t" would look
    // the same in the log as one holding a tab.
    EXPECT_EQ(SafeDelete::escapeAuditField("a\\b\tc\nd\re"), "a\\\\b\\tc\\nd\\re");
}

// The audit log is never written through a link or into anything but a regular file; a line that
// cannot be written makes the outcome say so, and the deletion goes on.
TEST_F(SafeDeleteTest, AuditLogIsNeverReachedThroughALinkAndALostLineIsTold)
{
    fs::create_directories(fs::path(log).parent_path());
    const std::string elsewhere = root + "/elsewhere.txt";
    test::writeText(elsewhere, "keep");
    // The log's name now leads to another file. Its content is read back later to show that
    // nothing was added through the link.
    fs::create_symlink(elsewhere, log);
    const std::string file = work("junk");
    write(file, 10);
    const auto outcome = SafeDelete::deletePaths({file});
    EXPECT_EQ(outcome.removed, std::vector<std::string>{file});
    // The file is removed even though its lines could not be written; the flag is how the caller
    // learns of the gap.
    EXPECT_TRUE(outcome.auditIncomplete);
    EXPECT_EQ(test::readText(elsewhere), "keep");
    EXPECT_NE(SafeDelete::auditWarning().find(log), std::string::npos);

    fs::remove(log);
    // Opening a FIFO for writing normally waits until something reads from it, so a plain open
    // would hang the deletion here.
    ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
    EXPECT_FALSE(SafeDelete::appendAuditLine("ok", "0", "/x", "permanent")) << "a FIFO is never waited on";
    fs::remove(log);
    // The log's own folder reached through a link is refused as well.
    fs::rename(fs::path(log).parent_path(), root + "/audit-real");
    // The log's last component is an ordinary name now and the link is one level up, so checking
    // the file alone would not be enough.
    fs::create_directory_symlink(root + "/audit-real", fs::path(log).parent_path());
    EXPECT_FALSE(SafeDelete::appendAuditLine("ok", "0", "/x", "permanent"));
    // Takes away the link only, not the folder it leads to. The next append then creates the audit
    // folder afresh and succeeds.
    fs::remove(fs::path(log).parent_path());
    EXPECT_TRUE(SafeDelete::appendAuditLine("ok", "0", "/x", "permanent"));
    // The flag belongs to one outcome: earlier lost lines do not carry over to a later call.
    EXPECT_FALSE(SafeDelete::deletePaths({work("none")}).auditIncomplete);

    // A line lost for the first item is told although the lines of the next ones are written.
    fs::remove(log);
    fs::create_symlink(elsewhere, log);
    const std::string first = work("first"), second = work("second");
    write(first, 10);
    write(second, 10);
    // The first item's event arrives after its lines were lost. Removing the link there lets the
    // second item's begin and ok lines reach a new log, yet the outcome for the whole batch must
    // stay marked.
    const auto mixed = SafeDelete::deletePaths({first, second}, nullptr, [&](const SafeDelete::Event&) {
        if (fs::is_symlink(log))
            fs::remove(log);
    });
    EXPECT_EQ(mixed.removed, (std::vector<std::string>{first, second}));
    EXPECT_TRUE(mixed.auditIncomplete);
    EXPECT_EQ(logLines().size(), 2u) << "the second item's lines";
    EXPECT_EQ(test::readText(elsewhere), "keep");
}

// A tree of any depth goes with a few descriptors open at a time: 30,000 levels under a limit of
// 64 open files, where one descriptor per level (or one stack frame per level) ran out long before.
TEST_F(SafeDeleteTest, VeryDeepTreesGoWithAFewDescriptors)
{
    constexpr int kLevels = 30000;
    const std::string top = work("deep");
    fs::create_directories(top);
    // The tree is built from descriptors because the full path, about 60,000 characters, is far
    // longer than the system accepts in one call.
    int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (int level = 0; level < kLevels && fd >= 0; ++level) {
        // Levels 0, 1000 and so on up to 29000 get a file, 30 in all, so the removal also meets
        // files on its way and not just a chain of folders.
        if (level % 1000 == 0)
            ::close(::openat(fd, "junk", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
        ::mkdirat(fd, "d", 0755);
        // The child is opened before its parent is closed, so two descriptors are enough. A failed
        // open leaves -1, which ends the loop and is caught by the assertion after it.
        const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = next;
    }
    ASSERT_GE(fd, 0);
    ::close(fd);

    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    struct rlimit tight = saved;
    // Only the soft limit is lowered, which lets the process raise it again afterwards. This
    // happens after the tree is built and is undone before the checks.
    tight.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    const auto outcome = SafeDelete::deletePaths({top});
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(outcome.removed, std::vector<std::string>{top});
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(outcome.failed.empty()) << outcome.failed.front().reason;
    EXPECT_FALSE(fs::exists(top));
}

// Every code the gate can meet has a reason of its own in every language, not the bare number.
TEST(SafeDeleteMessages, EveryCodeTheGateMeetsHasItsReasonInEveryLanguage)
{
    const int codes[] = {EPERM, ENOENT, EIO, EACCES, EBUSY, EROFS, ENAMETOOLONG, ENOTEMPTY, EXDEV, EMFILE, ENFILE, ENOSPC,
        EDQUOT, ELOOP, ENOTDIR, EISDIR, EINVAL, EAGAIN, ENOMEM, EEXIST, ESTALE, ETXTBSY, EOPNOTSUPP, ENOSYS, ENOTCONN,
        ETIMEDOUT, EHOSTDOWN, EHOSTUNREACH, ECONNABORTED, ECONNRESET, ENOLINK, EREMOTEIO, EUCLEAN, EMLINK, EFBIG, EOVERFLOW,
        ENXIO, ENODEV, ENOMEDIUM, EINTR};
    for (AppLanguage language : allAppLanguages()) {
        if (language == AppLanguage::system)
            continue;
        zelvo::testing::ScopedLanguage scoped(language);
        for (int code : codes) {
            // Kept as a string of its own, so it stays in this language when the language is
            // switched further down.
            const std::string text = SafeDelete::errnoText(code);
            // The general message is built in the same language with the same number, so equality
            // would mean that the code has no reason of its own.
            EXPECT_NE(text, L("删除失败（错误码 {0}）", code)) << toString(language) << " " << code;
            // Simplified Chinese is the source itself, and a text may read the same in both
            // scripts, so neither can be tested for being untranslated this way.
            if (language != AppLanguage::zhHans && language != AppLanguage::zhHant) {
                zelvo::testing::ScopedLanguage source(AppLanguage::zhHans);
                EXPECT_NE(text, SafeDelete::errnoText(code)) << toString(language) << " " << code << " untranslated";
            }
        }
    }
}
