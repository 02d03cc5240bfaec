// How soon the duplicate search returns after a stop, over many stops at points spread across a
// whole search: the walk, the head-and-tail reads and the whole-file reads of large copies. Half
// the rounds meet a cold cache: this benchmark's own files are evicted from the page cache first
// (posix_fadvise), so no other work on the machine loses its cache. A stopper thread waits a
// delay that varies from round to round and stops the search; the latency is the time from the
// stop to the search's return. Every stopped search must return no groups.
//
// Usage: DuplicateStopBench [--root DIR] [--keep] [--rounds N] [--cold-rounds N]
// The tree: 20,000 small files (every fourth a copy of the one before it) and 16 sets of large
// copies from 4 to 64 MiB with a decoy each, about 1.3 GB, built in a fresh folder under /tmp and
// removed at the end unless --keep or --root is given.
// Goal: every stop returns in under 100 ms.

#include "BenchSupport.h"
#include "files/FileScanner.h"

#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>

namespace {

using namespace bench;

const char* const kMarker = ".complete-dupstop-v1";

void build(const fs::path& root)
{
    if (fs::exists(root / kMarker)) {
        std::printf("reusing the tree in %s\n", root.c_str());
        return;
    }
    std::printf("building the tree in %s ...\n", root.c_str());
    std::string content;
    for (int i = 0; i < 20'000; ++i) {
        const fs::path dir = root / "small" / ("a" + std::to_string(i % 200));
        if (i < 200)
            fs::create_directories(dir);
        const int source = i % 4 == 3 ? i - 1 : i;
        Random random(static_cast<uint64_t>(source) + 1);
        random.fill(content, 1 + random.next() % 16'384);
        writeFile(dir / ("s" + std::to_string(i)), content);
    }
    for (int s = 0; s < 16; ++s) {
        const size_t size = static_cast<size_t>(4 + s * 4) * static_cast<size_t>(kMiB) + static_cast<size_t>(s);
        Random random(1'000 + static_cast<uint64_t>(s));
        random.fill(content, size);
        for (int c = 0; c < 2; ++c) {
            const fs::path dir = root / "large" / ("c" + std::to_string(c));
            fs::create_directories(dir);
            writeFile(dir / ("set" + std::to_string(s)), content);
        }
        content[size / 2] = static_cast<char>(content[size / 2] ^ 0x5A);
        fs::create_directories(root / "decoys");
        writeFile(root / "decoys" / ("near" + std::to_string(s)), content);
    }
    writeFile(root / kMarker, "");
}

// Drops this tree's pages from the page cache (written back first, so they can go).
void evict(const fs::path& root)
{
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file())
            continue;
        const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

double wholeRunMs(const std::vector<std::string>& roots)
{
    // With a token that is never set, as the application runs it: reads that can be stopped.
    const auto token = zelvo::makeCancelToken();
    const auto start = Clock::now();
    (void)zelvo::FileScanner::duplicates(roots, 1, token);
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Stop {
    double afterMs;
    double latencyMs; // -1: the search ended before the stop
    bool empty;
};

Stop stopAfter(const std::vector<std::string>& roots, double afterMs)
{
    auto token = zelvo::makeCancelToken();
    Clock::time_point stoppedAt, returnedAt;
    size_t groups = 0;
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    std::thread search([&] {
        const auto found = zelvo::FileScanner::duplicates(roots, 1, token);
        returnedAt = Clock::now(); // before the groups are freed: that is not part of the search
        groups = found.size();
        std::lock_guard guard(lock);
        done = true;
        ended.notify_one();
    });
    {
        // A search that ends before the stop is not waited for any longer.
        std::unique_lock guard(lock);
        ended.wait_for(guard, std::chrono::duration<double, std::milli>(afterMs), [&] { return done; });
    }
    stoppedAt = Clock::now();
    token->cancel();
    search.join();
    if (returnedAt < stoppedAt)
        return {afterMs, -1, true};
    return {afterMs, std::chrono::duration<double, std::milli>(returnedAt - stoppedAt).count(), groups == 0};
}

void report(const char* name, const std::vector<Stop>& stops, double wholeMs)
{
    std::vector<double> latencies;
    int over = 0, notEmpty = 0, done = 0;
    std::string slow;
    for (const Stop& s : stops) {
        if (s.latencyMs < 0) {
            ++done;
            continue;
        }
        latencies.push_back(s.latencyMs);
        if (!s.empty)
            ++notEmpty;
        if (s.latencyMs >= 100) {
            ++over;
            char text[64];
            std::snprintf(text, sizeof text, " %.0fms:%.1f", s.afterMs, s.latencyMs);
            slow += text;
        }
    }
    const double worst = latencies.empty() ? 0 : *std::max_element(latencies.begin(), latencies.end());
    std::printf("  %s (a whole run %.0f ms): %zu stops, median %.1f ms, worst %.1f ms, %d at 100 ms or more (goal: none),"
                " %d ended before the stop, %d stopped searches gave groups (goal: none)\n",
                name, wholeMs, latencies.size(), median(latencies), worst, over, done, notEmpty);
    if (!slow.empty())
        std::printf("    slow [after:latency]%s\n", slow.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    TreePlace place;
    int rounds = 60;
    int coldRounds = 20;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--keep")
            place.keep = true;
        else if (arg == "--root" && i + 1 < argc)
            place.root = argv[++i];
        else if (arg == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--cold-rounds" && i + 1 < argc)
            coldRounds = std::max(0, std::atoi(argv[++i]));
    }
    if (place.root.empty()) {
        place.base = freshTempDir("zelvo-dupstop-bench");
        place.root = place.base / "tree";
    }
    build(place.root);
    const std::vector<std::string> roots = {place.root.string()};
    std::printf("processors %u, load %s\n", std::thread::hardware_concurrency(), loadAverage().c_str());

    std::mt19937 random(12345);
    for (const bool cold : {false, true}) {
        if (cold && coldRounds == 0)
            continue;
        if (cold)
            evict(place.root);
        else
            (void)wholeRunMs(roots);
        const double wholeMs = wholeRunMs(roots);
        std::vector<Stop> stops;
        for (int r = 0; r < (cold ? coldRounds : rounds); ++r) {
            if (cold)
                evict(place.root);
            const double after = std::uniform_real_distribution<double>(0.0, 0.98)(random) * wholeMs;
            stops.push_back(stopAfter(roots, after));
        }
        report(cold ? "cold cache" : "warm cache", stops, wholeMs);
    }
    std::printf("load at the end %s\n", loadAverage().c_str());
    place.finish();
    return 0;
}
