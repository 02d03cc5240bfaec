#include "safety/PathPolicy.h"

#include "I18nTesting.h"
#include "SafetyFakes.h"
#include "TestEnv.h"
#include "safety/LiveCacheGuard.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

using namespace zelvo;
using PathPolicy::Verdict;
using Reason = PathRejectionReason;
namespace fs = std::filesystem;

namespace zelvo::PathPolicy {
void PrintTo(const Verdict& v, std::ostream* os)
{
    *os << (v.isAllowed() ? std::string("allowed") : "rejected(" + std::to_string(static_cast<int>(v.reason)) + ", " + v.message + ")");
}
} // namespace zelvo::PathPolicy

namespace {

// A demo home judged as an ordinary folder wherever the checkout lies (a temporary folder too), an
// idle open-file lister and a guard that sees no running process.
class PathPolicyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(work.path().empty());
        ordinary.emplace(work.path());
        home = work / "home";
        fs::create_directories(home + "/.ssh");
        fs::create_directories(home + "/Library/Caches");
        fs::create_directories(home + "/Downloads/sub");
        env.set("ZELVO_CAPTURE", "1");
        env.set("ZELVO_DEMO_HOME", home);
        env.set("ZELVO_DATA_DIR", work / "data");
    }

    Verdict check(const std::string& path) { return PathPolicy::validate(path, &guard); }

    zelvo::testing::ScopedLanguage language{AppLanguage::zhHans};
    test::WorkDir work;
    std::optional<PathPolicy::ScopedOrdinaryFolder> ordinary;
    std::string home;
    test::ScopedEnv env;
    std::shared_ptr<test::FakeOpenFiles> open = std::make_shared<test::FakeOpenFiles>();
    platform::OpenFiles::Scoped openGuard{open};
    LiveCacheGuard guard{std::vector<std::string>{}};
};

Verdict unsafe(const char* text) { return Verdict::rejected(Reason::unsafe, text); }
Verdict inUse(const char* text) { return Verdict::rejected(Reason::inUse, text); }
// Kept by the protection list: not in use, kept.
Verdict kept(const char* text) { return Verdict::rejected(Reason::protectedData, text); }

std::string describe(const Verdict& v)
{
    return v.isAllowed() ? "allowed" : "rejected: " + v.message;
}

void touch(const std::string& path) { std::ofstream(path) << "x"; }

} // namespace

