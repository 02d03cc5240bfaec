// What the scan benchmarks share: generated trees (the file tree and the junk demo home), child
// processes timed with their own peak memory, medians, and a cold cache where the machine allows it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A fresh folder under /tmp that nothing else uses; the tree and every output file go inside.
inline fs::path freshTempDir(const char* prefix)
{
    std::string pattern = std::string("/tmp/") + prefix + ".XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    return pattern;
}

inline std::string selfPath()
{
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        std::perror("/proc/self/exe");
        std::exit(1);
    }
    return std::string(self, static_cast<size_t>(length));
}

struct Run {
    double seconds = -1;
    double cpuSeconds = -1; // user and system time of the child
    long maxRssKiB = 0;
    bool ok = false;
};

// The peak resident memory of a running process so far (VmHWM), in KiB; 0 once it is gone.
inline long peakKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

// Starts a program, its output to `out` (or nowhere), and waits for it: wall time, processor time
// and its own peak resident memory. The peak is read from /proc while it runs: the figure wait4 gives a child
// started from this process also holds this process's own memory at the time of the start.
// `cwd` is the folder it runs in (this one when empty), `env` its whole environment as NAME=value
// (this process's when empty).
inline Run runChild(const std::vector<std::string>& args, const std::string& out = "/dev/null",
                    const std::string& cwd = {}, const std::vector<std::string>& env = {})
{
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!cwd.empty())
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    Run run;
    pid_t pid = 0;
    const auto start = Clock::now();
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.empty() ? environ : envp.data()) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return run;
    }
    posix_spawn_file_actions_destroy(&actions);
    // The exit wakes the wait at once through a process descriptor; the peak is read every 2 ms.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    int status = 0;
    struct rusage usage {};
    for (;;) {
        const pid_t done = ::wait4(pid, &status, WNOHANG, &usage);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR)
            break;
        run.maxRssKiB = std::max(run.maxRssKiB, peakKiB(pid));
        if (pidfd >= 0) {
            struct pollfd p = {pidfd, POLLIN, 0};
            ::poll(&p, 1, 2);
        } else {
            ::usleep(2000);
        }
    }
    if (pidfd >= 0)
        ::close(pidfd);
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
                     + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// Empties the page cache, dentries and inodes; false where this machine does not allow it.
inline bool dropCaches()
{
    ::sync();
    const int fd = ::open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, "3", 1) == 1;
    ::close(fd);
    return ok;
}

inline double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

