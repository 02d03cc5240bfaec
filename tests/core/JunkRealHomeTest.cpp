// The junk scan and clean on realistic Linux homes made on disk: every planted piece of junk is
// found in its category with the size du reports, no document is offered (nor what an application
// keeps inside its cache, which the scan lists with its reason), a cache a running process holds
// stays locked under that process's name, and a clean deletes exactly what was chosen.

#include "OwnProcesses.h"
#include "RealisticHome.h"
#include "SafetyFakes.h"
#include "TestEnv.h"
#include "base/Shell.h"
#include "junk/CleanEngine.h"
#include "junk/JunkEnumerators.h"
#include "junk/KeptContent.h"
#include "safety/LiveCacheGuard.h"
#include "store/AppPaths.h"
#include "store/LogStore.h"
#include "store/Settings.h"

#include "safety/PathPolicy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

using namespace zelvo;
namespace fs = std::filesystem;

namespace {

bool within(const std::string& path, const std::string& folder)
{
    return path == folder || (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/');
}

std::map<std::string, std::string> offeredCategories(const CleanScanResult& result)
{
    std::map<std::string, std::string> out;
    for (const CleanCategory& category : result.categories)
        for (const CleanItem& item : category.items)
            out[item.path] = category.id;
    return out;
}

// Every path below the folder, links not followed.
std::set<std::string> tree(const fs::path& root)
{
    std::set<std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::none, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        out.insert(it->path().string());
    return out;
}

// The allocated bytes du reports for each path, hard links counted in every path.
std::map<std::string, int64_t> duSizes(const std::vector<std::string>& paths)
{
    std::vector<std::string> args{"-B1", "-s", "-l", "--"};
    args.insert(args.end(), paths.begin(), paths.end());
    const Shell::Result result = Shell::run("/usr/bin/du", args, 120);
    std::map<std::string, int64_t> out;
    std::istringstream lines(result.stdout);
    for (std::string line; std::getline(lines, line);) {
        const size_t tab = line.find('\t');
        if (tab != std::string::npos)
            out[line.substr(tab + 1)] = std::stoll(line.substr(0, tab));
    }
    return out;
}

// The share of the planted junk, in allocated bytes, that the offered items cover.
double plantedShare(const CleanScanResult& result, const test::RealisticHome& home)
{
    std::vector<std::string> offered;
    for (const CleanCategory& category : result.categories)
        for (const CleanItem& item : category.items)
            offered.push_back(item.path);
    std::vector<std::string> planted, covered;
    for (const test::PlantedJunk& junk : home.junk()) {
        planted.push_back(junk.path);
        for (const std::string& path : offered)
            if (within(junk.path, path) || within(path, junk.path))
                covered.push_back(within(junk.path, path) ? junk.path : path);
    }
    std::sort(covered.begin(), covered.end());
    covered.erase(std::unique(covered.begin(), covered.end()), covered.end());
    int64_t plantedBytes = 0, coveredBytes = 0;
    for (const auto& [path, bytes] : duSizes(planted))
        plantedBytes += bytes;
    for (const auto& [path, bytes] : duSizes(covered))
        coveredBytes += bytes;
    return plantedBytes > 0 ? static_cast<double>(coveredBytes) / static_cast<double>(plantedBytes) : 0;
}

// What the home says a kept file is, as the scan names it.
std::string reasonOfKind(const std::string& kind)
{
    using K = KeptContent::Kind;
    const K k = kind == "credentials" ? K::credentials
        : kind == "locally built"     ? K::localBuild
        : kind == "offline index"     ? K::offlineIndex
                                      : K::siteStorage;
    return std::string(KeptContent::reasonOf(k));
}

class JunkRealHome : public ::testing::Test {
protected:
    explicit JunkRealHome(test::HomeProfile profile = test::HomeProfile::gnome) : m_profile(profile) {}

    void SetUp() override
    {
        // Judged as an ordinary folder wherever the checkout lies (a temporary folder too).
        ordinary.emplace(work.path());
        // The layout every part of the program reads (protection, policy, live caches) is this home's.
        test::useMadeHome(env, work / "tree/home", work / "data");
        // A tenth of the benchmark's sizes: the suite runs many of these side by side.
        home.emplace(m_profile, fs::path(work / "tree"), 1, ::geteuid() == 0, 10);
        if (!home->volume())
            std::cout << "[   NOTE   ] Trash on one volume only: " << home->volumeNote() << "\n";
        // A reading of what processes hold from an earlier test of this process must not stand in
        // for the holder this test starts.
        LiveCacheGuard::shared().setHeldIndexFreshness({});
        log.emplace(fs::path(work / "data/cleanup-logs.json"));
        settings.emplace(fs::path(work / "data/settings.json"));
    }

    void TearDown() override { LiveCacheGuard::shared().setHeldIndexFreshness(std::chrono::seconds(1)); }

    // Checks one scan against the home; `deep` includes what only the rules reach.
    void checkScan(const CleanScanResult& result, bool deep)
    {
        const auto offered = offeredCategories(result);
        const std::string root = work / "tree";
        for (const auto& [path, category] : offered)
            EXPECT_TRUE(within(path, root)) << "offered outside the made-up home: " << path;

        for (const test::PlantedJunk& junk : home->junk()) {
            if (junk.deepOnly && !deep)
                continue;
            // Offered as it stands, inside a folder offered whole, or (a deep rule naming a folder's
            // entries) entry by entry.
            std::string foundAs, foundIn;
            for (const auto& [path, category] : offered)
                if (within(junk.path, path) || within(path, junk.path)) {
                    foundAs = path;
                    foundIn = category;
                }
            EXPECT_FALSE(foundAs.empty()) << "not found: " << junk.path;
            if (!foundAs.empty()) {
                EXPECT_EQ(foundIn, junk.category) << junk.path << " offered as " << foundAs;
            }
        }

        for (const std::string& document : home->documents())
            for (const auto& [path, category] : offered)
                EXPECT_FALSE(within(document, path) || within(path, document)) << path << " takes " << document;
        // What an application keeps inside its cache is left there with its reason.
        for (const test::KeptInCache& kept : home->keptInCaches()) {
            if (kept.deepOnly && !deep)
                continue;
            const auto listed = std::find_if(result.kept.begin(), result.kept.end(),
                [&](const KeptEntry& entry) { return within(kept.path, entry.path); });
            ASSERT_NE(listed, result.kept.end()) << kept.path << " is not listed as left in its cache";
            EXPECT_EQ(listed->reason, reasonOfKind(kept.kind)) << kept.path;
        }

        // The cache a running process holds: never offered, locked under that process's name.
        for (const auto& [path, category] : offered)
            EXPECT_FALSE(within(home->heldFile(), path)) << path << " holds the open file";
        bool named = false;
        for (const InUseOwner& owner : result.inUseOwners)
            named = named || (owner.bundleId == "examplechat" && owner.bytes >= 1024 * 1024);
        EXPECT_TRUE(named) << "the holder is not named among the owners";

        // Sizes as du measures them.
        std::vector<std::string> paths;
        for (const auto& [path, category] : offered)
            paths.push_back(path);
        const auto du = duSizes(paths);
        for (const CleanCategory& category : result.categories)
            for (const CleanItem& item : category.items) {
                EXPECT_TRUE(item.sizeKnown) << item.path;
                ASSERT_TRUE(du.contains(item.path)) << item.path;
                EXPECT_EQ(item.sizeBytes, du.at(item.path)) << item.path;
            }
    }

    // Both scans against the home, with a holder of the cache it plants as held.
    std::pair<CleanScanResult, CleanScanResult> scanBoth()
    {
        test::HeldFile holder(home->heldFile(), "examplechat", fs::path(work / "run"));
        EXPECT_GT(holder.pid(), 0) << "the holding process did not start";
        processes.runningElsewhere(holder.pid());
        CleanEngine engine(home->layout(), CleanEngine::Stores{&*log, &*settings});
        CleanScanResult quick = engine.scan(false, nullptr);
        checkScan(quick, false);
        CleanScanResult deep = engine.scan(true, nullptr);
        checkScan(deep, true);
        EXPECT_GE(deep.totalBytes, quick.totalBytes);
        return {std::move(quick), std::move(deep)};
    }

    // Everything but one application cache and one Trash entry, as a user might choose: exactly
    // that is deleted, with the Trash's descriptions of what went.
    void cleanAllBut(const std::string& keptCache, const std::string& keptTrash)
    {
        CleanEngine engine(home->layout(), CleanEngine::Stores{&*log, &*settings});
        engine.setEnforceIssuedTargets(true);
        const CleanScanResult scan = engine.scan(true, nullptr);
        std::vector<std::string> chosen;
        for (const CleanCategory& category : scan.categories)
            for (const CleanItem& item : category.items)
                if (item.path != keptCache && item.path != keptTrash)
                    chosen.push_back(item.path);
        ASSERT_EQ(offeredCategories(scan).count(keptCache), 1u);
        ASSERT_EQ(offeredCategories(scan).count(keptTrash), 1u);

        const fs::path root = work / "tree";
        const std::set<std::string> before = tree(root);
        const CleanExecuteResult result = engine.execute(chosen, nullptr);
        EXPECT_EQ(result.removedCount, static_cast<int64_t>(chosen.size()));
        EXPECT_EQ(result.failedCount, 0) << (result.failed.empty() ? "" : result.failed.front().path + ": " + result.failed.front().reason);

        std::set<std::string> expected;
        for (const std::string& path : before) {
            bool gone = false;
            for (const std::string& item : chosen) {
                gone = gone || within(path, item);
                if (const auto info = JunkEnumerators::trashInfoOf(item, home->layout()))
                    gone = gone || path == *info;
            }
            if (!gone)
                expected.insert(path);
        }
        std::set<std::string> after = tree(root);
        // The audit log of the clean is this program's own, written into the home's state folder.
        const std::string own = home->layout().stateHome + "/" + AppPaths::folderName;
        std::erase_if(after, [&](const std::string& path) { return within(path, own); });
        std::erase_if(expected, [&](const std::string& path) { return within(path, own); });
        EXPECT_EQ(after, expected);
        EXPECT_TRUE(fs::exists(keptCache));
        EXPECT_TRUE(fs::exists(keptTrash));
        for (const std::string& document : home->documents())
            EXPECT_TRUE(fs::exists(document)) << document;
    }

    const test::HomeProfile m_profile;
    // Programs of other tests and of the machine never make this home's caches look in use; the
    // holder a test starts is shown as a program of the user's.
    test::OwnProcessesOnly processes;
    test::WorkDir work;
    std::optional<PathPolicy::ScopedOrdinaryFolder> ordinary;
    test::ScopedEnv env;
    std::optional<test::RealisticHome> home;
    std::optional<LogStore> log;
    std::optional<SettingsStore> settings;
};


// The second home: a KDE Plasma user's with games, Wine prefixes, Snap and Flatpak apps and
// toolchains, whose caches hold tokens, cookies, packages built here and an offline index.
class JunkRealHomePlasma : public JunkRealHome {
protected:
    JunkRealHomePlasma() : JunkRealHome(test::HomeProfile::plasmaGamer) {}
};

} // namespace

TEST_F(JunkRealHome, ScansFindEveryPlantedJunkAndNothingElse)
{
    const auto [quick, deep] = scanBoth();
    // Every Trash of the user was read, the second volume's too when there is one.
    const auto offered = offeredCategories(quick);
    if (home->volume()) {
        const std::string volumeTrash = *home->volume() + "/.Trash-" + std::to_string(::getuid()) + "/files/movie.mkv";
        EXPECT_EQ(offered.count(volumeTrash), 1u);
    }
}

TEST_F(JunkRealHome, CleanDeletesExactlyTheChosenItems)
{
    cleanAllBut(home->layout().cacheHome + "/zed", home->layout().trash() + "/files/setup (1).deb");
    EXPECT_TRUE(fs::exists(home->layout().trash() + "/info/setup (1).deb.trashinfo"));
}

TEST_F(JunkRealHomePlasma, ScansFindEveryPlantedJunkAndNothingElse)
{
    const auto [quick, deep] = scanBoth();
    // The quick scan alone takes nine tenths of the junk; what only the rules reach is little.
    EXPECT_GE(plantedShare(quick, *home), 0.9);
    EXPECT_GE(plantedShare(deep, *home), 0.999);
    // The caches that hold what is kept are offered in their re-creatable parts.
    const auto offered = offeredCategories(quick);
    for (const char* piece : {"/.cache/huggingface/hub", "/.local/share/Steam/config/htmlcache/Cache",
             "/snap/spotify/common/.cache/spotify/Data"})
        EXPECT_EQ(offered.count(home->home() + piece), 1u) << piece;
}

TEST_F(JunkRealHomePlasma, CleanDeletesExactlyTheChosenItems)
{
    cleanAllBut(home->layout().cacheHome + "/lutris", home->layout().trash() + "/files/mods-backup.zip");
    for (const test::KeptInCache& kept : home->keptInCaches())
        EXPECT_TRUE(fs::exists(kept.path)) << kept.path;
}
