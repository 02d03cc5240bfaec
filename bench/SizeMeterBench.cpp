// The size meter beside gdu (`gdu -n -p`, the disk usage analyser a Linux user would run) and
// `du -s` (coreutils) on the generated scan tree of BenchSupport.h, in turn in the same run, cache
// warm and cold, with the ratio of each figure to the best of them; then the batch against one
// `du -s` over the same folders, and how fast a cancelled walk returns.
//
// Usage: SizeMeterBench [--root DIR] [--keep] [--runs N] [--warm-only]
// Without --root the tree is built in a fresh folder under /tmp and removed at the end unless
// --keep is given; with --root it is built there once and reused. gdu, when it is not installed,
// is named and left out (`scripts/setup.sh --bench` installs it).
//
// Goals: measure of the whole tree at most 0.9x gdu's wall time and faster than `du -s -B1`, warm
// and cold; its total equal to du's (and gdu's); a cancelled walk returns within 100 ms.

#include "BenchSupport.h"
#include "base/SizeMeter.h"

#include <map>
#include <sstream>
#include <thread>

namespace {

using namespace bench;

std::map<std::string, long long> parseDu(const std::string& file)
{
    std::map<std::string, long long> sizes;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        const auto tab = line.find('\t');
        if (tab != std::string::npos)
            sizes[line.substr(tab + 1)] = std::stoll(line.substr(0, tab));
    }
    return sizes;
}