TEST_F(PathPolicyTest, TableOfPaths)
{
    const std::string H = home;
    struct Case {
        std::string path;
        Verdict expected;
    };
    const Case cases[] = {
        {"", unsafe("空路径")},
        {"relative/file", unsafe("必须是绝对路径")},
        {"/a/../b", unsafe("不允许路径遍历")},
        {"/..", unsafe("不允许路径遍历")},
        {H + "/a..b", Verdict::allowed()},
        {H + "/line\nfeed", unsafe("路径包含控制字符")},
        {H + "/tab\there", unsafe("路径包含控制字符")},
        {H + "/c1\xC2\x85", unsafe("路径包含控制字符")},
        {H + "/nul" + std::string(1, '\0') + "x", unsafe("路径包含控制字符")},
        {H + "/unit\x1Fseparator", unsafe("路径包含控制字符")},
        {H + "/delete\x7F", unsafe("路径包含控制字符")},
        {H + "/a space", Verdict::allowed()},
        // The home folder in any spelling.
        {"/" + H + "/./", unsafe("系统关键路径")},
        {"/", unsafe("系统关键路径")},
        {"/tmp", unsafe("系统关键路径")},
        {"/tmp/zelvo-policy-file", Verdict::allowed()},
        {"/usr/local", unsafe("系统关键路径")},
        {"/usr/local/share/zelvo-x", Verdict::allowed()},
        {"/usr/local/share/TCC", kept("受保护的系统或应用数据")},
        {"/private/var/db/receipts/com.example.pkg.bom", Verdict::allowed()},
        {"/private/var/db/receipts/sub/com.example.pkg.bom", unsafe("系统关键路径")},
        {"/System/Library/Caches/com.apple.coresymbolicationd/data/x", Verdict::allowed()},
        {"/Applications/Foo.app/Contents/MacOS/Foo", Verdict::rejected(Reason::signedAppResource, "应用自身的文件，删除会损坏应用")},
        {"/Applications/Foo.APP/contents/x", Verdict::rejected(Reason::signedAppResource, "应用自身的文件，删除会损坏应用")},
        {"/Applications/Foo.app", Verdict::allowed()},
        {"/Users/alice", unsafe("系统关键路径")},
        {"/USERS/Alice", unsafe("系统关键路径")},
        {"/private/var/db/powerlog/Library/PerfPowerTelemetry/BackgroundProcessing/CurrentBackgroundProcessingDB.BGSQL-shm",
            inUse("系统服务正在使用的数据库")},
        {"/tmp/com.crowdstrike.falcon/x", inUse("安全软件的受保护缓存")},
        {H + "/.ssh/id_rsa", kept("受保护的系统或应用数据")},
        {H + "/Downloads/movie.crdownload", Verdict::allowed()},
        {H + "/Downloads/sub/movie.part", Verdict::allowed()},
        // An entry of the Trash skips the protection list; deeper items do not.
        {H + "/.local/share/Trash/files/com.apple.thing", Verdict::allowed()},
        {H + "/.local/share/Trash/info/com.apple.thing.trashinfo", Verdict::allowed()},
        {H + "/.local/share/Trash/files/folder/com.apple.thing", kept("受保护的系统或应用数据")},
        {"/tmp/zelvo-usb/.Trash-1000/files/com.apple.thing", Verdict::allowed()},
        {"/etc/.Trash-0/files/passwd", unsafe("系统关键路径")},
        // The system's crash folder: reports in it are judged like logs, the folder itself is kept.
        {"/var/crash", unsafe("系统关键路径")},
        {"/var/crash/_usr_bin_tool.0.crash", Verdict::allowed()},
        // This platform's system folders.
        {"/etc", unsafe("系统关键路径")},
        {"/etc/passwd", unsafe("系统关键路径")},
        {"/ETC/passwd", unsafe("系统关键路径")},
        {"/boot/vmlinuz", unsafe("系统关键路径")},
        {"/proc/1/status", unsafe("系统关键路径")},
        {"/sys/kernel", unsafe("系统关键路径")},
        {"/run/user/0/x", unsafe("系统关键路径")},
        {"/usr/bin/ls", unsafe("系统关键路径")},
        {"/dev/null", unsafe("系统关键路径")},
        {"/srv/www/index.html", unsafe("系统关键路径")},
        {"/var", unsafe("系统关键路径")},
        {"/var/lib/dpkg/status", unsafe("系统关键路径")},
        {"/var/tmp", unsafe("系统关键路径")},
        {"/var/tmp/zelvo-x", Verdict::allowed()},
        {"/home", unsafe("系统关键路径")},
        {"/home/alice", unsafe("系统关键路径")},
        {"/HOME/Alice", unsafe("系统关键路径")},
        {"/root", unsafe("系统关键路径")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(check(c.path), c.expected) << "path " << c.path << " got " << describe(check(c.path));

    // Folders that may be links to /usr here are refused through the link rules or directly.
    for (const char* path : {"/bin/sh", "/sbin/init", "/lib/x", "/lib64/x", "/bin", "/lib"}) {
        const Verdict v = check(path);
        EXPECT_FALSE(v.isAllowed()) << path;
        EXPECT_EQ(v.reason, Reason::unsafe) << path << " got " << describe(v);
    }
}

TEST_F(PathPolicyTest, SymbolicLinksAreJudgedByTheirTargets)
{
    const std::string caches = home + "/Library/Caches";
    touch(caches + "/plain.txt");
    fs::create_symlink("/System/Library", caches + "/to-system");
    fs::create_symlink("/etc", caches + "/to-etc");
    fs::create_symlink(home + "/.ssh", caches + "/to-ssh");
    fs::create_symlink("plain.txt", caches + "/to-plain");
    fs::create_symlink(home + "/.ssh", home + "/ssh-dir");
    fs::create_symlink("/etc", home + "/etc-dir");
    fs::create_symlink("/usr", home + "/usr-dir");
    fs::create_symlink("/tmp/../etc", caches + "/to-etc-dotted");
    fs::create_symlink(caches, home + "/caches-dir");
    fs::create_symlink("../../.ssh", caches + "/up-to-ssh");
    fs::create_symlink("/home", home + "/homes-dir");

    EXPECT_EQ(check(caches + "/to-system"), unsafe("符号链接指向受保护的系统路径"));
    EXPECT_EQ(check(caches + "/to-etc"), unsafe("符号链接指向受保护的系统路径"));
    EXPECT_EQ(check(caches + "/to-ssh"), kept("解析后落入受保护路径"));
    EXPECT_EQ(check(caches + "/to-plain"), Verdict::allowed());
    EXPECT_EQ(check(caches + "/to-etc-dotted"), unsafe("符号链接指向受保护的系统路径")) << "\"..\" is resolved first";
    // A relative target counts from where its link really is, not from the way the path took.
    EXPECT_EQ(check(home + "/caches-dir/up-to-ssh"), kept("解析后落入受保护路径"));
    // A path whose parent is reached through a link.
    EXPECT_EQ(check(home + "/ssh-dir/id_rsa"), kept("解析后落入受保护路径"));
    EXPECT_EQ(check(home + "/etc-dir/passwd"), unsafe("解析后落入系统关键路径"));
    // A critical root reached through another form of its path: same device and inode.
    EXPECT_TRUE(PathPolicy::systemZone(home + "/usr-dir"));
    EXPECT_TRUE(PathPolicy::systemZone(home + "/usr-dir/share"));
    // Any account's home folder, reached through another form of the folder holding them.
    EXPECT_TRUE(PathPolicy::systemZone(home + "/homes-dir/someone"));
}

TEST_F(PathPolicyTest, UnfinishedDownloadHeldOpenIsRefused)
{
    const std::string partial = home + "/Downloads/movie.crdownload";
    touch(partial);
    open->hold(home + "/Downloads/other.part", "browser");
    // A guard that reads the (fake) system, since the demo home keeps the fixed one from probing.
    env.unset("ZELVO_CAPTURE");
    env.set("HOME", home);
    LiveCacheGuard live{std::vector<std::string>{}};
    live.setHeldIndexFreshness({});
    EXPECT_EQ(PathPolicy::validate(partial, &live), Verdict::allowed());
    open->hold(partial, "browser");
    live.beginBatch();
    EXPECT_EQ(PathPolicy::validate(partial, &live), inUse("正在使用或受安全策略保护"));
    open->failing = true; // /proc unreadable: doubt refuses
    LiveCacheGuard blind{std::vector<std::string>{}};
    EXPECT_EQ(PathPolicy::validate(partial, &blind), inUse("正在使用或受安全策略保护"));
}

// A home folder kept in a temporary folder keeps its protection there: the folder itself and its
// protected trees are refused however they are written, while ordinary junk beside them is not; a
// file held open there is asked about by its own name. The same holds where the folder is judged as
// an ordinary one (a checkout in a temporary folder), with paths written with "/private" too.
TEST(PathPolicyTemporaryHome, HomeAndItsProtectedTreesStayProtected)
{
    zelvo::testing::ScopedLanguage language{AppLanguage::zhHans};
    test::TempDir tmp;
    test::ScopedEnv env;
    const std::string home = (tmp / "home").string();
    fs::create_directories(home + "/.ssh");
    fs::create_directories(home + "/Library/Caches/com.example");
    touch(home + "/Library/Caches/com.example/held.log");
    env.set("ZELVO_CAPTURE", "1");
    env.set("ZELVO_DEMO_HOME", home);
    env.set("ZELVO_DATA_DIR", (tmp / "data").string());
    auto open = std::make_shared<test::FakeOpenFiles>();
    open->hold(home + "/Library/Caches/com.example/held.log", "editor");
    platform::OpenFiles::Scoped openGuard{open};
    LiveCacheGuard guard{std::vector<std::string>{}};
    const std::string privateForm = "/private" + home;
    struct Case {
        std::string path;
        Verdict expected;
    };
    const Case cases[] = {
        {home, unsafe("系统关键路径")},
        {home + "/", unsafe("系统关键路径")},
        {privateForm, unsafe("系统关键路径")},
        {home + "/.ssh", kept("受保护的系统或应用数据")},
        {home + "/.ssh/id_ed25519", kept("受保护的系统或应用数据")},
        {privateForm + "/.ssh/id_ed25519", kept("受保护的系统或应用数据")},
        {home + "/Library/Caches/com.example", inUse("正在使用或受安全策略保护")},
        {home + "/Library/Caches/com.example/held.log", inUse("正在使用或受安全策略保护")},
        {home + "/Library/Caches/com.example/other.log", Verdict::allowed()},
        {(tmp / "beside-the-home").string(), Verdict::allowed()},
    };
    for (const bool ordinary : {false, true}) {
        std::optional<PathPolicy::ScopedOrdinaryFolder> judgedOrdinary;
        if (ordinary)
            judgedOrdinary.emplace(tmp.path().string());
        for (const auto& c : cases)
            EXPECT_EQ(PathPolicy::validate(c.path, &guard), c.expected) << c.path << (ordinary ? " (ordinary folder)" : "");
    }
}

TEST(PathPolicyHelpers, NormalizeParentAliasAndTests)
{
    EXPECT_EQ(PathPolicy::normalize("//a///b/./c/./"), "/a/b/c");
    EXPECT_EQ(PathPolicy::normalize("/."), "/");
    EXPECT_EQ(PathPolicy::normalize("/a/b/."), "/a/b");
    EXPECT_EQ(PathPolicy::parentOf("/a/b"), "/a");
    EXPECT_EQ(PathPolicy::parentOf("/a"), "/");
    EXPECT_EQ(PathPolicy::parentOf("a"), "/");
    EXPECT_EQ(PathPolicy::privateAlias("/tmp"), "/private/tmp");
    EXPECT_EQ(PathPolicy::privateAlias("/var/x"), "/private/var/x");
    EXPECT_EQ(PathPolicy::privateAlias("/tmpfoo"), "/tmpfoo");
    EXPECT_TRUE(PathPolicy::isSQLiteDatabasePath("/a/x.DB-wal"));
    EXPECT_TRUE(PathPolicy::isSQLiteDatabasePath("/a/x.sqlite3-journal"));
    EXPECT_FALSE(PathPolicy::isSQLiteDatabasePath("/a/x.db-WAL"));
    EXPECT_TRUE(PathPolicy::isLanguageResource("/A/X.app/Contents/Resources/en.lproj/x"));
    EXPECT_FALSE(PathPolicy::isLanguageResource("/A/en.lproj/X.app/Contents/x"));
    EXPECT_TRUE(PathPolicy::isCriticalDeletionPath("/etc/hosts"));
    EXPECT_FALSE(PathPolicy::isCriticalDeletionPath("/tmp/x"));
    EXPECT_TRUE(PathPolicy::exists("/"));
    EXPECT_FALSE(PathPolicy::exists("/no/such/zelvo/path"));
}

namespace {

// Lexical form of a path, independent of the policy's own code.
std::string lexical(const std::string& path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        std::string piece = path.substr(start, end - start);
        if (!piece.empty() && piece != ".")
            parts.push_back(piece);
        start = end + 1;
    }
    std::string out;
    for (const auto& p : parts)
        out += "/" + p;
    return out.empty() ? "/" : out;
}

bool under(const std::string& path, const std::string& root) { return path == root || path.rfind(root + "/", 0) == 0; }

// Inside a system folder of this machine, apart from the zones meant to be cleaned.
bool insideCriticalZone(const std::string& raw)
{
    std::string p = lexical(raw);
    for (const char* exact : {"/", "/home", "/root", "/tmp", "/var", "/var/tmp", "/usr/local"})
        if (p == exact)
            return true;
    if (p.rfind("/home/", 0) == 0 && p.find('/', 6) == std::string::npos)
        return true;
    if (under(p, "/usr/local") || under(p, "/var/tmp") || under(p, "/var/log"))
        return false;
    for (const char* root : {"/bin", "/boot", "/dev", "/etc", "/lib", "/lib64", "/proc", "/run", "/sbin", "/srv",
             "/sys", "/usr", "/var"})
        if (under(p, root))
            return true;
    return false;
}

std::string randomPath(std::mt19937& rng)
{
    static const std::vector<std::string> pieces = {"/", "//", "/./", "/.", ".", "..", "/..", "usr", "etc", "bin",
        "lib", "var", "tmp", "home", "root", "proc", "sys", "dev", "run", "srv", "boot", "sbin", "local", "log",
        "private", "Users", "USR", "ETC", "Library", "Caches", ".app/Contents/", "x", "a b", "\n", "\t", "\x7f",
        "\xC2\x85", "\xFF", "\xC3\xA9", std::string(1, '\0'), "~", "*", "?", "[", "-wal", ".db", ".crdownload"};
    std::uniform_int_distribution<size_t> count(0, 12), pick(0, pieces.size() - 1), byte(0, 255), mode(0, 9);
    std::string out;
    if (mode(rng) != 0)
        out = "/";
    const size_t n = count(rng);
    for (size_t i = 0; i < n; ++i) {
        if (mode(rng) == 0)
            out += static_cast<char>(byte(rng));
        else
            out += pieces[pick(rng)];
    }
    return out;
}

void fuzzWithSeed(uint32_t seed, int iterations)
{
    std::mt19937 rng(seed);
    LiveCacheGuard guard{std::vector<std::string>{}};
    int allowed = 0;
    for (int i = 0; i < iterations; ++i) {
        const std::string path = randomPath(rng);
        const Verdict verdict = PathPolicy::validate(path, &guard);
        if (verdict.isAllowed()) {
            ++allowed;
            ASSERT_FALSE(insideCriticalZone(path)) << "seed " << seed << " allowed " << ::testing::PrintToString(path);
        }
    }
    // The generator must reach the allowed side too, or the property says nothing.
    EXPECT_GT(allowed, iterations / 50) << "seed " << seed;
}

} // namespace

// Arbitrary byte strings never crash the policy and never get a system folder allowed.
TEST(PathPolicyFuzz, ArbitraryBytesNeverAllowCriticalPaths)
{
    auto open = std::make_shared<test::FakeOpenFiles>();
    platform::OpenFiles::Scoped openGuard(open);
    fuzzWithSeed(20261216u, 20000);
    std::random_device device;
    for (int round = 0; round < 3; ++round)
        fuzzWithSeed(device(), 3000);
}
