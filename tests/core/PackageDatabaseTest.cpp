#include "DpkgFixture.h"
#include "LinuxHome.h"
#include "TestEnv.h"
#include "apps/AppCatalog.h"
#include "apps/DpkgDatabase.h"
#include "base/CancelToken.h"
#include "platform/PackageDatabase.h"
#include "records/UninstallRecords.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include <unistd.h>

using namespace zelvo;
using platform::PackageDatabase;
namespace fs = std::filesystem;

namespace {

constexpr const char* kDpkgQuery = "/usr/bin/dpkg-query";

const std::string kApps = "/usr/share/applications/";

// Answers from a table, or none when failing; remembers every question.
class FakePackageDatabase : public PackageDatabase {
public:
    std::map<std::string, platform::InstalledPackage> owned;
    bool failing = false;

    std::optional<Owners> owners(const std::string& root, const std::vector<std::string>& paths) override
    {
        std::lock_guard guard(m_lock);
        questions.push_back({root, paths});
        if (failing)
            return std::nullopt;
        Owners out;
        for (const std::string& path : paths)
            if (const auto it = owned.find(path); it != owned.end())
                out.byPath.emplace(path, it->second);
        return out;
    }

    std::vector<std::pair<std::string, std::vector<std::string>>> questions;

private:
    std::mutex m_lock;
};

std::map<std::string, std::string> ownerNames(const PackageDatabase::Owners& owners)
{
    std::map<std::string, std::string> out;
    for (const auto& [path, package] : owners.byPath)
        out[path] = package.name;
    return out;
}

} // namespace

// The machine's own database through the real dpkg-query: dpkg's program is dpkg's, /bin/sh is
// dash's though dash diverted it (the search prints the diversion first), and a file made here is
// no package's.
TEST(PackageDatabase, TheRealDpkgQueryOnThisMachine)
{
    if (::access(kDpkgQuery, X_OK) != 0)
        GTEST_SKIP() << "no dpkg-query on this system";
    test::TempDir temp;
    test::writeText(temp / "mine", "x");
    const std::string mine = (temp / "mine").string();
    const auto owners = PackageDatabase::makeDefault()->owners("", {"/usr/bin/dpkg", "/bin/sh", mine});
    ASSERT_TRUE(owners);
    EXPECT_EQ(ownerNames(*owners), (std::map<std::string, std::string>{{"/usr/bin/dpkg", "dpkg"}, {"/bin/sh", "dash"}}));
    const platform::InstalledPackage& dpkg = owners->byPath.at("/usr/bin/dpkg");
    EXPECT_FALSE(dpkg.version.empty());
    EXPECT_GT(dpkg.installedBytes.value_or(0), 0);
    EXPECT_TRUE(dpkg.filesChanged);
    EXPECT_FALSE(owners->byPath.contains(mine));
}

