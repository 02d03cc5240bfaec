// The real application binary, headless (QT_QPA_PLATFORM=offscreen), each run in a fresh private
// sandbox: time from starting the process to the main window's first frame, resident memory with
// the window shown, and the time from SIGTERM to the process's end, idle and during a deep scan.
// On a loaded machine the wall time to the first frame grows; the processor time it took does not.
//
// Usage: AppStartupBench [--runs N] [--scan-files N] [--binary PATH]
// The binary defaults to the one built beside this benchmark (../ZelvoRirEdarede/zelvo-riredarede).
// Goals: first frame under 500 ms, resident memory under 150 MB, exit within 2 s during a scan.

#include "ProgramSpawn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Sandbox {
    fs::path root;

    Sandbox()
    {
        std::string pattern = "/tmp/zelvo-shell-bench-XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        root = pattern;
        for (const char* dir : {"home", "runtime", "config", "data", "state", "cache", "share", "shots"})
            fs::create_directories(root / dir);
        fs::permissions(root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        // No automatic update check: nothing of this goes to the network.
        std::ofstream(root / "data/settings.json") << R"({"autoCheckUpdates": false, "disclaimerAccepted": true, "disclaimerVersion": 2})";
    }
    ~Sandbox()
    {
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    std::vector<std::string> environment(bool capture) const
    {
        auto env = zelvo::bench::sandboxEnvironment(root,
            {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "ZELVO_DATA_DIR", "ZELVO_CAPTURE", "ZELVO_E2E",
             "ZELVO_E2E_GROUPS", "ZELVO_DEMO_HOME"},
            "cache");
        env["QT_QPA_PLATFORM"] = "offscreen";
        if (capture) {
            env["ZELVO_CAPTURE"] = "1";
            env["ZELVO_DEMO_HOME"] = (root / "home").string();
            env["ZELVO_CAPTURE_DIR"] = (root / "shots").string();
            env["ZELVO_START_DEEP_SCAN"] = "1";
        } else {
            env["ZELVO_DATA_DIR"] = (root / "data").string();
        }
        return zelvo::bench::environmentLines(env);
    }
};

// One run of the binary with its standard error read line by line.
class Run {
public:
    Run(const std::string& binary, const std::vector<std::string>& environment)
    {
        start = Clock::now();
        m_err = zelvo::bench::spawnWithErrorPipe(binary, environment, pid);
    }
    ~Run()
    {
        if (pid > 0 && !m_ended) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        ::close(m_err);
    }

    // Milliseconds from the start until the trace shows `event`; none when it never came.
    std::optional<double> waitFor(const std::string& event, int timeoutMs = 60000)
    {
        const std::string needle = " " + event + "\n";
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Clock::now() < deadline) {
            if (m_text.find(needle) != std::string::npos)
                return msSince(start);
            pollfd p{m_err, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0) {
                char buf[4096];
                const ssize_t n = ::read(m_err, buf, sizeof buf);
                if (n <= 0)
                    return std::nullopt;
                m_text.append(buf, static_cast<size_t>(n));
                if (m_text.find(needle) != std::string::npos)
                    return msSince(start);
            }
        }
        return std::nullopt;
    }

    // Resident set size in MiB from /proc.
    double residentMiB(const char* field = "VmRSS:") const
    {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind(field, 0) == 0)
                return std::strtod(line.c_str() + std::strlen(field), nullptr) / 1024.0;
        return -1;
    }

    // Processor time (user and system) the process has used so far, in milliseconds.
    double cpuMs() const
    {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const auto close = text.rfind(')');
        if (close == std::string::npos)
            return -1;
        // Fields after the command name: state is field 3; utime and stime are fields 14 and 15.
        std::vector<std::string> fields;
        size_t at = close + 2;
        while (at < text.size()) {
            const size_t next = text.find(' ', at);
            fields.push_back(text.substr(at, next == std::string::npos ? std::string::npos : next - at));
            if (next == std::string::npos)
                break;
            at = next + 1;
        }
        if (fields.size() < 13)
            return -1;
        const double ticks = std::strtod(fields[11].c_str(), nullptr) + std::strtod(fields[12].c_str(), nullptr);
        return ticks * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }

    // Milliseconds from SIGTERM to the process's end, and its exit status.
    std::pair<double, int> terminate()
    {
        const auto sent = Clock::now();
        ::kill(pid, SIGTERM);
        int status = 0;
        ::waitpid(pid, &status, 0);
        m_ended = true;
        return {msSince(sent), WIFEXITED(status) ? WEXITSTATUS(status) : -1};
    }

    pid_t pid = 0;
    Clock::time_point start;

