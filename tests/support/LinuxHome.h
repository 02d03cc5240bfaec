#pragma once

// A realistic Linux home built by the tests: applications installed the usual ways, their data,
// the desktop's own folders, a removed application's leftovers, autostart entries in every state
// and systemd user units. The system's folders lie in the home's ".system" folder (the layout of a
// demonstration home), so nothing of the machine is read or touched.

#include "DpkgFixture.h"
#include "TestEnv.h"
#include "base/Shell.h"
#include "base/Spawn.h"
#include "platform/HomeLayout.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zelvo::test {

namespace fs = std::filesystem;

// A file of `bytes` bytes (not all zero, so no file system keeps it sparse), its folders made.
inline void writeBytes(const fs::path& path, size_t bytes)
{
    fs::create_directories(path.parent_path());
    std::string data(bytes, 'z');
    for (size_t i = 0; i < bytes; i += 97)
        data[i] = static_cast<char>('a' + i % 26);
    writeText(path, data);
}

inline void writeFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    writeText(path, text);
}

// A copy of a system program, executable.
inline void copyProgram(const fs::path& path, const std::string& from = "/bin/sleep")
{
    fs::create_directories(path.parent_path());
    fs::copy_file(from, path, fs::copy_options::overwrite_existing);
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read
            | fs::perms::others_exec);
}

// A shell script, executable.
inline void writeScript(const fs::path& path, const std::string& body)
{
    writeFile(path, "#!/bin/sh\n" + body);
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read
            | fs::perms::others_exec);
}

