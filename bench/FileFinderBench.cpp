// The large-file and duplicate-file searches on the generated scan tree of BenchSupport.h: the
// large-file search side by side with find (findutils), the duplicate search on its own (wall and
// processor time, peak memory; optionally beside another build of itself), cache warm and cold;
// how fast a cancelled search returns. No other duplicate finder is run: the groups are checked
// against a plain comparison of whole contents.
//
// Usage: FileFinderBench [--root DIR] [--keep] [--runs N] [--only large|dups|cancel]...
//                        [--warm-only] [--baseline FILE] [--dump-large FILE] [--dump-dups FILE]
// Without --root the tree is built in a fresh folder under /tmp and removed at the end unless
// --keep is given; with --root it is built there once and reused. --only runs the named parts
// (repeatable; all by default); --warm-only never empties
// the page cache (on a machine shared with other work); --baseline times the
// searches of another build of this benchmark beside ours, under the same load. --dump-* only
// writes our results (sorted text) for comparing two builds, and skips the timing. Each search's
// groups are checked against those of a plain comparison of whole contents.
//
// Goals: largeFiles at 10 MiB at most 0.7x `find -type f -size +10M` (warm); duplicates no slower
// than the baseline build given; peak memory of duplicates over the whole tree under 64 MB; a
// cancelled search returns within 100 ms.

#include "BenchSupport.h"
#include "FileScanner.h"
#include "Sha256.h"

#include <map>
#include <set>
#include <thread>

namespace {

using namespace bench;


void writeLarge(const std::vector<zelvo::FoundFile>& files, const std::string& out)
{
    std::ofstream o(out);
    for (const auto& f : files)
        o << f.sizeBytes << '\t' << f.length << '\t' << f.path << '\n';
}

void writeGroups(const std::vector<zelvo::DuplicateGroup>& groups, const std::string& out)
{
    std::ofstream o(out);
    for (const auto& g : groups) {
        o << g.id << '\t' << g.reclaimableBytes() << '\n';
        for (const auto& f : g.files)
            o << '\t' << f.path << '\n';
    }
}

std::string identity(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) : path;
}

// Groups by id, each as the identities of its files.
using IdGroups = std::map<std::string, std::set<std::string>>;

IdGroups readIdGroups(const std::string& file)
{
    IdGroups groups;
    std::ifstream in(file);
    std::set<std::string>* current = nullptr;
    for (std::string line; std::getline(in, line);) {
        if (line.empty())
            continue;
        if (line[0] == '\t') {
            if (current)
                current->insert(identity(line.substr(1)));
            continue;
        }
        current = &groups[line.substr(0, line.find('\t'))];
    }
    return groups;
}

bool sameBytes(const std::string& a, const std::string& b)
{
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    std::vector<char> p(1 << 20), q(1 << 20);
    for (;;) {
        x.read(p.data(), static_cast<std::streamsize>(p.size()));
        y.read(q.data(), static_cast<std::streamsize>(q.size()));
        if (x.gcount() != y.gcount() || std::memcmp(p.data(), q.data(), static_cast<size_t>(x.gcount())) != 0)
            return false;
        if (x.gcount() == 0)
            return true;
    }
}

// The groups a plain comparison of whole contents gives, independent of the search: every regular
// file of at least `minSize` bytes below `root` (links not followed, hidden names passed over, one
// name of each file), by length, then by the SHA-256 of the whole file; each group then checked
// byte by byte against its first file.
IdGroups referenceGroups(const std::string& root, int64_t minSize)
{
    std::map<int64_t, std::map<std::string, std::string>> byLength; // length -> identity -> a path
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().filename().string();
        if (!name.empty() && name[0] == '.') {
            if (it->is_directory() && !it->is_symlink())
                it.disable_recursion_pending();
            continue;
        }
        if (it->is_symlink() || !it->is_regular_file())
            continue;
        const auto size = static_cast<int64_t>(it->file_size());
        if (size >= std::max<int64_t>(minSize, 1))
            byLength[size].try_emplace(identity(it->path().string()), it->path().string());
    }
    IdGroups groups;
    std::vector<char> buffer(1 << 20);
    for (const auto& [length, files] : byLength) {
        if (files.size() < 2)
            continue;
        std::map<std::string, std::vector<std::pair<std::string, std::string>>> byDigest;
        for (const auto& [id, path] : files) {
            zelvo::Sha256 sha;
            std::ifstream in(path, std::ios::binary);
            while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0)
                sha.update(buffer.data(), static_cast<size_t>(in.gcount()));
            if (const auto digest = sha.hex())
                byDigest[*digest].emplace_back(id, path);
        }
        for (const auto& [digest, same] : byDigest) {
            if (same.size() < 2)
                continue;
            auto& group = groups[digest];
            for (const auto& [id, path] : same) {
                if (!sameBytes(same.front().second, path))
                    std::printf("  reference: %s and %s share a digest but not their bytes\n", same.front().second.c_str(),
                                path.c_str());
                group.insert(id);
            }
        }
    }
    return groups;
}

