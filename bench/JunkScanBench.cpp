// Junk found on a realistic Linux home, beside BleachBit's preview of the same home: this
// program's quick and deep scans and `bleachbit --preview` with every one of its cleaners' options
// that deletes junk (caches, temporary files, logs, crash reports, the Trash), run in turn on the
// same home, for every home profile the junk tests make. Per category: the planted junk in bytes
// and places, and the share of it each one offers; the documents and kept data each offers (none
// is the goal) and what else it offers; the time of each, with the ratio to BleachBit's.
//
// Usage: JunkScanBench [SCALE] [--keep] [--profile NAME]... [--runs N] [--warm-only] [--no-peers]
// Each home is made in a fresh folder under the working folder (not under /tmp, which the deletion
// safety layer judges as a temporary folder) and removed at the end. Nothing is deleted: the scans
// only list, and BleachBit only previews. BleachBit runs as the user running this benchmark with
// HOME and every XDG folder in the made-up home; it still reads the machine's own system folders
// (/var, /tmp) for some options: those are left out, and anything else it lists outside the
// made-up home is counted apart and never compared. BleachBit, when it is not installed, is named
// and left out (`scripts/setup.sh --bench` installs it).
//
// Goals: 0 documents offered; quick scan < 1 s; in every category at least the share of the planted
// junk BleachBit offers; on the GNOME home >= 95 % of the planted junk, quick and deep; on the
// Plasma home every planted place reached by the deep scan and >= 90 % of the junk by the quick one.
// `--keep` leaves each home with a planted.tsv of what it holds, for a look with other tools.

#include "BenchSupport.h"
#include "RealisticHome.h"
#include "junk/CleanEngine.h"
#include "platform/HomeLayout.h"

#include <sys/resource.h>

#include <map>
#include <set>
#include <sstream>

using namespace zelvo;

namespace {

using bench::Clock;
namespace fs = std::filesystem;

bool within(const std::string& path, const std::string& folder)
{
    return path == folder || (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/');
}

using Inode = std::pair<dev_t, ino_t>;

// What a tool offers: each file-system object it would remove, by identity, with its allocated
// bytes; and the files it would change in place (BleachBit edits some settings files).
struct Offered {
    std::map<Inode, int64_t> removed;
    std::set<std::string> changed;
    int64_t outside = 0; // paths outside the made-up home (the machine's own), not compared
};

// Adds the object at `path` and, with `whole`, everything below it.
void offer(Offered& offered, const std::string& path, bool whole)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return;
    offered.removed.emplace(Inode{st.st_dev, st.st_ino}, static_cast<int64_t>(st.st_blocks) * 512);
    if (!whole || !S_ISDIR(st.st_mode))
        return;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(path, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        struct stat entry {};
        if (::lstat(it->path().c_str(), &entry) == 0)
            offered.removed.emplace(Inode{entry.st_dev, entry.st_ino}, static_cast<int64_t>(entry.st_blocks) * 512);
    }
}

// The identities below a path (itself included), each with its allocated bytes.
std::map<Inode, int64_t> objectsBelow(const std::string& path)
{
    Offered all;
    offer(all, path, true);
    return all.removed;
}

// This program's scan: every item it lists is removed with all it holds.
Offered offeredByScan(const CleanScanResult& result)
{
    Offered offered;
    for (const CleanCategory& category : result.categories)
        for (const CleanItem& item : category.items)
            offer(offered, item.path, true);
    return offered;
}

// BleachBit's preview: "Delete 4.1kB /path" for each file and folder it would remove, other verbs
// ("Clean file ?B /path") for files it would change in place.
Offered offeredByPreview(const std::string& output, const std::string& root)
{
    Offered offered;
    std::ifstream in(output);
    for (std::string line; std::getline(in, line);) {
        const size_t slash = line.find(" /");
        if (slash == std::string::npos)
            continue;
        const std::string path = line.substr(slash + 1);
        if (!within(path, root)) {
            ++offered.outside;
            continue;
        }
        if (line.rfind("Delete ", 0) == 0)
            offer(offered, path, false); // it names every file and folder it removes
        else
            offered.changed.insert(path);
    }
    return offered;
}

struct Tally {
    int64_t bytes = 0;  // of the planted junk, what the tool covers
    int64_t places = 0; // planted places it covers at least in part
};

struct Coverage {
    std::map<std::string, Tally> byCategory;
    int64_t documents = 0;    // documents and kept data it would remove
    int64_t changedDocs = 0;  // documents it would change in place
    int64_t otherBytes = 0;   // offered bytes that are neither planted junk nor documents
    int64_t outside = 0;
};

Coverage cover(const Offered& offered, const test::RealisticHome& home)
{
    Coverage coverage;
    std::set<Inode> planted;
    for (const test::PlantedJunk& junk : home.junk()) {
        Tally& tally = coverage.byCategory[junk.category];
        bool any = false;
        for (const auto& [inode, bytes] : objectsBelow(junk.path)) {
            if (!planted.insert(inode).second)
                continue;
            if (const auto it = offered.removed.find(inode); it != offered.removed.end()) {
                tally.bytes += bytes;
                any = true;
            }
        }
        tally.places += any ? 1 : 0;
    }
    std::set<Inode> documents;
    for (const std::string& document : home.documents()) {
        struct stat st {};
        if (::lstat(document.c_str(), &st) != 0)
            continue;
        documents.insert({st.st_dev, st.st_ino});
        coverage.documents += offered.removed.count({st.st_dev, st.st_ino});
        coverage.changedDocs += offered.changed.count(document);
    }
    for (const auto& [inode, bytes] : offered.removed)
        if (!planted.count(inode) && !documents.count(inode))
            coverage.otherBytes += bytes;
    coverage.outside = offered.outside;
    return coverage;
}

std::string mib(int64_t bytes)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", static_cast<double>(bytes) / (1024.0 * 1024.0));
    return buffer;
}

