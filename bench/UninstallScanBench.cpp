// The uninstaller's application scan on a generated Linux home: 300 desktop entries, 50 of them
// applications of the user's own (AppImages, unpacked folders, programs of ~/.local/bin) with data
// in the XDG folders, the rest a system's packaged applications listed by a dpkg database, plus a
// few removed applications' entries and Flatpak homes for the orphan phase.
//
// Usage: UninstallScanBench [--runs N] [--keep]
// The home is built in a fresh folder under /tmp and removed at the end unless --keep is given.
//
// Goal: the whole scan (entries, kinds, sizes, orphans) under 300 ms with the cache warm.

#include "BenchSupport.h"
#include "DpkgFixture.h"

#include "AppCatalog.h"
#include "HomeLayout.h"
#include "LogStore.h"
#include "UninstallEngine.h"

#include <cstring>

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

void buildHome(const zelvo::HomeLayout& layout)
{
    const fs::path home = layout.home;
    const fs::path apps = layout.desktopEntries();
    // 50 applications of the user's own, each with a menu entry, an icon and data of its own.
    for (int i = 0; i < 50; ++i) {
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
    // What a desktop keeps for itself.
    for (const char* own : {"dconf/user", "gtk-3.0/settings.ini", "pulse/cookie", "fontconfig/fonts.conf"})
        bytes(fs::path(layout.configHome) / own, 5000);
    // Everything is days old, so the orphan phase looks at all of it.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 30);
    for (const auto& item : fs::recursive_directory_iterator(home))
        if (!item.is_symlink())
            fs::last_write_time(item.path(), old);
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int runs = 15;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--keep") == 0)
            keep = true;
    }
    const fs::path root = freshTempDir("zelvo-appscan");
    const auto layout = zelvo::HomeLayout::forDemoHome((root / "home").string());
    buildHome(layout);
    zelvo::LogStore log(root / "log.json");
    zelvo::UninstallEngine engine(zelvo::UninstallEngine::Options{
        layout, true, &log, [] { return zelvo::AppCatalog::Options{{"GNOME"}, "de_DE"}; }});

    auto timed = [&](auto&& work) {
        const auto start = Clock::now();
        work();
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    zelvo::UninstallScanResult first;
    const double cold = timed([&] { first = engine.scan(nullptr); });
    std::vector<double> scans, catalogs;
    for (int run = 0; run < runs; ++run) {
        scans.push_back(timed([&] { (void)engine.scan(nullptr); }));
        catalogs.push_back(timed([&] { (void)engine.catalog(); }));
    }
    std::printf("Application scan of a home with 300 desktop entries (50 of the user's own), %d runs\n", runs);
    std::printf("  found: %zu applications, %zu orphans\n", first.apps.size(), first.orphans.size());
    std::printf("  first scan (package database read): %.1f ms\n", cold);
    std::printf("  scan, warm: median %.1f ms, worst %.1f ms (goal < 300 ms)\n", median(scans),
        *std::max_element(scans.begin(), scans.end()));
    std::printf("  desktop entries alone, warm: median %.1f ms\n", median(catalogs));
    if (!keep)
        fs::remove_all(root);
    else
        std::printf("  home kept at %s\n", root.c_str());
    return median(scans) < 300 ? 0 : 1;
}