inline long maxOf(const std::vector<long>& values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// Several programs timed side by side: each round runs every one once, in turn, so load from
// elsewhere on the machine hits them alike; with `cold`, the cache is dropped before every run.
struct Contender {
    Contender(std::string n, std::vector<std::string> a, std::string o = "/dev/null", bool p = false)
        : name(std::move(n)), argv(std::move(a)), out(std::move(o)), peer(p)
    {
    }
    std::string name;
    std::vector<std::string> argv;
    std::string out = "/dev/null";
    bool peer = false; // another program measured beside this one's
    std::string cwd;   // where it runs: a peer's stray output lands there, never in the tree
    std::vector<double> seconds;
    std::vector<double> cpu;
    std::vector<long> rss;
    bool failed = false;
};

inline void clearTimes(std::vector<Contender>& contenders)
{
    for (auto& c : contenders)
        c.seconds.clear(), c.cpu.clear(), c.rss.clear(), c.failed = false;
}

inline void timeSideBySide(std::vector<Contender>& contenders, int rounds, bool cold)
{
    for (int r = 0; r < rounds; ++r) {
        for (Contender& c : contenders) {
            if (cold)
                dropCaches();
            const Run run = runChild(c.argv, c.out, c.cwd);
            if (!run.ok)
                c.failed = true;
            c.seconds.push_back(run.seconds);
            c.cpu.push_back(run.cpuSeconds);
            c.rss.push_back(run.maxRssKiB);
        }
    }
}

// The machine's load average when a measurement starts: other work on the machine slows a program
// that spreads over every core more than one that runs on a single core.
inline std::string loadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// The lowest median of a figure among the peers that ran without failing, and which one it is.
struct Best {
    double value = -1;
    std::string name;
};

template <typename Figure>
Best bestPeer(const std::vector<Contender>& contenders, const Figure& figure)
{
    Best best;
    for (const Contender& c : contenders) {
        if (!c.peer || c.failed || c.seconds.empty())
            continue;
        const double value = figure(c);
        if (value > 0 && (best.value < 0 || value < best.value))
            best = {value, c.name};
    }
    return best;
}

inline double wallOf(const Contender& c) { return median(c.seconds); }
inline double cpuOf(const Contender& c) { return median(c.cpu); }
inline double memoryOf(const Contender& c) { return static_cast<double>(maxOf(c.rss)); }

// "0.42x name": a figure against the best peer's.
inline std::string ratioTo(double value, const Best& best)
{
    if (best.value <= 0 || value < 0)
        return "-";
    char text[160];
    std::snprintf(text, sizeof text, "%.2fx %s", value / best.value, best.name.c_str());
    return text;
}

// Each contender's medians; on the lines of this program's own, each figure's ratio to the best
// peer's (the lowest of the peers that did not fail).
inline void printTimes(const std::vector<Contender>& contenders)
{
    const Best wall = bestPeer(contenders, wallOf), cpu = bestPeer(contenders, cpuOf), memory = bestPeer(contenders, memoryOf);
    for (const Contender& c : contenders) {
        std::printf("  %-34s median %8.3f s   processor %8.3f s   peak memory %7.1f MiB%s", c.name.c_str(),
                    median(c.seconds), median(c.cpu), maxOf(c.rss) / 1024.0, c.failed ? "   (FAILED)" : "");
        if (!c.peer && wall.value > 0)
            std::printf("   | to the best peer: wall %s, processor %s, memory %s", ratioTo(wallOf(c), wall).c_str(),
                        ratioTo(cpuOf(c), cpu).c_str(), ratioTo(memoryOf(c), memory).c_str());
        std::printf("\n");
    }
}

// The whole path of a program on PATH; empty when it is not installed.
inline std::string findProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    for (size_t from = 0; from <= dirs.size();) {
        const size_t colon = std::min(dirs.find(':', from), dirs.size());
        const std::string candidate = dirs.substr(from, colon - from) + "/" + name;
        if (colon > from && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        from = colon + 1;
    }
    return {};
}

// The peer programs the benchmarks run come from a package list of their own (`scripts/setup.sh
// --bench`); one that is missing is said so and left out.
inline std::string peerProgram(const std::string& name, const char* package)
{
    const std::string found = findProgram(name);
    if (found.empty())
        std::printf("peer missing: %s (Debian package %s; `scripts/setup.sh --bench` installs the peers); "
                    "measured without it\n",
                    name.c_str(), package);
    return found;
}

// The processors a run pinned to two cores uses, when this process may run on both: "0,1".
inline std::string twoCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0)
        return {};
    std::string cores;
    for (int cpu = 0, found = 0; cpu < CPU_SETSIZE && found < 2; ++cpu)
        if (CPU_ISSET(cpu, &set))
            cores += (found++ ? "," : "") + std::to_string(cpu);
    return cores.find(',') == std::string::npos ? std::string() : cores;
}

// The same command held to `cores` by taskset(1) (util-linux), which execs it: the times and the
// peak memory are the command's own.
inline std::vector<std::string> pinnedTo(const std::string& cores, std::vector<std::string> argv)
{
    argv.insert(argv.begin(), {"/usr/bin/taskset", "-c", cores});
    return argv;
}

// xorshift64*: fast enough to fill gigabytes of file contents.
struct Random {
    uint64_t state;
    explicit Random(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull) {}
    uint64_t next()
    {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return state * 0x2545F4914F6CDD1Dull;
    }
    void fill(std::string& out, size_t size)
    {
        out.resize(size);
        for (size_t i = 0; i < size; i += 8) {
            const uint64_t v = next();
            std::memcpy(out.data() + i, &v, std::min<size_t>(8, size - i));
        }
    }
};

inline void writeFile(const fs::path& path, const std::string& content)
{
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || (!content.empty() && ::write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size()))) {
        std::perror(path.c_str());
        std::exit(1);
    }
    ::close(fd);
}

// A file of `bytes` filler bytes (at most 8 KiB).
inline void writeFiller(const fs::path& path, size_t bytes)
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
inline long fillFolders(const fs::path& base, int folders, int files)
{
    long count = 0;
    for (int f = 0; f < folders; ++f) {
        const fs::path dir = base / ("d" + std::to_string(f));
        fs::create_directories(dir);
        for (int i = 0; i < files; ++i) {
            writeFiller(dir / ("f_" + std::to_string(i)), static_cast<size_t>((i * 37) % 8193));
            ++count;
        }
    }
    return count;
}