// A database made here, read by the real dpkg-query through --root: names with spaces, ": " and
// ", " in them, bytes that are no UTF-8, wildcard characters that must name only themselves, a
// package of a foreign architecture, one removed but for its configuration, and diversions.
TEST(PackageDatabase, OddPathsAndDiversionsOfAHandMadeDatabase)
{
    if (::access(kDpkgQuery, X_OK) != 0)
        GTEST_SKIP() << "no dpkg-query on this system";
    test::TempDir temp;
    const std::string root = (temp / "root").string();
    const std::string spaced = kApps + "a b.desktop";
    const std::string colons = kApps + "c: d, e.desktop";
    const std::string bytes = kApps + "\xff\xfe.desktop";
    const std::string wild = kApps + "[x]*?\\.desktop";
    const std::string matchedByWild = kApps + "xab.desktop";
    const std::string diverted = kApps + "div.desktop";       // others' copies went to div.desktop.orig
    const std::string divertersOwn = kApps + "own.desktop";   // its diverter ships it
    const std::string local = kApps + "local.desktop";        // the administrator's own
    const std::string movedAway = kApps + "div.desktop.orig"; // where a diversion put another's file
    const std::string broken = kApps + "line\nbreak.desktop";
    test::writeDpkgDatabase(root, {
        {"odd", {"/.", "/usr", spaced, colons, bytes, wild, diverted, local}, "1.0-1", 7},
        {"other", {diverted, divertersOwn}, "2", 3},
        {"diverter", {divertersOwn}, "3", 1},
        {"glob", {matchedByWild}, "4", 1},
        {"tool", {kApps + "tool.desktop"}, "5:2.0~rc1", 10, "install ok installed", "amd64", true},
        {"gone", {kApps + "gone.desktop"}, "6", 1, "deinstall ok config-files"},
    });
    test::writeText(test::dpkgAdminDir(root) / "diversions",
        diverted + "\n" + movedAway + "\ndiverter\n" + divertersOwn + "\n" + divertersOwn + ".orig\ndiverter\n"
            + local + "\n" + local + ".mine\n:\n");

    const std::vector<std::string> asked = {spaced, colons, bytes, wild, diverted, divertersOwn, local, movedAway,
        broken, kApps + "tool.desktop", kApps + "gone.desktop", kApps + "absent.desktop", "relative.desktop"};
    const auto owners = PackageDatabase::makeDefault()->owners(root, asked);
    ASSERT_TRUE(owners);
    EXPECT_EQ(ownerNames(*owners), (std::map<std::string, std::string>{{spaced, "odd"}, {colons, "odd"}, {bytes, "odd"},
                                       {wild, "odd"}, {divertersOwn, "diverter"}, {kApps + "tool.desktop", "tool"},
                                       {kApps + "gone.desktop", "gone"}}));
    EXPECT_EQ(owners->byPath.at(spaced).version, "1.0-1");
    EXPECT_EQ(owners->byPath.at(spaced).installedBytes, 7 * 1024);
    EXPECT_EQ(owners->byPath.at(kApps + "tool.desktop").version, "5:2.0~rc1") << "by its architecture-qualified name";
    EXPECT_EQ(owners->byPath.at(kApps + "gone.desktop").version, "") << "not installed";
    EXPECT_EQ(owners->byPath.at(kApps + "gone.desktop").installedBytes, std::nullopt);

    // The same database asked without its root is the machine's, where none of these is.
    const auto mine = PackageDatabase::makeDefault()->owners("", {spaced});
    ASSERT_TRUE(mine);
    EXPECT_TRUE(mine->byPath.empty());
}

// What goes to dpkg-query and what is made of its answer: every path escaped in one search, the
// names found listed in one go; a failed or missing query program, and one stopped with the batch
// that started it, answer nothing at all rather than "no package".
TEST(PackageDatabase, QuestionsAndFailuresOfTheQueryProgram)
{
    test::TempDir temp;
    const fs::path log = temp / "calls";
    const auto fake = [&](const std::string& name, const std::string& search, const std::string& show, int status = 1) {
        test::writeScript(temp / name, "printf '%s\\n' \"$@\" >> '" + log.string() + "'; echo == >> '" + log.string() + "'\n"
                                           "case \" $* \" in\n"
                                           "  *' --search '*) printf '" + search + "'; exit " + std::to_string(status) + ";;\n"
                                           "  *) printf '" + show + "';;\n"
                                           "esac\n");
        return PackageDatabase::dpkgQuery((temp / name).string());
    };
    const auto search = std::string("diversion by p from: /x/a b\\n") + "diversion by p to: /x/a b.real\\n"
        + "q, p:i386: /x/a b\\n" + "local diversion from: /x/c\\n" + "local diversion to: /x/c.mine\\n"
        + "q: /x/c\\n" + "q: /x/[w]*\\n" + "q: /x/not asked\\n" + "Not A Package: /x/d\\n" + "garbage line\\n";
    const auto show = std::string("p:i386\\tp\\tinstalled\\t1.2\\t40\\t1700000000\\n")
        + "q\\tq\\tinstalled\\t2\\tnot a number\\t\\n";
    const auto db = fake("dpkg-query", search, show);
    const auto owners = db->owners("/sys root", {"/x/a b", "/x/c", "/x/[w]*", "/x/d", "/x/a b", "x/relative", "/x/line\nbreak"});
    ASSERT_TRUE(owners);
    EXPECT_EQ(ownerNames(*owners), (std::map<std::string, std::string>{{"/x/a b", "p"}, {"/x/[w]*", "q"}}));
    EXPECT_EQ(owners->byPath.at("/x/a b").installedBytes, 40 * 1024);
    EXPECT_EQ(owners->byPath.at("/x/a b").filesChanged, std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)));
    EXPECT_EQ(owners->byPath.at("/x/[w]*").installedBytes, std::nullopt);
    EXPECT_EQ(owners->byPath.at("/x/[w]*").filesChanged, std::nullopt);
    EXPECT_EQ(test::readText(log),
        "--root=/sys root\n--search\n--\n/x/a b\n/x/c\n/x/\\[w]\\*\n/x/d\n==\n"
        "--root=/sys root\n--show\n--showformat=${binary:Package}\\t${Package}\\t${db:Status-Status}\\t${Version}\\t"
        "${Installed-Size}\\t${db-fsys:Last-Modified}\\n\n--\np:i386\nq\n==\n");

    // Nothing found: no listing asked; this system's database: no --root.
    fs::remove(log);
    const auto none = fake("empty", "", "")->owners("", {"/x/a"});
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->byPath.empty());
    EXPECT_EQ(test::readText(log), "--search\n--\n/x/a\n==\n");

    EXPECT_FALSE(fake("broken", "q: /x/c\\n", show, 2)->owners("", {"/x/c"})) << "exit status 2 is an error";
    EXPECT_FALSE(PackageDatabase::dpkgQuery((temp / "absent").string())->owners("", {"/x/c"}));

    // A batch stopped while the query runs: the program is ended and nothing is answered.
    test::writeScript(temp / "slow", "exec sleep 30\n");
    const auto token = makeCancelToken();
    std::atomic<bool> answered{false};
    std::thread stopper([&] {
        ::usleep(100000);
        token->cancel();
    });
    {
        const CancelScope scope(token);
        EXPECT_FALSE(PackageDatabase::dpkgQuery((temp / "slow").string())->owners("", {"/x/c"}));
        answered = true;
    }
    stopper.join();
    EXPECT_TRUE(answered);
}

