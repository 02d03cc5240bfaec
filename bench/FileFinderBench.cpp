// The large-file and duplicate-file searches on the generated scan tree of BenchSupport.h, each
// beside the programs a Linux user would run instead, in turn on the same tree: the large-file
// search beside find (findutils); the duplicate search beside jdupes and rmlint (and fdupes and
// rdfind with --slow-peers), on every core this process may use and pinned to two (taskset -c),
// cache warm and cold: wall and processor time, peak memory, the ratio of each figure to the best
// peer's, and every finder's sets of files against ours and jdupes'; how fast a cancelled search
// returns.
//
// Usage: FileFinderBench [--root DIR] [--keep] [--runs N] [--only large|dups|dups-pinned|cancel]...
//                        [--warm-only] [--slow-peers] [--peer NAME]... [--cores A,B] [--baseline FILE]
//                        [--dump-large FILE] [--dump-dups FILE]
// Without --root the tree is built in a fresh folder under /tmp and removed at the end unless
// --keep is given; with --root it is built there once and reused. --only runs the named parts
// (repeatable; all by default); --warm-only never empties the page cache (on a machine shared with
// other work); --peer runs only the named peers (jdupes, rmlint, fdupes, rdfind); --cores picks the
// two cores of the pinned runs (by default the first two it may use: 0,1 on most machines);
// --baseline times the searches of another build of this benchmark beside ours, under the same
// load. --dump-* only writes our results (sorted text) for comparing two builds, and skips the
// timing. Each search's groups are checked against those of a plain comparison of whole contents.
// A peer that is not installed is named and left out (`scripts/setup.sh --bench` installs them).
// The peers only list: they run in a folder of their own outside the tree and write their lists
// there, and none is given an option that deletes or links.
//
// Sets of files are compared as sets of (device, inode): the names of one hard-linked file count
// once, as the search keeps only the first; jdupes, fdupes and rdfind leave such names out,
// rmlint lists them without a checksum.
//
// Goals: largeFiles at 10 MiB at most 0.7x `find -type f -size +10M` (warm); duplicates of every
// file, warm, at most 0.30x jdupes' wall time on every core and 0.35x pinned to two, processor
// time at most jdupes'; the same sets of files as jdupes; peak memory of duplicates over the whole
// tree under 64 MB; a cancelled search returns within 100 ms.

#include "BenchSupport.h"
#include "base/Parallel.h"
#include "base/Sha256.h"
#include "files/FileScanner.h"

#include <nlohmann/json.hpp>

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
    // Kept between calls: the tree's 50,000 pairs of small copies each compare a few KiB.
    static std::vector<char> p(1 << 20), q(1 << 20);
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

// Groups as sets of file identities, each of two or more files: what two finders' lists are
// compared by, whatever order and names each lists.
using FileSets = std::set<std::set<std::string>>;

FileSets fileSets(const IdGroups& groups)
{
    FileSets sets;
    for (const auto& [id, files] : groups)
        if (files.size() >= 2)
            sets.insert(files);
    return sets;
}

// jdupes and fdupes: the names of each set on lines of their own, a blank line after each set.
FileSets readBlankSeparated(const std::string& file)
{
    FileSets sets;
    std::set<std::string> current;
    std::ifstream in(file);
    for (std::string line;;) {
        const bool more = static_cast<bool>(std::getline(in, line));
        if (more && !line.empty()) {
            current.insert(identity(line));
            continue;
        }
        if (current.size() >= 2)
            sets.insert(current);
        current.clear();
        if (!more)
            return sets;
    }
}

// rmlint's JSON: one record per file; the files of one set share a checksum (names of one
// hard-linked file carry none and make no set).
FileSets readRmlint(const std::string& file)
{
    std::map<std::string, std::set<std::string>> byDigest;
    std::ifstream in(file);
    const auto records = nlohmann::json::parse(in, nullptr, false);
    if (records.is_array())
        for (const auto& r : records)
            if (r.is_object() && r.value("type", "") == "duplicate_file" && r.contains("path"))
                byDigest[r.value("checksum", "inode " + std::to_string(r.value("inode", 0ull)))].insert(
                    identity(r["path"].get<std::string>()));
    FileSets sets;
    for (auto& [digest, files] : byDigest)
        if (files.size() >= 2)
            sets.insert(std::move(files));
    return sets;
}

