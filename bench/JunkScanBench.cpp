// Junk found on realistic Linux homes: this program's quick and deep scans against what each
// made-up home planted, per category in bytes, paths and share of the planted junk, the planted
// places each scan reaches, what is not junk but was offered, with the scan times and the goals.
// Two homes: a GNOME desktop's, and a KDE Plasma gamer's and developer's whose caches also hold
// files their applications cannot make again.
//
// Usage: JunkScanBench [SCALE] [--keep] [--profile gnome|plasma]
// Each home is made in a fresh folder under the working folder (not under /tmp, which the deletion
// safety layer judges as a temporary folder) and removed at the end. Nothing is deleted: the scans
// only list.

#include "CleanEngine.h"
#include "HomeLayout.h"
#include "RealisticHome.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace zelvo;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

bool within(const std::string& path, const std::string& folder)
{
    return path == folder || (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/');
}

// The allocated bytes below a path, each inode once, as du counts them.
int64_t allocated(const std::string& path, std::set<std::pair<dev_t, ino_t>>& seen)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return 0;
    int64_t total = seen.insert({st.st_dev, st.st_ino}).second ? static_cast<int64_t>(st.st_blocks) * 512 : 0;
    if (S_ISDIR(st.st_mode)) {
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(path, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            struct stat entry {};
            if (::lstat(it->path().c_str(), &entry) == 0 && seen.insert({entry.st_dev, entry.st_ino}).second)
                total += static_cast<int64_t>(entry.st_blocks) * 512;
        }
    }
    return total;
}

struct Tally {
    int64_t bytes = 0;
    int64_t paths = 0;
    int64_t plantedBytes = 0; // of the planted junk, how much it covers
};

struct Run {
    std::map<std::string, Tally> byCategory;
    int64_t documents = 0;
    std::vector<std::string> offeredDocuments; // the first few, for the report
    int64_t placesFound = 0;
    std::vector<std::string> missedPlaces;
    double milliseconds = 0;
};

// What a scan offers, per category, and how much of the planted junk it covers.
Run tallyScan(const CleanScanResult& result, const test::RealisticHome& home)
{
    Run run;
    std::vector<std::pair<std::string, int64_t>> offered;
    for (const CleanCategory& category : result.categories) {
        Tally& tally = run.byCategory[category.id];
        tally.bytes += category.totalBytes;
        tally.paths += category.itemCount;
        for (const CleanItem& item : category.items)
            offered.emplace_back(item.path, item.sizeBytes);
    }
    for (const test::PlantedJunk& junk : home.junk()) {
        std::set<std::pair<dev_t, ino_t>> seen;
        int64_t covered = 0;
        bool found = false;
        for (const auto& [path, bytes] : offered)
            found = found || within(junk.path, path) || within(path, junk.path);
        run.placesFound += found ? 1 : 0;
        if (!found)
            run.missedPlaces.push_back(junk.path.substr(home.home().size() + 1));
        for (const auto& [path, bytes] : offered) {
            if (within(junk.path, path)) {
                covered = allocated(junk.path, seen);
                break;
            }
            if (within(path, junk.path))
                covered += bytes;
        }
        run.byCategory[junk.category].plantedBytes += covered;
    }
    for (const std::string& document : home.documents())
        for (const auto& [path, bytes] : offered)
            if (within(document, path) || within(path, document)) {
                run.documents += 1;
                if (run.offeredDocuments.size() < 8)
                    run.offeredDocuments.push_back("~/" + document.substr(home.home().size() + 1) + " (in ~/" +
                        path.substr(std::min(path.size(), home.home().size() + 1)) + ")");
            }
    return run;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

std::string mib(int64_t bytes)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", static_cast<double>(bytes) / (1024.0 * 1024.0));
    return buffer;
}

std::string percent(int64_t part, int64_t whole)
{
    if (whole <= 0)
        return "-";
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%.0f%%", 100.0 * static_cast<double>(part) / static_cast<double>(whole));
    return buffer;
}

