// The uninstaller's application scan on generated Linux homes: 245 applications of the system's
// packages listed by a dpkg database, and N applications of the user's own (AppImages, unpacked
// folders, programs of ~/.local/bin) with data in the XDG folders, plus a few removed
// applications' entries and Flatpak homes for the orphan phase. N is 50 (300 desktop entries, the
// usual home), then 500, 1,000, 2,000 and 4,000, so that the time per application shows whether
// the scan grows linearly. Each home's second line gives a warm scan's time from each of its
// progress steps to the next (by the step's percent), to show which step grows.
//
// Usage: UninstallScanBench [--apps N[,N...]] [--runs N] [--keep]
// Each home is built in a fresh folder under /tmp and removed at the end unless --keep is given.
//
// Goals: the whole scan (entries, kinds, sizes, orphans) under 300 ms with the cache warm for the
// usual home, under 1 s for 4,000 user applications, and linear; a scan asked to stop returns
// within 100 ms wherever it is.

#include "BenchSupport.h"
#include "DpkgFixture.h"

#include "apps/AppCatalog.h"
#include "apps/UninstallEngine.h"
#include "platform/HomeLayout.h"
#include "store/LogStore.h"

#include <atomic>
#include <cstring>
#include <ctime>
#include <thread>

namespace {

using namespace bench;

void write(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

void bytes(const fs::path& path, size_t n) { write(path, std::string(n, 'x')); }

void program(const fs::path& path)
{
    fs::create_directories(path.parent_path());
    fs::copy_file("/bin/true", path, fs::copy_options::overwrite_existing);
}

std::string entry(const std::string& name, const std::string& exec, const std::string& extra = "")
{
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nName[de]=" + name + " (de)\nExec=" + exec
        + "\nIcon=" + name + "\n" + extra;
}

void buildHome(const zelvo::HomeLayout& layout, int userApps)
{
    const fs::path home = layout.home;
    const fs::path apps = layout.desktopEntries();
    // Applications of the user's own, each with a menu entry, an icon and data of its own.
    for (int i = 0; i < userApps; ++i) {
        const std::string name = "UserApp" + std::to_string(i);
        std::string exec;
        if (i % 3 == 0) {
            exec = (home / "Applications" / (name + "-1.0-x86_64.AppImage")).string();
            program(exec);
        } else if (i % 3 == 1) {
            exec = (home / "Applications" / name / "bin" / name).string();
            program(exec);
            for (int f = 0; f < 40; ++f)
                bytes(home / "Applications" / name / "lib" / ("part" + std::to_string(f)), 2048);
        } else {
            exec = (fs::path(layout.binHome) / name).string();
            program(exec);
        }
        write(apps / (name + ".desktop"), entry(name, exec, "StartupWMClass=" + name + "-window\n"));
        bytes(fs::path(layout.userIconFolders().front()) / "hicolor/48x48/apps" / (name + ".png"), 700);
        bytes(fs::path(layout.configHome) / name / "settings.ini", 3000);
        bytes(fs::path(layout.cacheHome) / name / "cache.bin", 9000);
    }
    // 245 applications of the system's packages, named in the package database.
    std::vector<zelvo::test::DpkgPackage> packages;
    const fs::path systemApps = layout.systemRoot + "/usr/share/applications";
    for (int i = 0; i < 245; ++i) {
        const std::string name = "sysapp" + std::to_string(i);
        program(layout.systemRoot + "/usr/bin/" + name);
        write(systemApps / ("org.example." + name + ".desktop"), entry(name, name + " %U"));
        packages.push_back({name, {"/.", "/usr", "/usr/bin/" + name, "/usr/share/applications/org.example." + name + ".desktop",
                                      "/usr/share/doc/" + name + "/copyright", "/usr/share/doc/" + name + "/changelog.gz"},
            "1." + std::to_string(i), 100 + i});
    }
    zelvo::test::writeDpkgDatabase(layout.systemRoot, packages);
    // Removed applications: entries without their program, data left behind, Flatpak homes.
    for (int i = 0; i < 5; ++i) {
        const std::string name = "GoneApp" + std::to_string(i);
        write(apps / (name + ".desktop"), entry(name, (home / "Applications" / name / name).string()));
        bytes(fs::path(layout.configHome) / name / "state.json", 9000);
        bytes(fs::path(layout.flatpakAppData()) / ("org.example.Gone" + std::to_string(i)) / "data/file", 9000);
    }
    // A per-user Flatpak installation: the orphan phase judges Flatpak homes only where Flatpak is.
    fs::create_directories(layout.flatpakUser() + "/app");
    // What a desktop keeps for itself.
    for (const char* own : {"dconf/user", "gtk-3.0/settings.ini", "pulse/cookie", "fontconfig/fonts.conf"})
        bytes(fs::path(layout.configHome) / own, 5000);
    // Everything is days old, so the orphan phase looks at all of it.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 30);
    for (const auto& item : fs::recursive_directory_iterator(home))
        if (!item.is_symlink())
            fs::last_write_time(item.path(), old);
}

struct Measured {
    int userApps = 0;
    size_t apps = 0, orphans = 0;
    double cold = 0, warm = 0, worst = 0, catalog = 0;
    double cpu = 0; // processor time of a warm scan, every thread of it: what a loaded machine does not inflate
    double stop = 0; // the longest time from a stop to the scan's return
    // A warm scan's time from each progress report to the next, by the report's percent.
    std::vector<std::pair<int64_t, double>> phases;
};

double processorMs()
{
    struct timespec ts {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

Measured measure(int userApps, int runs, bool keep)
{
    const fs::path root = freshTempDir("zelvo-appscan");
    const auto layout = zelvo::HomeLayout::forDemoHome((root / "home").string());
    buildHome(layout, userApps);
    zelvo::LogStore log(root / "log.json");
    zelvo::UninstallEngine engine(zelvo::UninstallEngine::Options{
        layout, true, &log, [] { return zelvo::AppCatalog::Options{{"GNOME"}, "de_DE"}; }, root / "remains.json", {}});

    auto timed = [&](auto&& work) {
        const auto start = Clock::now();
        work();
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    Measured m;
    m.userApps = userApps;
    zelvo::UninstallScanResult first;
    m.cold = timed([&] { first = engine.scan(nullptr); });
    m.apps = first.apps.size();
    m.orphans = first.orphans.size();
    std::vector<double> scans, catalogs, cpu;
    for (int run = 0; run < runs; ++run) {
        const double before = processorMs();
        scans.push_back(timed([&] { (void)engine.scan(nullptr); }));
        cpu.push_back(processorMs() - before);
        catalogs.push_back(timed([&] { (void)engine.catalog(); }));
    }
    m.warm = median(scans);
    m.cpu = median(cpu);
    {
        std::vector<std::pair<int64_t, Clock::time_point>> marks;
        const auto start = Clock::now();
        (void)engine.scan([&](const zelvo::UninstallProgress& p) { marks.emplace_back(p.percent, Clock::now()); });
        auto from = start;
        int64_t at = 0;
        for (const auto& [percent, when] : marks) {
            m.phases.emplace_back(at, std::chrono::duration<double, std::milli>(when - from).count());
            at = percent;
            from = when;
        }
    }
    // How soon a scan returns once asked to stop, asked at points spread over a warm scan.
    for (double share : {0.1, 0.3, 0.5, 0.7, 0.9}) {
        const auto token = zelvo::makeCancelToken();
        std::atomic<bool> returned{false};
        Clock::time_point end;
        std::thread scanning([&] {
            (void)engine.scan(nullptr, token);
            end = Clock::now();
            returned = true;
        });
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(m.warm * share));
        const auto asked = Clock::now();
        token->cancel();
        scanning.join();
        m.stop = std::max(m.stop, returned ? std::max(0.0, std::chrono::duration<double, std::milli>(end - asked).count()) : 0.0);
    }
    m.worst = *std::max_element(scans.begin(), scans.end());
    m.catalog = median(catalogs);
    if (!keep)
        fs::remove_all(root);
    else
        std::printf("  home of %d user applications kept at %s\n", userApps, root.c_str());
    return m;
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int runs = 5;
    bool keep = false;
    std::vector<int> sizes = {50, 500, 1000, 2000, 4000};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--keep") == 0) {
            keep = true;
        } else if (std::strcmp(argv[i], "--apps") == 0 && i + 1 < argc) {
            sizes.clear();
            for (const char* at = argv[++i]; *at;) {
                sizes.push_back(std::max(1, std::atoi(at)));
                const char* comma = std::strchr(at, ',');
                at = comma ? comma + 1 : at + std::strlen(at);
            }
        }
    }
    std::printf("Application scan of generated homes: 245 system applications and N of the user's own, %d runs each\n", runs);
    std::printf("  %8s %6s %8s %10s %12s %11s %11s %13s %14s %9s\n", "N", "apps", "orphans", "first ms", "warm ms", "worst ms",
        "cpu ms", "entries ms", "warm us/app", "stop ms");
    std::vector<Measured> all;
    for (int n : sizes) {
        const Measured m = measure(n, runs, keep);
        all.push_back(m);
        std::printf("  %8d %6zu %8zu %10.1f %12.1f %11.1f %11.1f %13.1f %14.1f %9.1f\n", m.userApps, m.apps, m.orphans, m.cold,
            m.warm, m.worst, m.cpu, m.catalog, m.warm * 1000.0 / static_cast<double>(m.apps), m.stop);
        std::printf("  %8s ms from each step of a warm scan to the next:", "");
        for (const auto& [percent, ms] : m.phases)
            std::printf(" %lld%% %.1f", static_cast<long long>(percent), ms);
        std::printf("\n");
    }
    bool ok = true;
    for (const Measured& m : all) {
        if (m.userApps == 50) {
            std::printf("  usual home (300 entries): %.1f ms warm (goal < 300 ms)\n", m.warm);
            ok = ok && m.warm < 300;
        }
        if (m.userApps == 4000) {
            std::printf("  4,000 user applications: %.1f ms warm (goal < 1000 ms); a stop returns within %.1f ms (goal < 100 ms)\n",
                m.warm, m.stop);
            ok = ok && m.warm < 1000 && m.stop < 100;
        }
    }
    if (all.size() >= 2 && all.front().userApps < all.back().userApps) {
        const Measured& a = all[all.size() >= 3 ? 1 : 0];
        const Measured& b = all.back();
        const double growth = (b.warm / static_cast<double>(b.apps)) / (a.warm / static_cast<double>(a.apps));
        std::printf("  time per application at %d against %d user applications: x%.2f (linear: about 1)\n", b.userApps,
            a.userApps, growth);
    }
    return ok ? 0 : 1;
}