TEST(PackageDatabase, SearchPatternsNameOnePathAlone)
{
    EXPECT_EQ(PackageDatabase::searchPattern("/usr/bin/tool"), "/usr/bin/tool");
    EXPECT_EQ(PackageDatabase::searchPattern("/a [b]/c*?\\d"), "/a \\[b]/c\\*\\?\\\\d");
    EXPECT_EQ(PackageDatabase::searchPattern("relative"), std::nullopt);
    EXPECT_EQ(PackageDatabase::searchPattern(""), std::nullopt);
    EXPECT_EQ(PackageDatabase::searchPattern("/a\nb"), std::nullopt) << "dpkg lists no such path";
}

// The real dpkg-query on a database of the demonstration system: owners, versions and sizes, and
// a change of the database seen as soon as dpkg writes the entries it changes.
TEST(DpkgDatabase, OwnersVersionsAndSizesFollowTheDatabase)
{
    if (::access(kDpkgQuery, X_OK) != 0)
        GTEST_SKIP() << "no dpkg-query on this system";
    test::TempDir temp;
    const auto layout = HomeLayout::forDemoHome((temp / "home").string());
    const auto entry = [&](const std::string& name) {
        test::writeFile(layout.systemRoot + kApps + name, test::entryText({{"Name", name}, {"Exec", "tool"}}));
        return kApps + name;
    };
    const std::string tool = entry("tool.desktop");
    const std::string gone = entry("gone.desktop");
    test::writeFile(layout.systemRoot + "/usr/bin/tool", "#!/bin/sh\n");
    test::writeDpkgDatabase(layout.systemRoot, {
        {"tool", {tool, "/usr/bin/tool"}, "2.0", 10, "install ok installed", "amd64", true},
        {"gone", {gone}, "1", 1, "deinstall ok config-files"},
    });
    auto owner = DpkgDatabase::ownerOfEntry(layout, tool);
    ASSERT_TRUE(owner);
    EXPECT_EQ(owner->name, "tool");
    EXPECT_EQ(owner->version, "2.0");
    EXPECT_EQ(owner->installedBytes, 10240);
    EXPECT_TRUE(owner->installed);
    EXPECT_EQ(DpkgDatabase::ownerOfEntry(layout, "/usr/bin/tool"), std::nullopt) << "entries only";
    EXPECT_EQ(DpkgDatabase::ownerOfEntry(layout, gone)->installedBytes, std::nullopt);
    EXPECT_EQ(DpkgDatabase::ownerOfEntry(layout, kApps + "absent.desktop"), std::nullopt);

    // An upgrade writes the package's files anew (beside the old, then over them); a new package
    // brings its entry.
    entry("tool.desktop.dpkg-new");
    fs::rename(layout.systemRoot + tool + ".dpkg-new", layout.systemRoot + tool);
    const std::string added = entry("new.desktop");
    test::writeDpkgDatabase(layout.systemRoot, {
        {"tool", {tool, "/usr/bin/tool"}, "2.1", 12, "install ok installed", "amd64", true},
        {"gone", {gone}, "1", 1, "deinstall ok config-files"},
        {"new", {added}},
    });
    EXPECT_EQ(DpkgDatabase::ownerOfEntry(layout, tool)->version, "2.1");
    EXPECT_EQ(DpkgDatabase::ownerOfEntry(layout, added)->name, "new");
}