// What the home holds, for a look with other tools: one line per planted junk place (its category,
// "deep" when only the rules reach it) and per document ("document", or "kept" inside a cache).
void writePlanted(const test::RealisticHome& home, const std::string& file)
{
    std::FILE* out = std::fopen(file.c_str(), "w");
    if (!out)
        return;
    for (const test::PlantedJunk& junk : home.junk())
        std::fprintf(out, "%s\t%s\t%s\n", junk.category.c_str(), junk.deepOnly ? "deep" : "quick", junk.path.c_str());
    std::set<std::string> kept;
    for (const test::KeptInCache& inCache : home.keptInCaches())
        kept.insert(inCache.path);
    for (const std::string& document : home.documents())
        std::fprintf(out, "%s\t-\t%s\n", kept.contains(document) ? "kept" : "document", document.c_str());
    std::fclose(out);
}

const char* profileName(test::HomeProfile profile)
{
    return profile == test::HomeProfile::gnome ? "GNOME desktop" : "KDE Plasma, games, Snap, Flatpak, toolchains";
}

// Builds one home, scans it and prints its table; 0 when its goals are met.
int benchHome(test::HomeProfile profile, int scale, bool keep)
{
    std::string pattern = (fs::current_path() / "junk-bench.XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string root = pattern;
    int status = 0;
    {
        test::RealisticHome home(profile, fs::path(root) / "tree", scale, ::geteuid() == 0);
        // Every part of the program reads this home's layout.
        for (const auto& [name, value] : home.environment())
            ::setenv(name.c_str(), value.c_str(), 1);
        ::setenv("ZELVO_DATA_DIR", (root + "/data").c_str(), 1);
        ::unsetenv("ZELVO_CAPTURE");
        test::HeldFile holder(home.heldFile(), "examplechat", fs::path(root) / "run");
        CleanEngine engine(home.layout());
        if (keep)
            writePlanted(home, root + "/planted.tsv");

        std::map<std::string, Tally> planted;
        {
            std::set<std::pair<dev_t, ino_t>> seen;
            for (const test::PlantedJunk& junk : home.junk()) {
                planted[junk.category].bytes += allocated(junk.path, seen);
                planted[junk.category].paths += 1;
            }
        }

        // Quick scans: the first warms nothing the others lack (the home was just written).
        std::vector<double> quickTimes, deepTimes;
        CleanScanResult quick, deep;
        for (int i = 0; i < 5; ++i) {
            const auto start = Clock::now();
            quick = engine.scan(false, nullptr);
            quickTimes.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        for (int i = 0; i < 3; ++i) {
            const auto start = Clock::now();
            deep = engine.scan(true, nullptr);
            deepTimes.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        Run quickRun = tallyScan(quick, home);
        quickRun.milliseconds = median(quickTimes);
        Run deepRun = tallyScan(deep, home);
        deepRun.milliseconds = median(deepTimes);

        std::printf("Junk on a made-up Linux home (%s): scale %d, %zu planted places, %zu documents (%zu of them inside "
                    "caches); second volume: %s\n",
            profileName(profile), scale, home.junk().size(), home.documents().size(), home.keptInCaches().size(),
            home.volume() ? "yes (tmpfs)" : home.volumeNote().c_str());
        std::printf("%-11s | %9s %6s | %9s %6s %5s | %9s %6s %5s\n", "category", "planted", "places",
            "quick MiB", "items", "cover", "deep MiB", "items", "cover");
        int64_t plantedAll = 0, quickAll = 0, deepAll = 0;
        for (const std::string& id : CleanEngine::categoryOrder()) {
            const Tally& p = planted[id];
            const Tally& q = quickRun.byCategory[id];
            const Tally& d = deepRun.byCategory[id];
            plantedAll += p.bytes;
            quickAll += q.plantedBytes;
            deepAll += d.plantedBytes;
            std::printf("%-11s | %9s %6lld | %9s %6lld %5s | %9s %6lld %5s\n", id.c_str(), mib(p.bytes).c_str(),
                static_cast<long long>(p.paths), mib(q.bytes).c_str(), static_cast<long long>(q.paths),
                percent(q.plantedBytes, p.bytes).c_str(), mib(d.bytes).c_str(), static_cast<long long>(d.paths),
                percent(d.plantedBytes, p.bytes).c_str());
        }
        std::printf("%-11s | %9s %6s | %9s %6s %5s | %9s %6s %5s\n", "all planted", mib(plantedAll).c_str(), "",
            mib(quickAll).c_str(), "", percent(quickAll, plantedAll).c_str(), mib(deepAll).c_str(), "",
            percent(deepAll, plantedAll).c_str());
        const auto places = static_cast<long long>(home.junk().size());
        std::printf("planted places reached: quick %lld of %lld, deep %lld of %lld\n",
            static_cast<long long>(quickRun.placesFound), places, static_cast<long long>(deepRun.placesFound), places);
        for (const std::string& place : deepRun.missedPlaces)
            std::printf("  not reached by the deep scan: ~/%s\n", place.c_str());
        std::printf("documents and kept data offered: quick %lld, deep %lld\n", static_cast<long long>(quickRun.documents),
            static_cast<long long>(deepRun.documents));
        for (const std::string& line : deepRun.offeredDocuments)
            std::printf("  offered: %s\n", line.c_str());
        int64_t keptBytes = 0;
        for (const KeptEntry& kept : deep.kept)
            keptBytes += kept.bytes;
        std::printf("left in caches as not junk (deep scan): %zu items, %s MiB\n", deep.kept.size(), mib(keptBytes).c_str());
        std::printf("locked as in use: %s\n", quick.inUseOwners.empty() ? "nothing" : (quick.inUseOwners.front().bundleId + " " +
            mib(quick.inUseOwners.front().bytes) + " MiB").c_str());
        std::printf("scan time: quick %.0f ms (median of 5), deep %.0f ms (median of 3)\n", quickRun.milliseconds,
            deepRun.milliseconds);

        // The first home's goals: 95 % of the junk by both scans. The second's: every planted
        // place reached by the deep scan and 90 % of the junk by the quick scan.
        const bool gnome = profile == test::HomeProfile::gnome;
        const bool coverage = gnome ? (quickAll * 100 >= plantedAll * 95 && deepAll * 100 >= plantedAll * 95)
                                    : (quickAll * 100 >= plantedAll * 90 && deepRun.placesFound == places);
        const bool documents = quickRun.documents == 0 && deepRun.documents == 0;
        const bool fast = quickRun.milliseconds < 1000;
        std::printf("goals: %s: %s; 0 documents: %s; quick scan < 1 s: %s\n\n",
            gnome ? ">= 95% of the planted junk" : "every place (deep), >= 90% of the junk (quick)",
            coverage ? "met" : "MISSED", documents ? "met" : "MISSED", fast ? "met" : "MISSED");
        status = (coverage && documents && fast) ? 0 : 2;
    }
    std::error_code ec;
    if (keep)
        std::printf("home kept in %s (planted.tsv lists what it holds)\n", root.c_str());
    else
        fs::remove_all(root, ec);
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    int scale = 8;
    bool keep = false; // leave the homes for a look (the second volume is unmounted all the same)
    std::vector<test::HomeProfile> profiles{test::HomeProfile::gnome, test::HomeProfile::plasmaGamer};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--keep")
            keep = true;
        else if (arg == "--profile" && i + 1 < argc) {
            const std::string name = argv[++i];
            profiles = {name == "gnome" ? test::HomeProfile::gnome : test::HomeProfile::plasmaGamer};
        } else
            scale = std::max(1, std::atoi(arg.c_str()));
    }
    int status = 0;
    for (const test::HomeProfile profile : profiles)
        status = std::max(status, benchHome(profile, scale, keep));
    return status;
}