// The junk-scan demo home: 2,000 folders of `perFolder` files (200,000 with 100), all inside the
// cache, log and Trash folders that the built-in enumerators or the deep-clean rules find.
inline long buildJunkHome(const fs::path& home, int perFolder)
{
    long files = 0;
    // Application caches found by the built-in listing of the user's cache folder.
    for (int app = 0; app < 60; ++app)
        files += fillFolders(home / ".cache" / ("com.bench.app" + std::to_string(app)), 20, perFolder);
    // Developer-tool caches: fixed folders and rule folders.
    files += fillFolders(home / ".npm/_cacache/content-v2/sha512", 200, perFolder);
    files += fillFolders(home / ".cache/yarn/v6", 50, perFolder);
    files += fillFolders(home / ".cache/go-build", 50, perFolder);
    files += fillFolders(home / ".gradle/caches/modules-2", 50, perFolder);
    // Electron caches kept with the apps' settings, found by their folders and by rules.
    for (const char* app : {"Code", "Slack", "Claude", "Cursor", "Postman", "discord"})
        for (const char* sub : {"Cache/Cache_Data", "Code Cache/js", "GPUCache", "Service Worker/CacheStorage", "logs"})
            files += fillFolders(home / ".config" / app / sub, 10, perFolder);
    for (const char* profile : {"Default", "Profile 1"})
        files += fillFolders(home / ".cache/google-chrome" / profile / "Cache/Cache_Data", 60, perFolder);
    // Logs and the Trash.
    files += fillFolders(home / ".local/state/bench/log", 20, perFolder);
    files += fillFolders(home / ".local/share/Trash/files", 10, perFolder);
    return files;
}

// The scan tree: 200,000 small files (0 to 16 KiB) in 1,000 folders three levels deep, every
// fourth a copy of the one before it (50,000 small duplicate pairs); 120 sets of duplicates from
// 1 to 50 MiB (two or three copies each, and a decoy of the same length that differs at the head,
// the tail or the middle); three sparse files of 200 MiB; a few hard links and a link out of the
// tree. About 200,400 files and 5 GB.
constexpr int kSmallFiles = 200'000;
constexpr int kDuplicateSets = 120;
constexpr int64_t kMiB = 1'048'576;
const char* const kTreeMarker = ".complete-v1";

inline fs::path smallFolder(int i)
{
    const int leaf = i % 1000;
    return fs::path("small") / ("a" + std::to_string(leaf / 50)) / ("b" + std::to_string(leaf / 5 % 10))
           / ("c" + std::to_string(leaf % 5));
}

inline long buildTree(const fs::path& root)
{
    if (fs::exists(root / kTreeMarker)) {
        std::printf("reusing the tree in %s\n", root.c_str());
        return -1;
    }
    std::printf("building the tree in %s ...\n", root.c_str());
    std::fflush(stdout);
    long files = 0;
    std::string content;
    for (int i = 0; i < kSmallFiles; ++i) {
        const fs::path dir = root / smallFolder(i);
        if (i < 1000)
            fs::create_directories(dir);
        const int source = i % 4 == 3 ? i - 1 : i;
        Random random(static_cast<uint64_t>(source) + 1);
        random.fill(content, random.next() % 16'385);
        writeFile(dir / ("s" + std::to_string(i) + ".txt"), content);
        ++files;
    }
    for (int s = 0; s < kDuplicateSets; ++s) {
        const double x = static_cast<double>(s) / (kDuplicateSets - 1);
        const size_t size = static_cast<size_t>((1.0 + 49.0 * x * x * x * x) * static_cast<double>(kMiB)) + s;
        Random random(1'000'000 + static_cast<uint64_t>(s));
        random.fill(content, size);
        const int copies = s % 5 == 0 ? 3 : 2;
        for (int c = 0; c < copies; ++c) {
            const fs::path dir = root / "dup" / ("c" + std::to_string(c)) / ("g" + std::to_string(s % 13));
            fs::create_directories(dir);
            writeFile(dir / ("set" + std::to_string(s) + ".bin"), content);
            ++files;
        }
        const size_t where = s % 3 == 0 ? 10 : s % 3 == 1 ? content.size() - 10 : content.size() / 2;
        content[where] = static_cast<char>(content[where] ^ 0x5A);
        fs::create_directories(root / "decoys");
        writeFile(root / "decoys" / ("near" + std::to_string(s) + ".bin"), content);
        ++files;
    }
    fs::create_directories(root / "giants");
    for (int i = 0; i < 3; ++i) {
        const fs::path p = root / "giants" / ("giant" + std::to_string(i) + ".img");
        writeFile(p, "");
        fs::resize_file(p, 200 * kMiB + i);
        ++files;
    }
    // Second names: counted once by every tool, never a duplicate of themselves.
    fs::create_directories(root / "links");
    fs::create_hard_link(root / smallFolder(0) / "s0.txt", root / "links" / "s0-again.txt");
    fs::create_hard_link(root / "dup/c0/g0/set0.bin", root / "links" / "set0-again.bin");
    fs::create_symlink("/usr", root / "links" / "to-usr");
    writeFile(root / kTreeMarker, "");
    std::printf("built %ld files\n", files);
    return files;
}

// Where the tree goes: --root DIR reuses or builds it there; otherwise a fresh temporary folder
// that is removed at the end unless --keep is given.
struct TreePlace {
    fs::path base; // the temporary folder, when one was made
    fs::path root;
    bool keep = false;

    void finish() const
    {
        if (keep || base.empty())
            return;
        fs::remove_all(base);
        std::printf("\nremoved %s (pass --keep to reuse the tree with --root)\n", base.c_str());
    }
};

} // namespace bench
