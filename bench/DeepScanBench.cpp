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
#include "CleanEngine.h"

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

void writeFile(const std::string& path, size_t bytes)
{
    static const std::string data(8192, 'z');
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
    if (bytes > 0 && ::write(fd, data.data(), bytes) != static_cast<ssize_t>(bytes)) {
        std::perror(path.c_str());
        std::exit(1);
    }
    ::close(fd);
}

// `folders` sub-folders of `files` files each under base; sizes vary from 0 to 8 KiB.
long fill(const fs::path& base, int folders, int files)
{
    long count = 0;
    for (int f = 0; f < folders; ++f) {
        const fs::path dir = base / ("d" + std::to_string(f));
        fs::create_directories(dir);
        for (int i = 0; i < files; ++i) {
            writeFile((dir / ("f_" + std::to_string(i))).string(), static_cast<size_t>((i * 37) % 8193));
            ++count;
        }
    }
    return count;
}

long buildHome(const fs::path& home)
{
    if (fs::exists(home / kMarker))
        return -1;
    if (fs::exists(home) && !fs::is_empty(home)) {
        std::fprintf(stderr, "%s holds an unfinished or foreign tree; give an empty --root\n", home.c_str());
        std::exit(1);
    }
    long files = 0;
    // Application caches found by the built-in listing of ~/Library/Caches.
    for (int app = 0; app < 60; ++app)
        files += fill(home / "Library/Caches" / ("com.bench.app" + std::to_string(app)), 20, 100);
    // Developer-tool caches: fixed folders and rule folders.
    files += fill(home / ".npm/_cacache/content-v2/sha512", 200, 100);
    files += fill(home / "Library/Caches/Yarn/v6", 50, 100);
    files += fill(home / ".cache/go-build", 50, 100);
    files += fill(home / ".gradle/caches/modules-2", 50, 100);
    // Electron and Chromium caches in Application Support, found by enumerators and rules.
    for (const char* app : {"Code", "Slack", "Claude", "Cursor", "Postman", "discord"})
        for (const char* sub : {"Cache/Cache_Data", "Code Cache/js", "GPUCache", "Service Worker/CacheStorage", "logs"})
            files += fill(home / "Library/Application Support" / app / sub, 10, 100);
    for (const char* profile : {"Default", "Profile 1"})
        files += fill(home / "Library/Application Support/Google/Chrome" / profile / "Cache/Cache_Data", 60, 100);
    // Logs and the Trash.
    files += fill(home / "Library/Logs/bench", 20, 100);
    files += fill(home / ".Trash", 10, 100);
    writeFile((home / kMarker).string(), 0);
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
    std::printf("median: du -s %.3f s, deep scan %.3f s, ratio %.2f (goal <= 1.50); peak memory: scan %.1f MB "
                "(goal < 150 MB), du %.1f MB\n",
        duMedian, scanMedian, scanMedian / duMedian, scanRss / 1024.0, duRss / 1024.0);
    if (temporary && !keep)
        fs::remove_all(root);
    else
        std::printf("kept %s (reuse it with --root)\n", root.c_str());
    return 0;
}
