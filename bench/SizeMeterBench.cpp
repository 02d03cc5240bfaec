// Times SizeMeter against `du -s` over one generated tree with a warm cache and prints the ratios.
//
// Usage: SizeMeterBench [--keep] [--root DIR]
// The tree (about 205,000 files in 4,700 folders) is built under /tmp/zelvo-sizemeter-bench unless
// --root says otherwise, reused when a previous --keep run left it complete, and deleted at the
// end unless --keep is given.
//
// Units: `du -s -k` prints ceil(sum of allocated 512-byte blocks * 512 / 1024), which is exactly
// SizeMeter's byte total divided by 1024, so the two are compared as du's number * 1024 == ours.
// Hard links are kept inside one top-level folder, so du's once-per-run link counting over many
// arguments gives the same per-folder totals as SizeMeter's once-per-path counting.

#include "SizeMeter.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kTop = 64, kMid = 8, kLeaf = 8, kFilesPerLeaf = 50;
constexpr int kRuns = 9;
constexpr int kWidth = 6;
const char* const kMarker = ".complete";

void writeFile(const std::string& path, size_t bytes)
{
    static const std::string data(16384, 'z');
    int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        perror(path.c_str());
        std::exit(1);
    }
    if (bytes > 0 && write(fd, data.data(), bytes) != static_cast<ssize_t>(bytes)) {
        perror(path.c_str());
        std::exit(1);
    }
    close(fd);
}

long buildTree(const fs::path& root)
{
    if (fs::exists(root / kMarker)) {
        std::printf("reusing tree %s\n", root.c_str());
        return kTop * kMid * kLeaf * kFilesPerLeaf;
    }
    fs::remove_all(root);
    std::printf("building tree %s ...\n", root.c_str());
    long files = 0;
    for (int t = 0; t < kTop; ++t) {
        const fs::path top = root / ("d" + std::to_string(t));
        for (int m = 0; m < kMid; ++m) {
            for (int l = 0; l < kLeaf; ++l) {
                const fs::path leaf = top / ("m" + std::to_string(m)) / ("l" + std::to_string(l));
                fs::create_directories(leaf);
                for (int f = 0; f < kFilesPerLeaf; ++f, ++files)
                    writeFile((leaf / ("f" + std::to_string(f))).string(), (files * 977) % 12000);
            }
        }
        // A second name for one file in the same top-level folder and a link out of the tree.
        fs::create_hard_link(top / "m0" / "l0" / "f1", top / "m1" / "f1-again");
        fs::create_symlink("/usr", top / "m2" / "to-usr");
    }
    writeFile((root / kMarker).string(), 0);
    std::printf("built %ld files\n", files);
    return files;
}

// Runs du with an argument list and returns its per-path KiB numbers.
std::map<std::string, long long> runDu(const std::vector<std::string>& paths)
{
    std::vector<std::string> args{"du", "-s", "-k"};
    args.insert(args.end(), paths.begin(), paths.end());
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        perror("pipe");
        std::exit(1);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    pid_t pid = 0;
    if (posix_spawn(&pid, "/usr/bin/du", &actions, nullptr, argv.data(), environ) != 0) {
        perror("posix_spawn du");
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buf[65536];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);

    std::map<std::string, long long> sizes;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const auto tab = line.find('\t');
        if (tab != std::string::npos)
            sizes[line.substr(tab + 1)] = std::stoll(line.substr(0, tab));
    }
    return sizes;
}

template <typename F>
double seconds(F&& f)
{
    const auto start = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Alternates the two so that load from elsewhere on the machine hits both alike; medians.
template <typename A, typename B>
std::pair<double, double> timeSideBySide(A&& a, B&& b)
{
    std::vector<double> ta, tb;
    for (int i = 0; i < kRuns; ++i) {
        ta.push_back(seconds(a));
        tb.push_back(seconds(b));
    }
    return {median(ta), median(tb)};
}

} // namespace

int main(int argc, char** argv)
{
    bool keep = false;
    fs::path root = "/tmp/zelvo-sizemeter-bench";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--keep") == 0)
            keep = true;
        else if (std::strcmp(argv[i], "--root") == 0 && i + 1 < argc)
            root = argv[++i];
    }
    buildTree(root);

    std::vector<std::string> subfolders;
    for (int t = 0; t < kTop; ++t)
        subfolders.push_back((root / ("d" + std::to_string(t))).string());

    // Warm the cache with one pass of each.
    runDu({root.string()});
    (void)zelvo::SizeMeter::measure(root.string());

    bool ok = true;

    // One path: du -s ROOT against measure(ROOT).
    long long duKiB = 0;
    int64_t ours = 0;
    const auto [duOne, oursOne] =
        timeSideBySide([&] { duKiB = runDu({root.string()}).begin()->second; },
                       [&] { ours = zelvo::SizeMeter::measure(root.string()).value_or(-1); });
    const bool sameOne = ours == duKiB * 1024;
    ok = ok && sameOne;
    std::printf("\none path, %d runs, median:\n", kRuns);
    std::printf("  du -s -k:  %lld KiB (= %lld bytes)  %.3f s\n", duKiB, duKiB * 1024, duOne);
    std::printf("  measure:   %lld bytes  %.3f s   totals %s\n", static_cast<long long>(ours), oursOne,
                sameOne ? "agree" : "DIFFER");
    std::printf("  ratio measure/du = %.2f (goal <= 1.0)\n", oursOne / duOne);

    // 64 subfolders: one du -s over all of them against measureMany at width 6.
    std::map<std::string, long long> duMany;
    zelvo::SizeMeter::SizeMap oursMany;
    const auto [duManyTime, oursManyTime] =
        timeSideBySide([&] { duMany = runDu(subfolders); },
                       [&] { oursMany = zelvo::SizeMeter::measureMany(subfolders, kWidth); });
    int agree = 0;
    long long duSum = 0, oursSum = 0;
    for (const auto& p : subfolders) {
        const auto it = oursMany.find(p);
        duSum += duMany[p] * 1024;
        oursSum += it == oursMany.end() ? 0 : it->second;
        if (it != oursMany.end() && it->second == duMany[p] * 1024)
            ++agree;
    }
    ok = ok && agree == kTop;
    std::printf("\n%d subfolders, width %d, %d runs, median:\n", kTop, kWidth, kRuns);
    std::printf("  du -s -k:     %lld bytes  %.3f s\n", duSum, duManyTime);
    std::printf("  measureMany:  %lld bytes  %.3f s   per-folder totals agree: %d/%d\n", oursSum, oursManyTime, agree,
                kTop);
    std::printf("  ratio measureMany/du = %.2f (goal < 1.0)\n", oursManyTime / duManyTime);

    if (!keep) {
        fs::remove_all(root);
        std::printf("\nremoved %s (pass --keep to reuse it)\n", root.c_str());
    }
    return ok ? 0 : 1;
}
