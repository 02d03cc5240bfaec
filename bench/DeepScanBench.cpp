// A deep junk scan of a generated demo home against `du -s` over the same tree: wall time and
// peak resident memory of each, measured in the same run, cache warm.
//
// Usage: DeepScanBench [--keep] [--root DIR] [--runs N]
// The demo home (200,000 files, all inside cache, log and download folders that the
// built-in enumerators or the deep-clean rules find) is built in a fresh folder under /tmp and
// deleted at the end unless --keep is given; with --root it is built there once and reused, never
// deleted. Each scan runs in a child process of its own (this program started again with --scan),
// so its peak resident memory is its own (getrusage ru_maxrss). Medians of the runs.
// Goal: scan time at most 1.5 times du's, peak memory under 150 MB.

#include "BenchSupport.h"
#include "junk/CleanEngine.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char* const kMarker = ".complete";

long buildHome(const fs::path& home)
{
    if (fs::exists(home / kMarker))
        return -1;
    if (fs::exists(home) && !fs::is_empty(home)) {
        std::fprintf(stderr, "%s holds an unfinished or foreign tree; give an empty --root\n", home.c_str());
        std::exit(1);
    }
    const long files = bench::buildJunkHome(home, 100);
    bench::writeFiller(home / kMarker, 0);
    return files;
}

struct Run {
    double seconds = 0;
    long maxRssKiB = 0;
    int status = 0;
};

// Starts a program with the given arguments and waits for it, keeping its own resource usage.
Run runChild(const std::vector<std::string>& args, bool quiet)
{
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet)
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const auto start = Clock::now();
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::perror(argv[0]);
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    Run run;
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.maxRssKiB = usage.ru_maxrss;
    run.status = status;
    return run;
}

int scanChild()
{
    const auto start = Clock::now();
    const zelvo::CleanScanResult result = zelvo::CleanEngine::shared().scan(true, nullptr);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("scan: %.3f s inside, %lld items, %lld bytes offered, %lld locked, source %s, rss %ld KiB\n", seconds,
        static_cast<long long>(result.totalItems), static_cast<long long>(result.totalBytes),
        static_cast<long long>(result.lockedCount), result.source == zelvo::CleanScanSource::deep ? "deep" : "builtin",
        usage.ru_maxrss);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // keep our lines in order with the children's
    fs::path root;
    bool keep = false;
    int runs = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--scan")
            return scanChild();
        if (arg == "--keep")
            keep = true;
        else if (arg == "--root" && i + 1 < argc)
            root = argv[++i];
        else if (arg == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
    }
    const bool temporary = root.empty();
    if (temporary)
        root = bench::freshTempDir("zelvo-deepscan-bench");
    const fs::path home = root / "home";
    const fs::path data = root / "data";
    const long files = buildHome(home);
    if (files >= 0)
        std::printf("built %ld files under %s\n", files, home.c_str());
    else
        std::printf("reusing %s\n", home.c_str());

    ::setenv("ZELVO_CAPTURE", "1", 1);
    ::setenv("ZELVO_DEMO_HOME", home.c_str(), 1);
    ::setenv("ZELVO_DATA_DIR", data.c_str(), 1);

    runChild({"du", "-s", home.string()}, true); // warm the cache
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return 1;
    self[length] = 0;

    std::vector<double> duTimes, scanTimes;
    long duRss = 0, scanRss = 0;
    for (int r = 0; r < runs; ++r) {
        const Run du = runChild({"du", "-s", home.string()}, true);
        const Run scan = runChild({self, "--scan"}, false);
        std::printf("run %d: du -s %.3f s (%ld KiB peak)   deep scan %.3f s (%ld KiB peak)   ratio %.2f\n", r + 1,
            du.seconds, du.maxRssKiB, scan.seconds, scan.maxRssKiB, scan.seconds / du.seconds);
        duTimes.push_back(du.seconds);
        scanTimes.push_back(scan.seconds);
        duRss = std::max(duRss, du.maxRssKiB);
        scanRss = std::max(scanRss, scan.maxRssKiB);
    }
    const double duMedian = bench::median(duTimes), scanMedian = bench::median(scanTimes);
    std::printf("median: du -s %.3f s, deep scan %.3f s, ratio %.2f (goal <= 1.50); peak memory: scan %.1f MiB "
                "(goal < 150 MB), du %.1f MiB\n",
        duMedian, scanMedian, scanMedian / duMedian, scanRss / 1024.0, duRss / 1024.0);
    if (temporary && !keep)
        fs::remove_all(root);
    else
        std::printf("kept %s (reuse it with --root)\n", root.c_str());
    return 0;
}