// rdfind's results file: "duptype id depth size device inode priority name", the first file of a
// set with a positive id and its copies with the same id negated.
FileSets readRdfind(const std::string& file)
{
    std::map<long long, std::set<std::string>> byId;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        size_t at = 0;
        std::vector<std::string> fields;
        for (int f = 0; f < 7 && at != std::string::npos; ++f) {
            const size_t space = line.find(' ', at);
            fields.push_back(line.substr(at, space - at));
            at = space == std::string::npos ? space : space + 1;
        }
        if (fields.size() == 7 && at != std::string::npos)
            byId[std::llabs(std::atoll(fields[1].c_str()))].insert(identity(line.substr(at)));
    }
    FileSets sets;
    for (auto& [id, files] : byId)
        if (files.size() >= 2)
            sets.insert(std::move(files));
    return sets;
}

std::string compareSets(const FileSets& a, const FileSets& b, const std::string& nameA, const std::string& nameB)
{
    if (a == b)
        return "the same sets of files as " + nameB;
    size_t onlyA = 0, onlyB = 0;
    for (const auto& set : a)
        onlyA += b.count(set) ? 0 : 1;
    for (const auto& set : b)
        onlyB += a.count(set) ? 0 : 1;
    return "DIFFERENT from " + nameB + ": " + std::to_string(onlyA) + " sets only in " + nameA + "'s list, "
           + std::to_string(onlyB) + " only in " + nameB + "'s";
}

// A duplicate finder measured beside the search, in a mode that only lists: none of them is given
// an option that deletes, links or asks. In its options "{out}" stands for the file it writes its
// list to (none: it lists on standard output), and in its size filter "{size}" for the smallest
// size; the filter is given only above 1 byte (empty files are left out anyway).
struct Peer {
    std::string name;
    std::string label;
    bool slow = false;
    std::vector<std::string> options;
    std::vector<std::string> sizeFilter;
    FileSets (*read)(const std::string& list) = nullptr;
    std::string program;

    bool listsOnStdout() const
    {
        return std::none_of(options.begin(), options.end(), [](const std::string& o) { return o.find("{out}") != std::string::npos; });
    }

    std::vector<std::string> command(const std::string& root, int64_t minSize, const std::string& out) const
    {
        const auto fill = [](std::string text, const std::string& key, const std::string& value) {
            if (const size_t at = text.find(key); at != std::string::npos)
                text.replace(at, key.size(), value);
            return text;
        };
        std::vector<std::string> argv = {program};
        for (const std::string& option : options)
            argv.push_back(fill(option, "{out}", out));
        if (minSize > 1)
            for (const std::string& option : sizeFilter)
                argv.push_back(fill(option, "{size}", std::to_string(minSize)));
        argv.push_back(root);
        return argv;
    }
};

std::string peerOutput(const fs::path& dir, const Peer& peer)
{
    return (dir / (peer.name + "-sets.txt")).string();
}

// jdupes and rmlint always; fdupes and rdfind, which take many times as long, with --slow-peers;
// only those named in `only` when it names any. Each leaves out hidden files and empty ones, as the
// search does, where it has the option; rmlint writes no removal script when given its outputs.
std::vector<Peer> duplicatePeers(bool slow, const std::set<std::string>& only)
{
    const std::vector<Peer> table = {
        {"jdupes", "jdupes -r -q -A", false, {"-r", "-q", "-A"}, {"-X", "size+=:{size}"}, readBlankSeparated, {}},
        {"rmlint", "rmlint -T df -o json", false, {"-T", "df", "-o", "json:{out}"}, {"--size", "{size}"}, readRmlint, {}},
        {"fdupes", "fdupes -r -q -n -A", true, {"-r", "-q", "-n", "-A"}, {"-G", "{size}"}, readBlankSeparated, {}},
        {"rdfind", "rdfind -dryrun true", true,
         {"-dryrun", "true", "-makeresultsfile", "true", "-outputname", "{out}", "-ignoreempty", "true"},
         {"-minsize", "{size}"}, readRdfind, {}},
    };
    std::vector<Peer> peers;
    for (Peer peer : table) {
        if (only.empty() ? peer.slow && !slow : !only.count(peer.name)) {
            std::printf("%s: not run (%s)\n", peer.name.c_str(), only.empty() ? "--slow-peers runs it" : "not named by --peer");
            continue;
        }
        peer.program = peerProgram(peer.name, peer.name.c_str());
        if (!peer.program.empty())
            peers.push_back(std::move(peer));
    }
    return peers;
}

