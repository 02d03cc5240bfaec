#pragma once

#include "platform/HomeLayout.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A Linux home after months of use, made on disk for the junk tests and the junk benchmark: browsers,
// Electron and Flatpak and Snap apps, an editor and an IDE, package-manager and AI-tool caches,
// session logs and crash reports, a full Trash (and one on a second volume when one can be
// mounted), next to the user's documents, keys, mail and browser profiles that no scan may offer.
namespace zelvo::test {

// A file an application keeps inside its cache, which no scan may offer.
struct KeptInCache {
    std::string path;
    std::string kind;      // "credentials", "cookies and site storage", "locally built", "offline index"
    bool deepOnly = false; // only the deep scan's rules reach the cache it lies in
};

// Which home is made. The first is a GNOME desktop's; the second a KDE Plasma user's with Snap and
// Flatpak apps, games through Steam, Proton, Lutris, Wine and Heroic, and a developer's toolchains,
// whose caches also hold files their applications cannot make again.
enum class HomeProfile { gnome, plasmaGamer };

// Every profile with a short name, in the order the junk benchmark reports them.
const std::vector<std::pair<HomeProfile, std::string>>& homeProfiles();

struct PlantedJunk {
    std::string path;     // absolute: the folder or file that should be found (or one above it)
    std::string category; // the category it belongs in
    bool deepOnly = false; // only the deep scan's rules reach it
};

class RealisticHome {
public:
    // Builds the home in `root` (an empty folder): root/home, root/system for the system's folders
    // and, when `secondVolume` is set and a file system can be mounted, root/volume. `scale`
    // multiplies the number of files in every cache, `sizePercent` scales their sizes (tests keep
    // the home small; the cache a process holds keeps its size).
    RealisticHome(const std::filesystem::path& root, int scale, bool secondVolume, int sizePercent = 100);
    // The home of the given profile (gnome: the one above).
    RealisticHome(HomeProfile profile, const std::filesystem::path& root, int scale, bool secondVolume,
        int sizePercent = 100);
    ~RealisticHome();
    RealisticHome(const RealisticHome&) = delete;
    RealisticHome& operator=(const RealisticHome&) = delete;

    const HomeLayout& layout() const { return m_layout; }
    const std::string& home() const { return m_layout.home; }
    const std::vector<PlantedJunk>& junk() const { return m_junk; }
    HomeProfile profile() const { return m_profile; }
    // Files that are the user's own or an application's kept data.
    const std::vector<std::string>& documents() const { return m_documents; }
    // Those of the documents that lie inside a cache folder (a login token, a cookie database, a
    // locally built package, an offline index).
    const std::vector<KeptInCache>& keptInCaches() const { return m_keptInCaches; }
    // The cache file a running process holds (see HeldFile), inside a cache folder of its own.
    const std::string& heldFile() const { return m_held; }
    // The mount point of the second volume, or none with the reason in volumeNote().
    const std::optional<std::string>& volume() const { return m_volume; }
    const std::string& volumeNote() const { return m_volumeNote; }
    // The environment a program needs to see this home as its own: HOME and every XDG variable.
    std::vector<std::pair<std::string, std::string>> environment() const;

private:
    int64_t sized(int64_t kib) const;
    void plant(const std::string& relative, int64_t kib, const std::string& category, bool deepOnly = false);
    void junkFolder(const std::string& folder, const std::string& category, int files, int64_t kib, bool deepOnly = false);
    void document(const std::string& relative, int64_t kib);
    void trashed(const std::string& trash, const std::string& name, int64_t kib, bool folder);
    void mountVolume(const std::filesystem::path& point);
    void buildGnome();
    // The plasmaGamer profile's parts.
    void buildPlasmaGamer();
    void plasmaDesktop();
    void plasmaGames();
    void plasmaWinePrefix(const std::string& prefix, const std::string& user, int temps);
    void plasmaSandboxedApps();
    void plasmaToolchains();
    void plasmaBrowsersAndLogs();
    // A file an application keeps inside its cache folder; `kind` says what it is.
    void keptInCache(const std::string& relative, int64_t kib, const std::string& kind, const std::string& text = {},
        bool deepOnly = false);
    void documentText(const std::string& relative, const std::string& text);

    std::filesystem::path m_root;
    HomeLayout m_layout;
    std::vector<PlantedJunk> m_junk;
    std::vector<std::string> m_documents;
    std::vector<KeptInCache> m_keptInCaches;
    HomeProfile m_profile = HomeProfile::gnome;
    std::string m_held;
    std::optional<std::string> m_volume;
    std::string m_volumeNote;
    int m_scale;
    int m_sizePercent;
};

// --- Applications a user installs into the home, as their own installers and integrations lay
// them out: an AppImage with its icons in every size, a program of ~/.local/bin with a user unit of
// its own, an editor its installer unpacked into ~/.local/<name>.app with a launcher link, a
// toolbox in the data folder holding an IDE it installed, and an editor whose data lives in a
// hidden folder of the home. Planted in the home of any layout.
struct UserInstalledApp {
    std::string name;             // as its menu entry names it
    std::string identity;         // what the uninstaller lists it by
    std::vector<std::string> own; // everything of its own (absolute): gone after its uninstall, or said why not
    bool toolInstalled = false;   // installed by a tool of the user's that is there: that tool removes it
    std::vector<std::string> sized{}; // what its size counts, when not its identity
};
std::vector<UserInstalledApp> plantUserInstalledApps(const HomeLayout& layout);

// A process this program did not start (its parent exits at once) that holds a file open, named
// `name`: a copy of sleep(1) under that name. Ended when this object goes.
class HeldFile {
public:
    HeldFile(const std::string& path, const std::string& name, const std::filesystem::path& scratch);
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    // The holder's process id once it has the file open; 0 when it could not be started.
    int pid() const { return m_pid; }

private:
    int m_pid = 0;
};

} // namespace zelvo::test