// One question for all of the system's entries, asked again only when an entry changed; a failed
// question is not repeated for each entry of the scan.
TEST(DpkgDatabase, AsksOnceForEveryEntryAndAgainOnlyAfterAChange)
{
    test::TempDir temp;
    const auto layout = HomeLayout::forDemoHome((temp / "home").string());
    const auto fake = std::make_shared<FakePackageDatabase>();
    const PackageDatabase::Scoped installed(fake);
    test::writeFile(layout.systemRoot + kApps + "a.desktop", "[Desktop Entry]\n");
    test::writeFile(layout.systemRoot + kApps + "kde4/b.desktop", "[Desktop Entry]\n");
    test::writeFile(layout.systemRoot + kApps + "notes.txt", "");
    test::writeFile(layout.desktopEntries() + "/mine.desktop", "[Desktop Entry]\n");
    fake->owned[kApps + "a.desktop"] = {"a", "1", 1024, std::nullopt};

    EXPECT_EQ(DpkgDatabase::ownerOfEntry(layout, kApps + "kde4/b.desktop"), std::nullopt);
    ASSERT_EQ(fake->questions.size(), 1u);
    EXPECT_EQ(fake->questions[0].first, layout.systemRoot);
    std::set<std::string> asked(fake->questions[0].second.begin(), fake->questions[0].second.end());
    EXPECT_EQ(asked, (std::set<std::string>{kApps + "a.desktop", kApps + "kde4/b.desktop"})) << "the system's entries only";
    EXPECT_EQ(DpkgDatabase::ownerOfEntry(layout, kApps + "a.desktop")->name, "a");
    EXPECT_EQ(fake->questions.size(), 1u) << "answered from the first question";

    test::writeFile(layout.systemRoot + kApps + "c.desktop", "[Desktop Entry]\n");
    fake->owned[kApps + "c.desktop"] = {"c", "1", std::nullopt, std::nullopt};
    EXPECT_EQ(DpkgDatabase::ownerOfEntry(layout, kApps + "c.desktop")->name, "c");
    EXPECT_EQ(fake->questions.size(), 2u);
    EXPECT_EQ(DpkgDatabase::ownerOfEntry(layout, kApps + "a.desktop")->name, "a");
    EXPECT_EQ(fake->questions.size(), 2u);

    // A package manager that cannot be asked: nothing is known to be a package's, and the scan's
    // other entries do not ask again.
    const auto failing = std::make_shared<FakePackageDatabase>();
    failing->failing = true;
    const PackageDatabase::Scoped broken(failing);
    EXPECT_EQ(DpkgDatabase::ownerOfEntry(layout, kApps + "a.desktop"), std::nullopt);
    EXPECT_EQ(DpkgDatabase::ownerOfEntry(layout, kApps + "c.desktop"), std::nullopt);
    EXPECT_EQ(failing->questions.size(), 1u);
}

// Where dpkg cannot be asked (a system without it, or a failing one), a packaged application is
// listed as the administrator's: still not removable, and nothing else changes its kind.
TEST(DpkgDatabase, NoPackageManagerMakesNothingRemovable)
{
    test::TempDir temp;
    test::LinuxHome home(temp / "home");
    const auto read = [&] {
        std::map<std::string, AppKind> kinds;
        const auto catalog = AppCatalog::read(home.layout, {{"GNOME"}, ""});
        for (const auto& app : catalog.apps())
            kinds[app.name] = app.kind;
        return kinds;
    };
    const auto known = std::make_shared<FakePackageDatabase>();
    known->owned[home.viewerEntry.substr(home.layout.systemRoot.size())] = {"viewer", "3.2-1", 2048 * 1024, std::nullopt};
    std::map<std::string, AppKind> withPackages;
    {
        const PackageDatabase::Scoped installed(known);
        withPackages = read();
    }
    const auto failing = std::make_shared<FakePackageDatabase>();
    failing->failing = true;
    std::map<std::string, AppKind> without;
    {
        const PackageDatabase::Scoped installed(failing);
        without = read();
    }
    ASSERT_EQ(withPackages.at("Viewer"), AppKind::systemPackage);
    EXPECT_EQ(without.at("Viewer"), AppKind::systemOther);
    ASSERT_EQ(withPackages.size(), without.size());
    for (const auto& [name, kind] : withPackages) {
        EXPECT_EQ(isRemovable(kind), isRemovable(without.at(name))) << name;
        if (name != "Viewer") {
            EXPECT_EQ(kind, without.at(name)) << name;
        }
    }
}