std::set<std::string> readLines(const std::string& file, bool lastField)
{
    std::set<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.insert(lastField ? line.substr(line.rfind('\t') + 1) : line);
    return lines;
}

int child(int argc, char** argv)
{
    const std::string mode = argv[1];
    const int64_t minSize = std::atoll(argv[2]);
    const std::vector<std::string> roots = {argv[3]};
    const std::string out = argc > 4 ? argv[4] : "/dev/null";
    if (mode == "--child-large")
        writeLarge(zelvo::FileScanner::largeFiles(roots, minSize), out);
    else
        writeGroups(zelvo::FileScanner::duplicates(roots, minSize), out);
    return 0;
}

// Time from cancel() to the return of a search started `delayMs` earlier; negative when the
// search ended before the cancel.
template <typename F>
double cancelLatencyMs(F&& search, int delayMs)
{
    auto token = zelvo::makeCancelToken();
    Clock::time_point cancelledAt, returnedAt;
    std::thread worker([&] {
        search(token);
        returnedAt = Clock::now();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    cancelledAt = Clock::now();
    token->cancel();
    worker.join();
    return returnedAt < cancelledAt ? -1 : std::chrono::duration<double, std::milli>(returnedAt - cancelledAt).count();
}

// Cancels at points spread over one uncancelled run, so the walk and both hashing stages are hit.
template <typename F>
void reportCancel(const char* name, F&& search, bool cold)
{
    // Warm: one run first, so the timed one meets the cache the cancelled ones will.
    if (cold)
        dropCaches();
    else
        search(zelvo::CancelTokenPtr());
    const auto start = Clock::now();
    search(zelvo::CancelTokenPtr());
    const double fullMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::vector<double> latencies;
    std::string detail;
    for (double fraction : {0.02, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 0.95}) {
        if (cold)
            dropCaches();
        const int delay = static_cast<int>(fullMs * fraction);
        const double ms = cancelLatencyMs(search, delay);
        char text[64];
        std::snprintf(text, sizeof text, ms < 0 ? " %dms:done" : " %dms:%.1f", delay, ms);
        detail += text;
        if (ms >= 0)
            latencies.push_back(ms);
    }
    const double worst = latencies.empty() ? 0 : *std::max_element(latencies.begin(), latencies.end());
    std::printf("  cancel of %s, %s (a whole run %.0f ms): median %.1f ms, worst %.1f ms (goal < 100 ms), load %s\n"
                "    [after:latency%s]\n",
                name, cold ? "cold" : "warm", fullMs, median(latencies), worst, loadAverage().c_str(), detail.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc >= 4 && std::strncmp(argv[1], "--child-", 8) == 0)
        return child(argc, argv);
    TreePlace place;
    int runs = 5;
    std::string dumpLarge, dumpDups;
    std::set<std::string> only;
    bool warmOnly = false;
    std::string baseline;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--keep")
            place.keep = true;
        else if (arg == "--root" && i + 1 < argc)
            place.root = argv[++i];
        else if (arg == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--only" && i + 1 < argc)
            only.insert(argv[++i]);
        else if (arg == "--warm-only")
            warmOnly = true;
        else if (arg == "--baseline" && i + 1 < argc)
            baseline = argv[++i];
        else if (arg == "--dump-large" && i + 1 < argc)
            dumpLarge = argv[++i];
        else if (arg == "--dump-dups" && i + 1 < argc)
            dumpDups = argv[++i];
    }
    const fs::path work = freshTempDir("zelvo-filefinder-bench");
    if (place.root.empty()) {
        place.base = work;
        place.root = work / "tree";
    }
    buildTree(place.root);
    const std::string root = place.root.string();
    const std::vector<std::string> roots = {root};
    const std::string self = selfPath();
    const auto part = [&](const char* name) { return only.empty() || only.count(name) > 0; };

    if (!dumpLarge.empty() || !dumpDups.empty()) {
        // Sorted by the fields that fix the order, for a plain diff between two builds.
        if (!dumpLarge.empty())
            writeLarge(zelvo::FileScanner::largeFiles(roots, 10 * kMiB), dumpLarge);
        if (!dumpDups.empty()) {
            writeGroups(zelvo::FileScanner::duplicates(roots, 1), dumpDups);
            writeGroups(zelvo::FileScanner::duplicates(roots, kMiB), dumpDups + ".1MiB");
            for (const auto& [file, minSize] : {std::pair{dumpDups, int64_t{1}}, std::pair{dumpDups + ".1MiB", kMiB}}) {
                const IdGroups found = readIdGroups(file), reference = referenceGroups(root, minSize);
                std::printf("groups from %lld bytes: ours %zu, a plain whole-content comparison %zu: %s\n",
                            static_cast<long long>(minSize), found.size(), reference.size(),
                            found == reference ? "identical" : "DIFFERENT");
            }
        }
        place.finish();
        if (place.base.empty())
            fs::remove_all(work);
        return 0;
    }

    std::printf("\nreference tool: find (findutils)\n");
    const bool canDrop = !warmOnly && dropCaches();
    if (warmOnly)
        std::printf("cold cache: not measured (--warm-only)\n");
    else if (!canDrop)
        std::printf("cold cache: not measured, this machine does not allow writing /proc/sys/vm/drop_caches\n");

    // Large files at 10 MiB.
    if (part("large")) {
        const std::string oursOut = (work / "large-ours.txt").string();
        const std::string findOut = (work / "large-find.txt").string();
        for (const bool cold : {false, true}) {
            if (cold && !canDrop)
                continue;
            std::vector<Contender> contenders = {
                {"largeFiles(10 MiB)", {self, "--child-large", std::to_string(10 * kMiB), root, oursOut}},
                {"find -type f -size +10M", {"/usr/bin/find", root, "-type", "f", "-size", "+10M"}, findOut},
            };
            if (!baseline.empty())
                contenders.push_back({"largeFiles, baseline build", {baseline, "--child-large", std::to_string(10 * kMiB), root}});
            if (!cold)
                timeSideBySide(contenders, 1, false);
            for (auto& c : contenders)
                c.seconds.clear(), c.cpu.clear(), c.rss.clear();
            const std::string load = loadAverage();
            timeSideBySide(contenders, runs, cold);
            std::printf("\nlarge files, cache %s, %d runs each, load average %s:\n", cold ? "cold" : "warm", runs,
                        load.c_str());
            printTimes(contenders);
            std::printf("  ratio ours/find = %.2f%s\n", median(contenders[0].seconds) / median(contenders[1].seconds),
                        cold ? "" : " (goal <= 0.70)");
        }
        // find's +10M means more than 10 MiB once rounded up to whole MiB; our list includes files
        // of 10 MiB and more. The tree holds none between the two.
        const auto ours = readLines(oursOut, true);
        const auto theirs = readLines(findOut, false);
        std::printf("  files listed: ours %zu, find %zu: %s\n", ours.size(), theirs.size(), ours == theirs ? "same files" : "DIFFERENT");
    }

    // Duplicates, every file (empty files are no copies) and from 1 MiB.
    struct Level {
        const char* name;
        int64_t minSize;
    };
    const std::vector<Level> levels = {
        {"every file (1 byte and more)", 1},
        {"files of 1 MiB and more", kMiB},
    };
    for (const Level& level : part("dups") ? levels : std::vector<Level>()) {
        const std::string oursOut = (work / "dups-ours.txt").string();
        for (const bool cold : {false, true}) {
            if (cold && !canDrop)
                continue;
            std::vector<Contender> contenders = {
                {"duplicates", {self, "--child-dups", std::to_string(level.minSize), root, oursOut}},
            };
            if (!baseline.empty())
                contenders.push_back(
                    {"duplicates, baseline build", {baseline, "--child-dups", std::to_string(level.minSize), root}});
            if (!cold)
                timeSideBySide(contenders, 1, false);
            for (auto& c : contenders)
                c.seconds.clear(), c.cpu.clear(), c.rss.clear();
            const std::string load = loadAverage();
            timeSideBySide(contenders, runs, cold);
            std::printf("\nduplicates, %s, cache %s, %d runs each, load average %s:\n", level.name,
                        cold ? "cold" : "warm", runs, load.c_str());
            printTimes(contenders);
            std::printf("  peak memory of ours %.1f MiB (goal < 64 MB)\n", maxOf(contenders[0].rss) / 1024.0);
            if (contenders.size() > 1)
                std::printf("  ratio ours/baseline = %.2f wall, %.2f processor\n",
                            median(contenders[0].seconds) / median(contenders[1].seconds),
                            median(contenders[0].cpu) / median(contenders[1].cpu));
        }
        {
            const IdGroups found = readIdGroups(oursOut);
            const IdGroups reference = referenceGroups(root, level.minSize);
            std::printf("  groups: ours %zu, a plain whole-content comparison %zu: %s (ids and files)\n", found.size(),
                        reference.size(), found == reference ? "identical" : "DIFFERENT");
        }
    }

    std::printf("\n");
    for (const bool cold : {false, true}) {
        if (!part("cancel") || (cold && !canDrop))
            continue;
        reportCancel("largeFiles(10 MiB)",
                     [&](const zelvo::CancelTokenPtr& t) { (void)zelvo::FileScanner::largeFiles(roots, 10 * kMiB, t); },
                     cold);
        reportCancel("duplicates(every file)",
                     [&](const zelvo::CancelTokenPtr& t) { (void)zelvo::FileScanner::duplicates(roots, 1, t); }, cold);
        reportCancel("duplicates(1 MiB)",
                     [&](const zelvo::CancelTokenPtr& t) { (void)zelvo::FileScanner::duplicates(roots, kMiB, t); }, cold);
    }

    place.finish();
    if (place.base.empty())
        fs::remove_all(work);
    return 0;
}