// Time from cancel() to the return of a measurement started `delayMs` earlier.
double cancelLatencyMs(const std::string& root, int delayMs, bool& finishedFirst)
{
    auto token = zelvo::makeCancelToken();
    Clock::time_point cancelledAt, returnedAt;
    std::thread walk([&] {
        (void)zelvo::SizeMeter::measure(root, token);
        returnedAt = Clock::now();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    cancelledAt = Clock::now();
    token->cancel();
    walk.join();
    finishedFirst = returnedAt < cancelledAt;
    return std::chrono::duration<double, std::milli>(returnedAt - cancelledAt).count();
}

void reportCancel(const std::string& root, bool cold)
{
    std::vector<double> latencies;
    std::string detail;
    for (int delay : {2, 10, 30, 60, 100, 150}) {
        if (cold)
            dropCaches();
        bool finished = false;
        const double ms = cancelLatencyMs(root, delay, finished);
        if (finished) {
            detail += " " + std::to_string(delay) + "ms:done";
            continue;
        }
        latencies.push_back(ms);
        char text[64];
        std::snprintf(text, sizeof text, " %dms:%.1f", delay, ms);
        detail += text;
    }
    const double worst = latencies.empty() ? 0 : *std::max_element(latencies.begin(), latencies.end());
    std::printf("  cancel of measure, %s: median %.1f ms, worst %.1f ms (goal < 100 ms)   [after:latency%s]\n",
                cold ? "cold" : "warm", median(latencies), worst, detail.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc == 3 && std::strcmp(argv[1], "--child-measure") == 0) {
        const auto size = zelvo::SizeMeter::measure(argv[2]);
        std::printf("%lld\n", size ? static_cast<long long>(*size) : -1LL);
        return size ? 0 : 1;
    }
    TreePlace place;
    int runs = 5;
    bool warmOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--warm-only") == 0)
            warmOnly = true;
        else if (std::strcmp(argv[i], "--keep") == 0)
            place.keep = true;
        else if (std::strcmp(argv[i], "--root") == 0 && i + 1 < argc)
            place.root = argv[++i];
        else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
    }
    const fs::path work = freshTempDir("zelvo-sizemeter-bench");
    if (place.root.empty()) {
        place.base = work;
        place.root = work / "tree";
    }
    buildTree(place.root);
    const std::string root = place.root.string();
    const std::string self = selfPath();

    std::printf("\npeers: gdu, du (coreutils)\n");
    const std::string gdu = peerProgram("gdu", "gdu");
    bool ok = true;

    // Same total as du -s -B1 (allocated bytes; every total here is a multiple of 1024).
    const std::string duOut = (work / "du.txt").string();
    runChild({"/usr/bin/du", "-s", "-B1", root}, duOut);
    const long long du = parseDu(duOut)[root];
    const auto ours = zelvo::SizeMeter::measure(root);
    const bool same = ours && *ours == du;
    ok = ok && same;
    std::printf("whole tree: du -s -B1 %lld bytes, measure %lld bytes: %s\n", du, ours ? static_cast<long long>(*ours) : -1LL,
                same ? "equal" : "DIFFERENT");
    if (!gdu.empty()) {
        // Its total in bytes; the timed runs list the top folders, as a user's run of it does.
        const std::string gduOut = (work / "gdu.txt").string();
        runChild({gdu, "-n", "-p", "-s", "--no-prefix", root}, gduOut);
        std::ifstream in(gduOut);
        long long gduTotal = -1;
        in >> gduTotal;
        std::printf("whole tree: gdu -n -p -s --no-prefix %lld bytes: %s\n", gduTotal,
                    gduTotal == du ? "equal to du" : "DIFFERENT from du");
    }

    const fs::path peerDir = freshTempDir("zelvo-sizemeter-peers");
    for (const bool cold : {false, true}) {
        if (cold && warmOnly) {
            std::printf("\ncold cache: not measured (--warm-only)\n");
            continue;
        }
        if (cold && !dropCaches()) {
            std::printf("\ncold cache: not measured, this machine does not allow writing /proc/sys/vm/drop_caches\n");
            continue;
        }
        std::vector<Contender> contenders = {
            {"measure (SizeMeter)", {self, "--child-measure", root}},
            {"du -s -B1", {"/usr/bin/du", "-s", "-B1", root}, "/dev/null", true},
        };
        if (!gdu.empty()) {
            contenders.push_back({"gdu -n -p", {gdu, "-n", "-p", root}, "/dev/null", true});
            contenders.back().cwd = peerDir.string();
        }
        if (!cold)
            timeSideBySide(contenders, 1, false); // warms the cache
        clearTimes(contenders);
        const std::string load = loadAverage();
        timeSideBySide(contenders, runs, cold);
        std::printf("\nwhole tree, cache %s, %d runs each, load average %s:\n", cold ? "cold (dropped before every run)" : "warm", runs,
                    load.c_str());
        printTimes(contenders);
        const double m = median(contenders[0].seconds);
        std::printf("  ratio measure/du = %.2f\n", m / median(contenders[1].seconds));
        if (contenders.size() > 2) {
            const double toGdu = m / median(contenders[2].seconds);
            std::printf("  ratio measure/gdu = %.2f (goal <= 0.90: %s)\n", toGdu, toGdu <= 0.9 ? "met" : "MISSED");
        }
    }
    fs::remove_all(peerDir);

    // The batch: the top folders at width 6 against one du over all of them. du counts a file with
    // names in two folders once per run, so each folder's total is checked against a du of its own.
    std::vector<std::string> folders;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(place.root))
        if (entry.is_directory(ec) && !entry.is_symlink(ec))
            folders.push_back(entry.path().string());
    std::sort(folders.begin(), folders.end());
    std::vector<std::string> duArgs = {"/usr/bin/du", "-s", "-B1"};
    duArgs.insert(duArgs.end(), folders.begin(), folders.end());
    std::vector<double> duTimes, manyTimes;
    zelvo::SizeMeter::SizeMap many;
    for (int r = 0; r < runs; ++r) {
        duTimes.push_back(runChild(duArgs, duOut).seconds);
        const auto start = Clock::now();
        many = zelvo::SizeMeter::measureMany(folders, 6);
        manyTimes.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    int agree = 0;
    for (const auto& f : folders) {
        runChild({"/usr/bin/du", "-s", "-B1", f}, duOut);
        const auto alone = parseDu(duOut);
        if (many.count(f) && alone.count(f) && many.at(f) == alone.at(f))
            ++agree;
    }
    ok = ok && agree == static_cast<int>(folders.size());
    std::printf("\n%zu top folders, width 6, warm, %d runs: du -s -B1 median %.3f s, measureMany median %.3f s "
                "(in process), ratio %.2f; per-folder totals agree: %d/%zu\n",
                folders.size(), runs, median(duTimes), median(manyTimes), median(manyTimes) / median(duTimes), agree,
                folders.size());

    std::printf("\n");
    reportCancel(root, false);
    if (!warmOnly && dropCaches())
        reportCancel(root, true);

    place.finish();
    if (place.base.empty())
        fs::remove_all(work);
    return ok ? 0 : 1;
}