double share(int64_t part, int64_t whole)
{
    return whole > 0 ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0;
}

std::string percent(int64_t part, int64_t whole)
{
    if (whole <= 0)
        return "-";
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%.0f%%", share(part, whole));
    return buffer;
}

double processorSeconds()
{
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// BleachBit's options that delete junk: caches, temporary files, logs, crash reports, the Trash
// and the like. Privacy data (history, cookies, passwords, sessions, form data, recent documents,
// DOM storage, chat logs) and options that act on the system rather than a home (packages, the
// journal, free disk space, memory, locales, /tmp) are left out.
bool junkOption(const std::string& option)
{
    static const std::vector<std::string> junkKinds = {"cache", "Cache", "tmp", "temp", "temporary_files", "logs", "log",
                                                       "debug_logs", "crash_reports", "trash", "thumbs_db", "ds_store",
                                                       "vim_swap_user", "installers"};
    // Logs that are the user's conversations, and the machine's own temporary folder.
    static const std::set<std::string> notJunk = {"pidgin.logs", "emesene.logs", "hexchat.logs", "amsn.chat_logs",
                                                  "secondlife_viewer.Logs", "system.tmp"};
    const size_t dot = option.find('.');
    if (dot == std::string::npos || notJunk.count(option))
        return false;
    const std::string kind = option.substr(dot + 1);
    if (option == "deepscan.backup")
        return true; // *.bak and editor backups across the home
    return std::find(junkKinds.begin(), junkKinds.end(), kind) != junkKinds.end();
}

// The environment BleachBit runs in: the made-up home as its own, English messages, no display.
std::vector<std::string> bleachbitEnvironment(const test::RealisticHome& home)
{
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8", "LANG=C.UTF-8"};
    for (const auto& [name, value] : home.environment())
        env.push_back(name + "=" + value);
    return env;
}

std::vector<std::string> bleachbitOptions(const std::string& bleachbit, const std::vector<std::string>& env,
                                          const fs::path& scratch)
{
    const std::string listed = (scratch / "bleachbit-cleaners.txt").string();
    bench::runChild({bleachbit, "--list-cleaners"}, listed, scratch.string(), env);
    std::vector<std::string> options;
    std::ifstream in(listed);
    for (std::string line; std::getline(in, line);)
        if (junkOption(line))
            options.push_back(line);
    return options;
}

// What the home holds: one line per planted junk place (its category, "deep" when only the rules
// reach it) and per document ("document", or "kept" inside a cache).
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

struct Timed {
    std::vector<double> wall, cpu;
    bool failed = false;
    void add(double w, double c) { wall.push_back(w), cpu.push_back(c); }
};

// One profile: the home made, every tool run in turn, the table printed. True when every goal is met.
bool benchProfile(const test::HomeProfile profile, const std::string& profileName, int scale, int runs, bool cold,
                  bool keep, const std::string& bleachbit, std::vector<std::string>& options, bool& optionsShown)
{
    std::string pattern = (fs::current_path() / "junk-bench.XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    const std::string root = pattern;
    bool ok = true;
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

        const fs::path scratch = fs::path(root) / "bleachbit";
        fs::create_directories(scratch);
        const std::vector<std::string> env = bleachbitEnvironment(home);
        if (!bleachbit.empty() && options.empty())
            options = bleachbitOptions(bleachbit, env, scratch);
        if (!bleachbit.empty() && !optionsShown) {
            std::printf("BleachBit's options previewed (%zu, those that delete junk):", options.size());
            for (const std::string& option : options)
                std::printf(" %s", option.c_str());
            std::printf("\n\n");
            optionsShown = true;
        }
        std::vector<std::string> preview = {bleachbit, "--preview"};
        preview.insert(preview.end(), options.begin(), options.end());
        const std::string previewOut = (scratch / "preview.txt").string();

        std::map<std::string, std::pair<int64_t, int64_t>> planted; // category -> bytes, places
        {
            std::set<Inode> seen;
            for (const test::PlantedJunk& junk : home.junk()) {
                for (const auto& [inode, bytes] : objectsBelow(junk.path))
                    if (seen.insert(inode).second)
                        planted[junk.category].first += bytes;
                planted[junk.category].second += 1;
            }
        }

        // In turn, so load from elsewhere hits each alike: the quick scan, the deep scan, BleachBit.
        // This program's scans run in this process (no start-up counted); BleachBit's times are
        // those of its whole process, its start included, as a user waits for it.
        CleanScanResult quick, deep;
        Timed quickTimes, deepTimes, bleachTimes;
        const auto timeScan = [&](bool deepScan, CleanScanResult& out, Timed& times) {
            const double cpu = processorSeconds();
            const auto start = Clock::now();
            out = engine.scan(deepScan, nullptr);
            times.add(std::chrono::duration<double>(Clock::now() - start).count(), processorSeconds() - cpu);
        };
        Timed coldQuick, coldDeep, coldBleach;
        const auto round = [&](bool dropped, Timed& q, Timed& d, Timed& b) {
            if (dropped)
                bench::dropCaches();
            timeScan(false, quick, q);
            if (dropped)
                bench::dropCaches();
            timeScan(true, deep, d);
            if (bleachbit.empty())
                return;
            if (dropped)
                bench::dropCaches();
            const bench::Run run = bench::runChild(preview, previewOut, scratch.string(), env);
            b.add(run.seconds, run.cpuSeconds);
            b.failed = b.failed || !run.ok;
        };
        {
            Timed warmUp[3]; // the home was just written: warm already; these runs are not counted
            round(false, warmUp[0], warmUp[1], warmUp[2]);
        }
        const std::string load = bench::loadAverage();
        for (int r = 0; r < runs; ++r)
            round(false, quickTimes, deepTimes, bleachTimes);
        const std::string coldLoad = bench::loadAverage();
        for (int r = 0; cold && r < std::max(1, runs / 2); ++r)
            round(true, coldQuick, coldDeep, coldBleach);

        const Coverage ours[2] = {cover(offeredByScan(quick), home), cover(offeredByScan(deep), home)};
        const Coverage theirs = bleachbit.empty() ? Coverage() : cover(offeredByPreview(previewOut, root), home);

        std::printf("=== profile %s: scale %d, %zu planted places, %zu documents; second volume: %s\n",
            profileName.c_str(), scale, home.junk().size(), home.documents().size(),
            home.volume() ? "yes (tmpfs)" : home.volumeNote().c_str());
        std::printf("%-11s | %9s %6s | %9s %5s | %9s %5s | %9s %5s | %s\n", "category", "planted", "places", "quick MiB",
            "cover", "deep MiB", "cover", "BleachBit", "cover", "deep/BleachBit");
        int64_t plantedAll = 0, quickAll = 0, deepAll = 0, theirsAll = 0;
        bool atLeastBleachBit = true;
        std::vector<std::string> categories = CleanEngine::categoryOrder();
        for (const auto& [id, figures] : planted)
            if (std::find(categories.begin(), categories.end(), id) == categories.end())
                categories.push_back(id);
        for (const std::string& id : categories) {
            const int64_t p = planted[id].first;
            const auto tallyOf = [&](const Coverage& c) {
                const auto it = c.byCategory.find(id);
                return it == c.byCategory.end() ? Tally() : it->second;
            };
            const Tally q = tallyOf(ours[0]), d = tallyOf(ours[1]), b = tallyOf(theirs);
            plantedAll += p, quickAll += q.bytes, deepAll += d.bytes, theirsAll += b.bytes;
            std::string ratio = "-";
            if (!bleachbit.empty()) {
                const bool met = share(d.bytes, p) + 0.05 >= share(b.bytes, p);
                atLeastBleachBit = atLeastBleachBit && met;
                char text[64];
                if (b.bytes > 0)
                    std::snprintf(text, sizeof text, "%.2fx%s", static_cast<double>(d.bytes) / static_cast<double>(b.bytes),
                                  met ? "" : " (below BleachBit)");
                else
                    std::snprintf(text, sizeof text, "BleachBit offers none%s", met ? "" : " (below BleachBit)");
                ratio = text;
            }
            std::printf("%-11s | %9s %6lld | %9s %5s | %9s %5s | %9s %5s | %s\n", id.c_str(), mib(p).c_str(),
                static_cast<long long>(planted[id].second), mib(q.bytes).c_str(), percent(q.bytes, p).c_str(),
                mib(d.bytes).c_str(), percent(d.bytes, p).c_str(), bleachbit.empty() ? "-" : mib(b.bytes).c_str(),
                bleachbit.empty() ? "-" : percent(b.bytes, p).c_str(), ratio.c_str());
        }
        std::printf("%-11s | %9s %6s | %9s %5s | %9s %5s | %9s %5s |\n", "all planted", mib(plantedAll).c_str(), "",
            mib(quickAll).c_str(), percent(quickAll, plantedAll).c_str(), mib(deepAll).c_str(),
            percent(deepAll, plantedAll).c_str(), bleachbit.empty() ? "-" : mib(theirsAll).c_str(),
            bleachbit.empty() ? "-" : percent(theirsAll, plantedAll).c_str());
        std::printf("documents and kept data offered: quick %lld, deep %lld", static_cast<long long>(ours[0].documents),
            static_cast<long long>(ours[1].documents));
        if (!bleachbit.empty())
            std::printf(", BleachBit %lld to delete and %lld to change in place", static_cast<long long>(theirs.documents),
                static_cast<long long>(theirs.changedDocs));
        std::printf("\noffered beside the planted junk and the documents: quick %s MiB, deep %s MiB", mib(ours[0].otherBytes).c_str(),
            mib(ours[1].otherBytes).c_str());
        if (!bleachbit.empty())
            std::printf(", BleachBit %s MiB; BleachBit's paths outside the made-up home (the machine's own, not compared): %lld",
                mib(theirs.otherBytes).c_str(), static_cast<long long>(theirs.outside));
        std::printf("\n");
        // A place is reached when an item lies in it or holds it (nested places each count).
        const auto reached = [&](const CleanScanResult& result, std::vector<std::string>* missed) {
            int64_t count = 0;
            for (const test::PlantedJunk& junk : home.junk()) {
                bool found = false;
                for (const CleanCategory& category : result.categories)
                    for (const CleanItem& item : category.items)
                        found = found || within(junk.path, item.path) || within(item.path, junk.path);
                count += found ? 1 : 0;
                if (!found && missed)
                    missed->push_back(junk.path.substr(home.home().size() + 1));
            }
            return count;
        };
        std::vector<std::string> deepMissed;
        const int64_t quickPlaces = reached(quick, nullptr), deepPlaces = reached(deep, &deepMissed);
        const auto places = static_cast<int64_t>(home.junk().size());
        std::printf("planted places reached: quick %lld of %lld, deep %lld of %lld\n", static_cast<long long>(quickPlaces),
            static_cast<long long>(places), static_cast<long long>(deepPlaces), static_cast<long long>(places));
        for (const std::string& place : deepMissed)
            std::printf("  not reached by the deep scan: ~/%s\n", place.c_str());
        int64_t keptBytes = 0;
        for (const KeptEntry& kept : deep.kept)
            keptBytes += kept.bytes;
        std::printf("left in caches as not junk (deep scan): %zu items, %s MiB", deep.kept.size(), mib(keptBytes).c_str());
        std::printf("\nlocked as in use: %s\n", quick.inUseOwners.empty() ? "nothing" : (quick.inUseOwners.front().bundleId + " " +
            mib(quick.inUseOwners.front().bytes) + " MiB").c_str());

        const auto printTimes = [&](const char* cache, const std::string& loadNow, const Timed& q, const Timed& d,
                                    const Timed& b) {
            std::printf("scan times, cache %s, %zu runs each in turn, load average %s:\n", cache, q.wall.size(), loadNow.c_str());
            const double bw = bench::median(b.wall), bc = bench::median(b.cpu);
            for (const auto& [name, t] : {std::pair<const char*, const Timed*>{"quick scan (in process)", &q},
                                          std::pair<const char*, const Timed*>{"deep scan (in process)", &d}}) {
                std::printf("  %-34s median %8.3f s   processor %8.3f s", name, bench::median(t->wall), bench::median(t->cpu));
                if (!b.wall.empty() && !b.failed)
                    std::printf("   | to BleachBit: wall %.2fx, processor %.2fx", bench::median(t->wall) / bw,
                                bench::median(t->cpu) / bc);
                std::printf("\n");
            }
            if (!b.wall.empty())
                std::printf("  %-34s median %8.3f s   processor %8.3f s%s\n", "bleachbit --preview (process)", bw, bc,
                            b.failed ? "   (FAILED)" : "");
        };
        printTimes("warm", load, quickTimes, deepTimes, bleachTimes);
        if (cold)
            printTimes("cold (dropped before every run)", coldLoad, coldQuick, coldDeep, coldBleach);

        const bool gnome = profile == test::HomeProfile::gnome;
        const bool coverage = gnome ? (quickAll * 100 >= plantedAll * 95 && deepAll * 100 >= plantedAll * 95)
                                    : (quickAll * 100 >= plantedAll * 90 && deepPlaces == places);
        const bool documents = ours[0].documents == 0 && ours[1].documents == 0;
        const bool fast = bench::median(quickTimes.wall) < 1.0;
        std::printf("goals: %s: %s; 0 documents: %s; quick scan < 1 s: %s; every category at least BleachBit's share: "
                    "%s\n\n",
            gnome ? ">= 95% of the planted junk" : "every place (deep), >= 90% of the junk (quick)", coverage ? "met" : "MISSED", documents ? "met" : "MISSED", fast ? "met" : "MISSED",
            bleachbit.empty() ? "not measured (BleachBit missing)" : atLeastBleachBit ? "met" : "MISSED");
        ok = coverage && documents && fast && atLeastBleachBit;
    }
    std::error_code ec;
    if (keep)
        std::printf("home kept in %s (planted.tsv lists what it holds)\n\n", root.c_str());
    else
        fs::remove_all(root, ec);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int scale = 8;
    int runs = 5;
    bool keep = false; // leave the home for a look (the second volume is unmounted all the same)
    bool warmOnly = false;
    bool peers = true;
    std::set<std::string> only;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--keep")
            keep = true;
        else if (arg == "--warm-only")
            warmOnly = true;
        else if (arg == "--no-peers")
            peers = false;
        else if (arg == "--profile" && i + 1 < argc)
            only.insert(argv[++i]);
        else if (arg == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else
            scale = std::max(1, std::atoi(arg.c_str()));
    }
    const std::string bleachbit = peers ? bench::peerProgram("bleachbit", "bleachbit") : std::string();
    const bool cold = !warmOnly && bench::dropCaches();
    if (!cold)
        std::printf("cold cache: not measured (%s)\n", warmOnly ? "--warm-only" : "this machine does not allow writing /proc/sys/vm/drop_caches");
    std::printf("\n");
    std::vector<std::string> options;
    bool optionsShown = false;
    bool ok = true;
    for (const auto& [profile, name] : test::homeProfiles()) {
        if (!only.empty() && !only.count(name))
            continue;
        ok = benchProfile(profile, name, scale, runs, cold, keep, bleachbit, options, optionsShown) && ok;
    }
    return ok ? 0 : 2;
}