private:
    int m_err = -1;
    std::string m_text;
    bool m_ended = false;
};

struct Stats {
    std::vector<double> values;
    void add(double v) { values.push_back(v); }
    double median() const
    {
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    }
    double min() const { return values.empty() ? 0 : *std::min_element(values.begin(), values.end()); }
    double max() const { return values.empty() ? 0 : *std::max_element(values.begin(), values.end()); }
};

void fillDemoHome(const fs::path& home, int files)
{
    const std::string data(512, 'z');
    for (int i = 0; i < files; ++i) {
        const fs::path dir = home / ".cache" / ("com.bench.app" + std::to_string(i / 1000)) / ("d" + std::to_string((i / 100) % 10));
        if (i % 100 == 0)
            fs::create_directories(dir);
        std::ofstream(dir / ("f" + std::to_string(i % 100)), std::ios::binary) << data;
    }
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 5;
    int scanFiles = 100000;
    std::error_code ec;
    std::string binary = (fs::read_symlink("/proc/self/exe", ec).parent_path() / "../ZelvoRirEdarede/zelvo-riredarede").lexically_normal().string();
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--scan-files") == 0)
            scanFiles = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--binary") == 0)
            binary = argv[++i];
    }
    if (::access(binary.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "no application binary at %s (build with -DZELVO_BUILD_APP=ON or pass --binary)\n", binary.c_str());
        return 1;
    }

    Stats firstFrame, firstFrameCpu, resident, peak, quitIdle;
    for (int r = 0; r < runs; ++r) {
        Sandbox sandbox;
        Run run(binary, sandbox.environment(false));
        const auto frame = run.waitFor("first-frame");
        if (!frame) {
            std::fprintf(stderr, "run %d: no first frame\n", r);
            return 1;
        }
        firstFrame.add(*frame);
        firstFrameCpu.add(run.cpuMs());
        // Let the start-up settle (the delayed health check runs at 1.2 s).
        run.waitFor("startup-check", 10000);
        ::usleep(500 * 1000);
        resident.add(run.residentMiB());
        peak.add(run.residentMiB("VmHWM:"));
        quitIdle.add(run.terminate().first);
    }

    Sandbox scanBox;
    std::printf("generating a demo home of %d cache files...\n", scanFiles);
    fillDemoHome(scanBox.root / "home", scanFiles);
    Stats quitScan;
    int scanStatus = 0;
    for (int r = 0; r < std::max(1, runs / 2); ++r) {
        Run run(binary, scanBox.environment(true));
        // Quit with the window up and a scan under way (not during start-up itself).
        if (!run.waitFor("first-frame") || !run.waitFor("deep-scan-progress")) {
            std::fprintf(stderr, "scan run %d: the deep scan did not start\n", r);
            return 1;
        }
        ::usleep(300 * 1000);
        const auto [ms, status] = run.terminate();
        quitScan.add(ms);
        scanStatus |= status;
    }

    std::printf("runs: %d (offscreen, software renderer)\n", runs);
    std::printf("start to first frame:        median %7.1f ms  (min %.1f, max %.1f)   goal < 500 ms\n", firstFrame.median(),
                firstFrame.min(), firstFrame.max());
    std::printf("processor time to first frame: median %5.1f ms  (min %.1f, max %.1f)\n", firstFrameCpu.median(),
                firstFrameCpu.min(), firstFrameCpu.max());
    std::printf("resident memory, window shown: median %5.1f MiB (peak %.1f MiB)       goal < 150 MB\n", resident.median(),
                peak.max());
    std::printf("SIGTERM to exit, idle:       median %7.1f ms  (max %.1f)\n", quitIdle.median(), quitIdle.max());
    std::printf("SIGTERM to exit, deep scan:  median %7.1f ms  (max %.1f, exit status %d)   goal < 2000 ms\n",
                quitScan.median(), quitScan.max(), scanStatus);
    return 0;
}