// The search against jdupes, the finder users most often pick: with `goals`, the wall time at most
// 0.30x jdupes' on every core (0.35x pinned to two) and the processor time at most jdupes'.
void printJdupesGoals(const std::vector<Contender>& contenders, bool goals, bool pinned)
{
    const Contender* jdupes = nullptr;
    for (const Contender& c : contenders)
        if (c.peer && c.name.rfind("jdupes", 0) == 0 && !c.failed)
            jdupes = &c;
    if (!jdupes)
        return;
    const double wall = median(contenders[0].seconds) / median(jdupes->seconds);
    const double cpu = median(contenders[0].cpu) / median(jdupes->cpu);
    const double wallGoal = pinned ? 0.35 : 0.30;
    if (goals)
        std::printf("  ours to jdupes: wall %.2fx (goal <= %.2f: %s), processor %.2fx (goal <= 1.00: %s)\n", wall,
                    wallGoal, wall <= wallGoal ? "met" : "MISSED", cpu, cpu <= 1.0 ? "met" : "MISSED");
    else
        std::printf("  ours to jdupes: wall %.2fx, processor %.2fx\n", wall, cpu);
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
    bool slowPeers = false;
    std::string pinCores; // the two cores of the pinned runs; the first two this process may use
    std::set<std::string> onlyPeers;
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
        else if (arg == "--slow-peers")
            slowPeers = true;
        else if (arg == "--cores" && i + 1 < argc)
            pinCores = argv[++i];
        else if (arg == "--peer" && i + 1 < argc)
            onlyPeers.insert(argv[++i]);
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

    const bool canDrop = !warmOnly && dropCaches();
    if (warmOnly)
        std::printf("cold cache: not measured (--warm-only)\n");
    else if (!canDrop)
        std::printf("cold cache: not measured, this machine does not allow writing /proc/sys/vm/drop_caches\n");

    // Large files at 10 MiB.
    if (part("large")) {
        std::printf("\nlarge files beside find (findutils)\n");
        const std::string oursOut = (work / "large-ours.txt").string();
        const std::string findOut = (work / "large-find.txt").string();
        for (const bool cold : {false, true}) {
            if (cold && !canDrop)
                continue;
            std::vector<Contender> contenders = {
                {"largeFiles(10 MiB)", {self, "--child-large", std::to_string(10 * kMiB), root, oursOut}},
                {"find -type f -size +10M", {"/usr/bin/find", root, "-type", "f", "-size", "+10M"}, findOut, true},
            };
            if (!baseline.empty())
                contenders.push_back({"largeFiles, baseline build", {baseline, "--child-large", std::to_string(10 * kMiB), root}});
            if (!cold)
                timeSideBySide(contenders, 1, false);
            clearTimes(contenders);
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

    // Duplicates, every file (empty files are no copies) and from 1 MiB, beside the duplicate
    // finders a Linux user would pick instead, on all the cores this process may use and pinned to
    // two of them.
    struct Level {
        const char* name;
        int64_t minSize;
    };
    const std::vector<Level> levels = {
        {"every file (1 byte and more)", 1},
        {"files of 1 MiB and more", kMiB},
    };
    const std::vector<Peer> peers = part("dups") || part("dups-pinned") ? duplicatePeers(slowPeers, onlyPeers) : std::vector<Peer>();
    const std::string cores = pinCores.empty() ? twoCores() : pinCores;
    // Peers write their lists here, outside the tree, and run here: nothing of theirs lands in it.
    const fs::path peerDir = freshTempDir("zelvo-filefinder-peers");
    for (const Level& level : levels) {
        const std::string oursOut = (work / "dups-ours.txt").string();
        bool timed = false;
        for (const bool pinned : {false, true}) {
            if (!part(pinned ? "dups-pinned" : "dups"))
                continue;
            if (pinned && cores.empty()) {
                std::printf("\nduplicates pinned to two cores: not measured, this process may run on one core only\n");
                continue;
            }
            for (const bool cold : {false, true}) {
                if (cold && !canDrop)
                    continue;
                std::vector<Contender> contenders = {
                    {"duplicates (ours)", {self, "--child-dups", std::to_string(level.minSize), root, oursOut}},
                };
                if (!baseline.empty())
                    contenders.push_back(
                        {"duplicates, baseline build", {baseline, "--child-dups", std::to_string(level.minSize), root}});
                for (const Peer& peer : peers) {
                    Contender c(peer.label, peer.command(root, level.minSize, peerOutput(peerDir, peer)),
                                peer.listsOnStdout() ? peerOutput(peerDir, peer) : "/dev/null", true);
                    c.cwd = peerDir.string();
                    contenders.push_back(std::move(c));
                }
                if (pinned)
                    for (Contender& c : contenders)
                        c.argv = pinnedTo(cores, c.argv);
                if (!cold) {
                    // Our search reads every file that shares its length with another, which is all
                    // any finder reads: once is warm-up enough, and spares a slow peer's extra run.
                    std::vector<Contender> warmUp(contenders.begin(), contenders.begin() + 1);
                    timeSideBySide(warmUp, 1, false);
                }
                const std::string load = loadAverage();
                timeSideBySide(contenders, runs, cold);
                timed = true;
                std::printf("\nduplicates, %s, cache %s, %s, %d runs each in turn, load average %s:\n", level.name,
                            cold ? "cold" : "warm",
                            pinned ? ("pinned to cores " + cores + " (taskset -c)").c_str()
                                   : (std::to_string(zelvo::usableCores()) + " cores").c_str(),
                            runs, load.c_str());
                printTimes(contenders);
                std::printf("  peak memory of ours %.1f MiB (goal < 64 MB)\n", maxOf(contenders[0].rss) / 1024.0);
                if (!baseline.empty())
                    std::printf("  ratio ours/baseline = %.2f wall, %.2f processor\n",
                                median(contenders[0].seconds) / median(contenders[1].seconds),
                                median(contenders[0].cpu) / median(contenders[1].cpu));
                printJdupesGoals(contenders, level.minSize == 1 && !cold, pinned);
            }
        }
        if (!timed)
            continue;
        // The groups: each as the set of its files' identities, so the names of one hard-linked
        // file count once, as the search keeps them; sets of one file are no duplicates.
        const IdGroups found = readIdGroups(oursOut);
        const IdGroups reference = referenceGroups(root, level.minSize);
        std::printf("  groups: ours %zu, a plain whole-content comparison %zu: %s (ids and files)\n", found.size(),
                    reference.size(), found == reference ? "identical" : "DIFFERENT");
        const FileSets ours = fileSets(found);
        const Peer* jdupes = nullptr;
        for (const Peer& peer : peers)
            if (peer.name == "jdupes")
                jdupes = &peer;
        const FileSets byJdupes = jdupes ? jdupes->read(peerOutput(peerDir, *jdupes)) : FileSets();
        for (const Peer& peer : peers) {
            const FileSets theirs = peer.read(peerOutput(peerDir, peer));
            std::printf("  groups of %s: %zu, %s\n", peer.name.c_str(), theirs.size(),
                        compareSets(theirs, ours, peer.name, "ours").c_str());
            if (jdupes && &peer != jdupes)
                std::printf("    %s beside jdupes: %s\n", peer.name.c_str(),
                            compareSets(theirs, byJdupes, peer.name, "jdupes").c_str());
        }
    }
    fs::remove_all(peerDir);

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