// Sets the modification time of a path and everything below it to `daysAgo` days in the past.
inline void age(const fs::path& path, int daysAgo)
{
    const auto when = fs::file_time_type::clock::now() - std::chrono::hours(24 * daysAgo);
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(path, ec)))
        for (auto it = fs::recursive_directory_iterator(path, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            if (!it->is_symlink(ec))
                fs::last_write_time(it->path(), when, ec);
    if (!fs::is_symlink(path, ec))
        fs::last_write_time(path, when, ec);
}

// The text of a desktop entry of type Application with these keys.
inline std::string entryText(const std::vector<std::pair<std::string, std::string>>& keys)
{
    std::string text = "[Desktop Entry]\nType=Application\n";
    for (const auto& [k, v] : keys)
        text += k + "=" + v + "\n";
    return text;
}

// `du -sB1` of a path, as the coreutils program counts it.
inline int64_t duBytes(const std::string& path)
{
    const auto result = Shell::run("/usr/bin/du", {"-sB1", path}, 30);
    return result.ok() ? std::stoll(result.stdout) : -1;
}

// Every file, link and folder below the home, by path relative to it.
inline std::set<std::string> treeOf(const fs::path& root)
{
    std::set<std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        out.insert(it->path().lexically_relative(root).string());
    return out;
}

// A running program started the way the system starts one (posix_spawn, no shell), ended by
// the destructor when the test did not end it.
struct ChildProgram {
    pid_t pid = -1;
    ChildProgram(const std::string& program, const std::vector<std::string>& args)
    {
        Spawn::Options options;
        options.program = program;
        options.args = args;
        pid = Spawn::start(options).pid;
        // Running once the kernel shows the program as the process's executable.
        const std::string link = "/proc/" + std::to_string(pid) + "/exe";
        for (int i = 0; i < 1000; ++i) {
            std::error_code ec;
            if (fs::read_symlink(link, ec) == fs::path(program))
                break;
            ::usleep(10000);
        }
    }
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;
    ~ChildProgram()
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    // Waits until the program ignores `signal` (a shell's `trap '' TERM` has run): a signal sent
    // before that ends a shell that was meant to ignore it. False if it never did.
    bool waitUntilIgnoring(int signal)
    {
        const std::string status = "/proc/" + std::to_string(pid) + "/status";
        for (int i = 0; i < 6000; ++i) {
            std::ifstream in(status);
            for (std::string line; std::getline(in, line);)
                if (line.starts_with("SigIgn:") && (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1u)
                    return true;
            ::usleep(10000);
        }
        return false;
    }
    // The signal that ended it; 0 while it still runs.
    int endedBy()
    {
        int status = 0;
        if (pid <= 0 || ::waitpid(pid, &status, WNOHANG) != pid)
            return pid <= 0 ? -1 : 0;
        pid = -1;
        return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
    }
};

// The realistic home. Paths are absolute; `layout` is the home's demonstration layout.
struct LinuxHome {
    fs::path home;
    HomeLayout layout;

    // Applications of each kind.
    std::string notely;  // AppImage
    std::string tiler;   // unpacked folder
    std::string tilerProgram;
    std::string syncd;   // ~/.local/bin program
    std::string painter; // per-user Flatpak
    std::string pulse;   // unpacked folder whose name is also a desktop folder's
    std::string viewerEntry; // a system package's entry

    explicit LinuxHome(fs::path at) : home(std::move(at)), layout(HomeLayout::forDemoHome(home.string())) { build(); }

    fs::path operator/(const std::string& relative) const { return home / relative; }
    std::string path(const std::string& relative) const { return (home / relative).string(); }

    void build()
    {
        const std::string h = home.string();
        // --- An AppImage with its integration: entry, icon, data and an autostart entry.
        notely = path("Applications/Notely-2.1.0-x86_64.AppImage");
        copyProgram(notely);
        writeFile(home / ".local/share/applications/appimagekit_5f1e-Notely.desktop",
            entryText({{"Name", "Notely"}, {"Name[de]", "Notizblock"}, {"Exec", "\"" + notely + "\" %U"},
                {"Icon", "appimagekit_5f1e_notely"}, {"StartupWMClass", "Notely"}, {"X-AppImage-Version", "2.1.0"}}));
        writeBytes(home / ".local/share/icons/hicolor/256x256/apps/appimagekit_5f1e_notely.png", 1500);
        writeBytes(home / ".config/Notely/config.json", 6000);
        writeBytes(home / ".cache/notely/blob", 12000);
        writeBytes(home / ".local/state/notely/history", 3000);
        writeFile(home / ".config/autostart/notely.desktop", entryText({{"Name", "Notely tray"}, {"Exec", notely + " --tray"}}));

        // --- An unpacked application folder.
        tiler = path("Applications/Tiler");
        tilerProgram = tiler + "/bin/tiler";
        copyProgram(tilerProgram, "/bin/bash");
        writeBytes(home / "Applications/Tiler/lib/libtiler.so", 30000);
        writeBytes(home / "Applications/Tiler/share/tiler.png", 900);
        writeFile(home / ".local/share/applications/tiler.desktop",
            entryText({{"Name", "Tiler"}, {"Exec", tilerProgram}, {"Icon", tiler + "/share/tiler.png"},
                {"StartupWMClass", "tiler-main"}}));
        writeBytes(home / ".config/tiler/settings.ini", 5000);
        writeBytes(home / ".local/share/Tiler/layouts/one", 9000);

        // --- A program of the user's own program folder, with an icon and a user service.
        syncd = path(".local/bin/syncd");
        copyProgram(syncd);
        writeFile(home / ".local/share/applications/syncd.desktop",
            entryText({{"Name", "Syncd"}, {"Exec", "syncd --gui"}, {"Icon", "syncd"}}));
        writeBytes(home / ".local/share/icons/hicolor/48x48/apps/syncd.png", 700);
        writeBytes(home / ".local/share/syncd/db", 10000);
        writeFile(home / ".config/systemd/user/syncd.service",
            "[Unit]\nDescription=Sync daemon\n\n[Service]\nExecStart=%h/.local/bin/syncd --daemon\n\n[Install]\n"
            "WantedBy=default.target\n");
        fs::create_directories(home / ".config/systemd/user/default.target.wants");
        fs::create_symlink("../syncd.service", home / ".config/systemd/user/default.target.wants/syncd.service");

        // --- A per-user Flatpak with its exported entry and its app home.
        painter = path(".local/share/flatpak/app/org.example.Painter");
        copyProgram(painter + "/x86_64/stable/active/files/bin/painter");
        writeBytes(painter + "/x86_64/stable/active/files/share/painter/brushes", 20000);
        writeFile(painter + "/x86_64/stable/active/metadata", "[Application]\nname=org.example.Painter\n");
        writeFile(home / ".local/share/flatpak/exports/share/applications/org.example.Painter.desktop",
            entryText({{"Name", "Painter"}, {"Exec",
                "/usr/bin/flatpak run --branch=stable --arch=x86_64 --command=painter org.example.Painter"},
                {"Icon", "org.example.Painter"}, {"X-Flatpak", "org.example.Painter"}}));
        writeBytes(home / ".var/app/org.example.Painter/config/painter.conf", 5000);
        writeBytes(home / ".var/app/org.example.Painter/cache/thumbs", 8000);

        // --- An application named like the sound server's own folder.
        pulse = path("Applications/Pulse");
        copyProgram(pulse + "/pulse");
        writeFile(home / ".local/share/applications/pulse.desktop", entryText({{"Name", "Pulse"}, {"Exec", pulse + "/pulse"}}));

        // --- A system package: its entry, program and the package database that lists it.
        copyProgram(layout.systemRoot + "/usr/bin/viewer");
        viewerEntry = layout.systemRoot + "/usr/share/applications/org.example.Viewer.desktop";
        writeFile(viewerEntry, entryText({{"Name", "Viewer"}, {"Exec", "viewer %F"}, {"Icon", "org.example.Viewer"}}));
        writeDpkgDatabase(layout.systemRoot,
            {{"other", {"/.", "/usr"}, "1", 10},
             {"viewer", {"/.", "/usr", "/usr/bin", "/usr/bin/viewer", "/usr/share/applications/org.example.Viewer.desktop"},
              "3.2-1", 2048}});
        writeBytes(home / ".config/viewer/viewer.conf", 6000); // the installed Viewer's

        // --- A removed application: its entry is left, its program gone, its data behind.
        writeFile(home / ".local/share/applications/oldtool.desktop",
            entryText({{"Name", "Old Tool"}, {"Exec", path("Applications/OldTool/oldtool")}, {"StartupWMClass", "OldTool"}}));
        writeBytes(home / ".config/OldTool/settings.json", 8000);
        writeBytes(home / ".cache/oldtool/blob", 16000);
        // A Flatpak app's home whose app is no longer installed.
        writeBytes(home / ".var/app/org.example.Gone/data/file", 12000);

        // --- The desktop's own folders, which no application owns.
        writeBytes(home / ".config/dconf/user", 5000);
        writeBytes(home / ".config/gtk-3.0/settings.ini", 5000);
        writeBytes(home / ".config/pulse/cookie", 5000);
        writeBytes(home / ".config/fontconfig/fonts.conf", 5000);
        writeBytes(home / ".config/ibus/bus/registry", 5000);
        writeBytes(home / ".config/user-dirs.dirs", 5000);
        writeBytes(home / ".config/mimeapps.list", 5000);
        writeBytes(home / ".cache/fontconfig/cache-7", 5000);
        writeBytes(home / ".local/share/gnome-shell/extensions/x", 5000);
        const auto now = std::chrono::duration_cast<std::chrono::seconds>(
            std::chrono::system_clock::now().time_since_epoch()).count();
        writeFile(home / ".local/share/gnome-shell/application_state",
            "<?xml version=\"1.0\"?>\n<application-state>\n  <context id=\"\">\n"
            "    <application id=\"tiler.desktop\" open-window-count=\"0\" score=\"3\" last-seen=\""
                + std::to_string(now - 200 * 86400) + "\"/>\n"
            "    <application id=\"appimagekit_5f1e-Notely.desktop\" open-window-count=\"1\" score=\"9\" last-seen=\""
                + std::to_string(now - 2 * 86400) + "\"/>\n"
            "  </context>\n</application-state>\n");

        // --- Autostart entries in every state.
        const fs::path user = home / ".config/autostart";
        const fs::path system = layout.systemRoot + "/etc/xdg/autostart";
        writeFile(user / "backup.desktop", entryText({{"Name", "Backup"}, {"Exec", "syncd --backup"},
            {"X-GNOME-Autostart-enabled", "false"}}));
        writeFile(user / "clock.desktop", entryText({{"Name", "Clock"}, {"Exec", "syncd --clock"}, {"Hidden", "true"}}));
        writeFile(system / "viewer-tray.desktop", entryText({{"Name", "Viewer tray"}, {"Exec", "viewer --tray"}}));
        writeFile(system / "indexer.desktop", entryText({{"Name", "Indexer"}, {"Exec", "viewer --index"}}));
        writeFile(user / "indexer.desktop", entryText({{"Name", "Indexer"}, {"Exec", "viewer --index"}, {"Hidden", "true"}}));
        writeFile(system / "kde-only.desktop", entryText({{"Name", "KDE helper"}, {"Exec", "viewer --kde"},
            {"OnlyShowIn", "KDE;"}}));
        writeFile(user / "needs.desktop", entryText({{"Name", "Needs"}, {"Exec", "syncd --needs"}, {"TryExec", "not-installed-here"}}));
        writeFile(user / "oldagent.desktop", entryText({{"Name", "Old agent"}, {"Exec", path("Applications/OldAgent/agent")}}));
        // This program's own login entry.
        std::error_code ec;
        const std::string self = fs::read_symlink("/proc/self/exe", ec).string();
        writeFile(user / "com.zelvo.riredarede.desktop", entryText({{"Name", "Zelvo Rir Edarede"},
            {"Exec", "\"" + self + "\" --login-item"}}));

        // --- A user unit the system provides, not enabled.
        writeFile(layout.systemRoot + "/usr/lib/systemd/user/viewer-helper.service",
            "[Unit]\nDescription=Viewer helper\n[Service]\nExecStart=/usr/bin/viewer --helper\n[Install]\nWantedBy=default.target\n");
        // A static user unit: nothing enables it.
        writeFile(layout.systemRoot + "/usr/lib/systemd/user/static-bits.service", "[Service]\nExecStart=/usr/bin/viewer\n");

        // Everything is days old: recent changes keep data out of the orphans.
        age(home, 30);
    }
};

// A stand-in for a system tool: records each run's arguments (one per line, then "--end") and
// the variables named in `recorded`, then runs `body`.
inline std::string writeStandIn(const fs::path& folder, const std::string& name, const std::string& body,
    const std::vector<std::string>& recorded = {})
{
    const fs::path program = folder / name;
    const fs::path record = folder / (name + ".calls");
    std::string text = "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + record.string() + "'; done\n";
    for (const auto& variable : recorded)
        text += "printf '" + variable + "=%s\\n' \"$" + variable + "\" >> '" + record.string() + "'\n";
    text += "echo --end >> '" + record.string() + "'\n" + body;
    writeScript(program, text);
    return program.string();
}

// The recorded runs of a stand-in: one list of arguments per run.
inline std::vector<std::vector<std::string>> standInCalls(const fs::path& folder, const std::string& name)
{
    std::vector<std::vector<std::string>> calls(1);
    std::ifstream in(folder / (name + ".calls"));
    for (std::string line; std::getline(in, line);) {
        if (line == "--end")
            calls.emplace_back();
        else
            calls.back().push_back(line);
    }
    calls.pop_back();
    return calls;
}

} // namespace zelvo::test
