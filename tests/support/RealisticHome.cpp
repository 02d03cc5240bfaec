/*
 * Builds a made-up user home on disk and keeps a record of what was put there. The constructor
 * resolves the layout, lets a profile builder fill the home and then, if asked, mounts a small
 * second volume. Builders go through plant, junkFolder, trashed and document, which write files
 * and note their paths in m_junk or m_documents, so the disk and the two lists stay in step. Apart
 * from that home, HeldFile runs a process that keeps a file open, and plantUserInstalledApps adds
 * hand-installed programs to a layout that already exists.
 */
#include "RealisticHome.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves it to the program to declare this variable. HeldFile hands it to posix_spawn so the
// shell starts with this process's environment.
extern char** environ;

namespace zelvo::test {

namespace fs = std::filesystem;

namespace {

// Fills a file with the letter z in blocks of 64 KiB, cutting the last one short. For 102400 bytes
// it writes 65536 and then 36864; left ends at -28672, so the counter has to be signed. A count of
// zero leaves an empty file, and an existing file is replaced.
void writeBytes(const fs::path& path, int64_t bytes)
{
    fs::create_directories(path.parent_path());
    static const std::string block(64 * 1024, 'z');
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (int64_t left = bytes; left > 0; left -= static_cast<int64_t>(block.size()))
        out.write(block.data(), static_cast<std::streamsize>(std::min<int64_t>(left, static_cast<int64_t>(block.size()))));
}

// The stream is a temporary, so the file is flushed and closed by the end of the statement and can
// be read back at once.
void writeText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Reads to the end of the stream without asking for a size first, which matters because files
// under /proc report a size of 0. A file that can't be opened gives an empty string, and HeldFile
// relies on that when a process is already gone.
std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The mount point as /proc/self/mountinfo writes it (blanks and the like as octal escapes).
std::string escapedMountPoint(const std::string& point)
{
    std::string out;
    for (unsigned char c : point) {
        // These four characters would break up the fields or lines of the table. A blank becomes
        // \040, a tab \011, a newline \012 and a backslash \134, so "/tmp/my disk" is looked up as
        // "/tmp/my\040disk".
        if (c == ' ' || c == '\t' || c == '\n' || c == '\\') {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\%03o", c);
            out += buffer;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

} // namespace

RealisticHome::RealisticHome(const fs::path& root, int scale, bool secondVolume, int sizePercent)
    : RealisticHome(HomeProfile::gnome, root, scale, secondVolume, sizePercent)
{
}

// Scale multiplies how many files there are, sizePercent how large they are. Both are raised to at
// least 1, so zero or a negative number still gives a filled home.
RealisticHome::RealisticHome(HomeProfile profile, const fs::path& root, int scale, bool secondVolume, int sizePercent)
    : m_root(root), m_profile(profile), m_scale(scale < 1 ? 1 : scale), m_sizePercent(sizePercent < 1 ? 1 : sizePercent)
{
    // The lookup passed here answers nothing for whatever name it is asked, so no value from the
    // test's real environment reaches the layout through it.
    m_layout = HomeLayout::resolve((root / "home").string(), [](std::string_view) { return std::nullopt; });
    // Has to be set before the builders run: buildGnome writes crash reports and logs below
    // systemRoot, and mountVolume writes the mount table the layout reads.
    m_layout.systemRoot = (root / "system").string();
    fs::create_directories(m_layout.home);
    if (profile == HomeProfile::gnome)
        buildGnome();
    else
        buildPlasmaGamer();
    if (secondVolume)
        mountVolume(root / "volume");
    else
        m_volumeNote = "no second volume was asked for";
}

void RealisticHome::buildGnome()
{
    // Multiplies the file counts of folders that grow with use. Folders given a plain number keep
    // that count at every scale; their sizes still follow m_sizePercent.
    const int n = m_scale;
    const std::string uid = std::to_string(::getuid());

    // --- Application caches in the cache folder, in Flatpak and Snap homes, and the Chromium-style
    // caches Electron apps keep in their settings folders.
    junkFolder(".cache/thumbnails/normal", "app-cache", 40 * n, 24);
    junkFolder(".cache/thumbnails/large", "app-cache", 20 * n, 96);
    junkFolder(".cache/fontconfig", "app-cache", 6, 40);
    junkFolder(".cache/mesa_shader_cache/a3", "app-cache", 12 * n, 64);
    junkFolder(".cache/gstreamer-1.0", "app-cache", 1, 900);
    junkFolder(".cache/spotify/Data/0a", "app-cache", 20 * n, 256);
    junkFolder(".cache/spotify/Browser/Cache", "app-cache", 8 * n, 64);
    junkFolder(".cache/zed/languages", "app-cache", 4 * n, 512);
    junkFolder(".cache/examplechat-updater/pending", "app-cache", 1, 4096);
    junkFolder(".var/app/org.gnome.Maps/cache/tiles", "app-cache", 30 * n, 48);
    junkFolder(".var/app/com.slack.Slack/cache/fontconfig", "app-cache", 3, 40);
    junkFolder("snap/discord/123/.cache/mesa_shader_cache", "app-cache", 6 * n, 64);
    junkFolder(".config/Slack/Cache/Cache_Data", "app-cache", 30 * n, 128);
    junkFolder(".config/Slack/Code Cache/js", "app-cache", 10 * n, 96);
    junkFolder(".config/Slack/GPUCache", "app-cache", 4, 64);
    junkFolder(".config/Slack/Service Worker/CacheStorage/ab", "app-cache", 6 * n, 200);
    junkFolder(".config/ExampleChat/Cache/Cache_Data", "app-cache", 20 * n, 96);
    junkFolder(".config/ExampleChat/Code Cache/js", "app-cache", 8 * n, 64);
    junkFolder(".config/ExampleChat/GPUCache", "app-cache", 3, 48);
    junkFolder(".config/ExampleChat/DawnCache", "app-cache", 2, 48);
    junkFolder(".var/app/com.discordapp.Discord/config/discord/Cache/Cache_Data", "app-cache", 15 * n, 128);
    junkFolder(".var/app/com.discordapp.Discord/config/discord/Code Cache/js", "app-cache", 5 * n, 64);
    // Build output is junk although it sits inside a project. The sources beside it,
    // Projects/webapp/src/index.js and Projects/rustapp/src/main.rs, are planted as documents
    // below, so a rule that took the whole project folder would show up.
    junkFolder("Projects/webapp/dist", "app-cache", 10, 120);
    junkFolder("Projects/rustapp/target/debug", "app-cache", 20 * n, 400);

    // --- Developer tools.
    junkFolder(".cache/pip/http/a/b", "dev-tools", 20 * n, 300);
    junkFolder(".cache/pip/wheels/ab", "dev-tools", 4, 800);
    junkFolder(".cache/yarn/v6/npm-left-pad", "dev-tools", 10 * n, 60);
    junkFolder(".local/share/pnpm/store/v3/files/0a", "dev-tools", 30 * n, 40);
    junkFolder(".npm/_cacache/content-v2/sha512/ab", "dev-tools", 25 * n, 80);
    junkFolder(".cache/go-build/3f", "dev-tools", 40 * n, 32);
    junkFolder(".cache/JetBrains/IntelliJIdea2024.1/caches", "dev-tools", 10 * n, 600);
    junkFolder(".cache/JetBrains/IntelliJIdea2024.1/log", "dev-tools", 2, 200);
    junkFolder(".config/Code/Cache/Cache_Data", "dev-tools", 10 * n, 96);
    junkFolder(".config/Code/CachedData/0123abcd", "dev-tools", 6 * n, 300);
    junkFolder(".config/Code/CachedExtensionVSIXs", "dev-tools", 2, 2048);
    junkFolder(".config/Code/Code Cache/js", "dev-tools", 8 * n, 64);
    junkFolder(".config/Code/GPUCache", "dev-tools", 3, 48);
    junkFolder(".config/Code/logs/20260101T101010", "dev-tools", 5, 40);
    junkFolder(".cargo/registry/cache/index.crates.io", "dev-tools", 15 * n, 100);
    junkFolder(".gradle/caches/modules-2", "dev-tools", 10 * n, 200);
    // The last argument, true here and for the conda and bun folders, changes nothing on disk. It
    // is stored as deepOnly with the junk entry.
    junkFolder(".m2/repository/org/example", "dev-tools", 10 * n, 150, true);
    junkFolder(".conda/pkgs", "dev-tools", 3, 2000, true);
    junkFolder(".bun/install/cache", "dev-tools", 5 * n, 90, true);

    // --- AI tools.
    junkFolder(".cache/huggingface/hub/models--org--small/blobs", "ai-tools", 2 * n, 3000);
    junkFolder(".cache/torch/hub/checkpoints", "ai-tools", 1, 5000);
    junkFolder(".config/Cursor/Cache/Cache_Data", "ai-tools", 8 * n, 96);
    junkFolder(".config/Cursor/CachedData/abcd", "ai-tools", 4 * n, 200);

    // --- Browsers: HTTP caches in the cache folder, the rest in their profiles.
    junkFolder(".cache/google-chrome/Default/Cache/Cache_Data", "browser", 60 * n, 128);
    junkFolder(".config/google-chrome/Default/Code Cache/js", "browser", 20 * n, 64);
    junkFolder(".config/google-chrome/Default/GPUCache", "browser", 4, 96);
    junkFolder(".config/google-chrome/Default/Service Worker/CacheStorage/0f", "browser", 10 * n, 150);
    junkFolder(".config/google-chrome/Profile 1/Code Cache/wasm", "browser", 6 * n, 64);
    junkFolder(".config/google-chrome/GrShaderCache", "browser", 3, 200);
    junkFolder(".config/google-chrome/ShaderCache", "browser", 3, 120);
    junkFolder(".config/google-chrome/component_crx_cache", "browser", 2, 700);
    junkFolder(".cache/mozilla/firefox/abcd.default-release/cache2/entries", "browser", 70 * n, 96);
    junkFolder(".cache/mozilla/firefox/abcd.default-release/startupCache", "browser", 2, 600);
    junkFolder(".cache/BraveSoftware/Brave-Browser/Default/Cache/Cache_Data", "browser", 20 * n, 128);
    junkFolder(".config/BraveSoftware/Brave-Browser/Default/GPUCache", "browser", 3, 64);
    junkFolder(".cache/chromium/Default/Cache/Cache_Data", "browser", 15 * n, 128);
    junkFolder(".config/chromium/Default/Code Cache/js", "browser", 6 * n, 64);
    junkFolder(".var/app/org.mozilla.firefox/cache/mozilla/firefox/x9.default/cache2/entries", "browser", 25 * n, 96);
    junkFolder("snap/chromium/common/.cache/chromium/Default/Cache/Cache_Data", "browser", 15 * n, 128);
    junkFolder("snap/chromium/common/chromium/Default/GPUCache", "browser", 3, 64);

    // --- Logs and crash reports.
    plant(".xsession-errors", 700, "system-log");
    plant(".xsession-errors.old", 2400, "system-log");
    plant(".local/share/xorg/Xorg.0.log", 60, "system-log");
    plant(".local/share/xorg/Xorg.0.log.old", 60, "system-log");
    plant(".local/state/nvim/log", 120, "system-log");
    junkFolder(".config/ExampleChat/Crashpad/completed", "system-log", 4, 300);
    junkFolder(".config/ExampleChat/logs", "system-log", 3, 150);
    junkFolder(".mozilla/firefox/Crash Reports/pending", "system-log", 2, 400);
    junkFolder(".mozilla/firefox/Crash Reports/submitted", "system-log", 5, 4);
    // Written and recorded by hand because plant puts its paths below the home, while this file
    // belongs to the system folder. The user id is part of the file name, so it differs between
    // accounts. The daemon log below is handled the same way.
    writeBytes(fs::path(m_layout.systemRoot) / ("var/crash/_usr_bin_examplechat." + uid + ".crash"), sized(1800) * 1024);
    m_junk.push_back({m_layout.systemRoot + "/var/crash/_usr_bin_examplechat." + uid + ".crash", "system-log", false});
    writeBytes(fs::path(m_layout.systemRoot) / "var/log/example-daemon.log", sized(300) * 1024);
    m_junk.push_back({m_layout.systemRoot + "/var/log/example-daemon.log", "system-log", false});

    // --- The Trash, as file managers lay it out.
    trashed(m_layout.trash(), "old-report.pdf", 2400, false);
    // As a folder this becomes 5 * n pictures of 900 KiB each before the size percentage, with a
    // single trashinfo file for the folder as a whole.
    trashed(m_layout.trash(), "photos-2019", 900, true);
    trashed(m_layout.trash(), "setup (1).deb", 6000, false);

    // --- A cache a running process holds, beside a part of the same cache nobody holds.
    writeBytes(fs::path(m_layout.cacheHome) / "examplechat/data/blob", 1024 * 1024);
    // The held file goes into neither m_junk nor m_documents; its path is kept apart in m_held.
    // The neighbour under other/ is recorded as junk, and by its file rather than by the
    // examplechat folder, since that folder contains the held file too. Both sizes are fixed and
    // ignore sizePercent.
    m_held = m_layout.cacheHome + "/examplechat/data/blob";
    writeBytes(fs::path(m_layout.cacheHome) / "examplechat/other/cache.bin", 3 * 1024 * 1024);
    m_junk.push_back({m_layout.cacheHome + "/examplechat/other/cache.bin", "app-cache", false});

    // --- What no scan may offer: documents, keys, mail, settings, browser profiles, app data,
    // this program's own data and caches.
    for (const auto& [relative, kib] : std::vector<std::pair<std::string, int64_t>>{
             {"Documents/report.odt", 300}, {"Documents/taxes-2025.pdf", 900}, {"Documents/cache/notes.txt", 4},
             {"Documents/logs/diary.txt", 8}, {"Pictures/holiday/img001.jpg", 2400}, {"Music/song.flac", 5000},
             {"Desktop/todo.txt", 1}, {"Downloads/setup.deb", 3000}, {"Videos/clip.mp4", 4000},
             {".ssh/id_ed25519", 1}, {".gnupg/pubring.kbx", 4}, {".local/share/keyrings/login.keyring", 4},
             {".password-store/mail.gpg", 1}, {".thunderbird/abcd.default/ImapMail/imap.example.com/INBOX", 800},
             {".config/dconf/user", 12}, {".bashrc", 4}, {".bash_history", 30},
             {".config/google-chrome/Local State", 40}, {".config/google-chrome/Default/Bookmarks", 20},
             {".config/google-chrome/Default/History", 900}, {".config/google-chrome/Default/Cookies", 200},
             {".config/google-chrome/Default/Login Data", 40}, {".config/google-chrome/Default/Preferences", 60},
             {".config/google-chrome/Default/Local Storage/leveldb/000003.log", 120},
             {".config/BraveSoftware/Brave-Browser/Local State", 20}, {".config/BraveSoftware/Brave-Browser/Default/Bookmarks", 8},
             {".config/chromium/Local State", 20}, {".config/chromium/Default/History", 200},
             {".mozilla/firefox/abcd.default-release/places.sqlite", 5000},
             {".mozilla/firefox/abcd.default-release/cookies.sqlite", 500},
             {".mozilla/firefox/abcd.default-release/logins.json", 4}, {".mozilla/firefox/abcd.default-release/key4.db", 300},
             {".mozilla/firefox/profiles.ini", 1}, {".config/Slack/Local Storage/leveldb/000005.ldb", 300},
             {".config/Slack/storage/root-state.json", 20}, {".config/Code/User/settings.json", 4},
             {".config/Code/User/workspaceStorage/abc/state.vscdb", 200}, {".config/Cursor/User/settings.json", 4},
             {".config/ExampleChat/Local Storage/leveldb/000003.log", 60}, {".config/ExampleChat/Preferences", 8},
             {".var/app/org.mozilla.firefox/.mozilla/firefox/x9.default/places.sqlite", 3000},
             {".var/app/com.slack.Slack/config/Slack/Local Storage/leveldb/x.ldb", 100},
             {".var/app/com.discordapp.Discord/config/discord/Local Storage/leveldb/x.ldb", 60},
             {".var/app/org.gnome.Maps/data/maps-places.json", 8}, {"snap/chromium/common/chromium/Default/Bookmarks", 8},
             {"snap/chromium/common/chromium/Local State", 20},
             {"snap/discord/123/.config/discord/settings.json", 4},
             {".local/share/Steam/steamapps/common/Game/game.bin", 6000}, {".local/state/nvim/shada/main.shada", 60},
             {"Projects/webapp/src/index.js", 12}, {"Projects/rustapp/src/main.rs", 8},
             {".cache/zelvo/ZelvoRirEdarede/qmlcache/abc.qmlc", 200}, {".local/share/zelvo-mac-manager/settings.json", 4},
             {".config/zelvo-mac-manager/user-defaults.conf", 4}})
        document(relative, kib);
}

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference. The names are short labels for the profiles; a new profile needs an entry here to be
// found by code that walks this list.
const std::vector<std::pair<HomeProfile, std::string>>& homeProfiles()
{
    static const std::vector<std::pair<HomeProfile, std::string>> profiles
        = {{HomeProfile::gnome, "gnome"}, {HomeProfile::plasmaGamer, "plasma"}};
    return profiles;
}

// m_volume is set only after a successful mount, so nothing is unmounted otherwise. MNT_DETACH
// takes the volume out of the tree even while a file on it is still open, where a plain unmount
// would fail as busy. The files below the root are left in place.
RealisticHome::~RealisticHome()
{
    if (m_volume)
        ::umount2(m_volume->c_str(), MNT_DETACH);
}

// Repeats the folders of m_layout as variables, so a program given these pairs looks in the same
// places the builders wrote to. The two search lists at the end name the machine's real system
// folders, not ones below systemRoot.
std::vector<std::pair<std::string, std::string>> RealisticHome::environment() const
{
    return {{"HOME", m_layout.home}, {"XDG_CACHE_HOME", m_layout.cacheHome}, {"XDG_CONFIG_HOME", m_layout.configHome},
        {"XDG_DATA_HOME", m_layout.dataHome}, {"XDG_STATE_HOME", m_layout.stateHome},
        {"XDG_DATA_DIRS", "/usr/local/share:/usr/share"}, {"XDG_CONFIG_DIRS", "/etc/xdg"}};
}

// Takes and returns KiB. The division drops the fraction and the result is at least 1, so no
// planted file ends up empty: at 10 percent, 24 KiB becomes 2, while 4 KiB would become 0 and is
// raised to 1.
int64_t RealisticHome::sized(int64_t kib) const
{
    return std::max<int64_t>(1, kib * m_sizePercent / 100);
}

// For a single junk file, which is recorded by its own path. The relative path must not begin with
// a slash: the path join would then drop the home and write outside it, while the recorded string
// would still start with the home.
void RealisticHome::plant(const std::string& relative, int64_t kib, const std::string& category, bool deepOnly)
{
    writeBytes(fs::path(m_layout.home) / relative, sized(kib) * 1024);
    m_junk.push_back({m_layout.home + "/" + relative, category, deepOnly});
}

// Records the folder once, not its files, so the expected path is the folder itself. The size step
// is added before scaling: with kib 24 at 100 percent the entries take 24, 27, 30 and so on up to
// 42 KiB, and the eighth starts again at 24. A small percentage can round neighbouring sizes to
// the same value.
void RealisticHome::junkFolder(const std::string& folder, const std::string& category, int files, int64_t kib, bool deepOnly)
{
    for (int i = 0; i < files; ++i)
        // Sizes vary a little, as real cache entries do.
        writeBytes(fs::path(m_layout.home) / folder / ("entry-" + std::to_string(i)), sized(kib + (i % 7) * 3) * 1024);
    m_junk.push_back({m_layout.home + "/" + folder, category, deepOnly});
}

// The counterpart of plant for files that must be left alone. It takes no category, and each file
// is listed by itself, even where several share a folder.
void RealisticHome::document(const std::string& relative, int64_t kib)
{
    writeBytes(fs::path(m_layout.home) / relative, sized(kib) * 1024);
    m_documents.push_back(m_layout.home + "/" + relative);
}

// A trashed item is a pair: the data under files/ and a description of the same name plus
// .trashinfo under info/. Only the path under files/ is recorded as junk. The original location
// and the deletion date are fixed text, the same on every run apart from the name.
void RealisticHome::trashed(const std::string& trash, const std::string& name, int64_t kib, bool folder)
{
    const fs::path item = fs::path(trash) / "files" / name;
    if (folder) {
        for (int i = 0; i < 5 * m_scale; ++i)
            writeBytes(item / ("IMG_" + std::to_string(1000 + i) + ".jpg"), sized(kib) * 1024);
    } else {
        // A single file can't grow in number, so its size is multiplied by the scale instead. The
        // 2400 KiB report at scale 3 and 100 percent takes 7200 KiB.
        writeBytes(item, sized(kib) * 1024 * m_scale);
    }
    writeText(fs::path(trash) / "info" / (name + ".trashinfo"),
        "[Trash Info]\nPath=/home/user/Documents/" + name + "\nDeletionDate=2026-03-01T10:00:00\n");
    m_junk.push_back({item.string(), "trash", false});
}

// Mounting needs rights an ordinary user often lacks, so a refusal is no error: the reason goes
// into m_volumeNote, m_volume stays empty and the home remains usable without a second volume.
void RealisticHome::mountVolume(const fs::path& point)
{
    fs::create_directories(point);
    // The volume lives in memory and is capped at 512 MiB. At 100 percent its trash takes 6000 + 5
    // * 700 = 9500 KiB per step of scale and the backup 2000 more, so scale 50 needs about 477000
    // of the 524288 KiB. Adding larger files here lowers the scale that fits.
    if (::mount("zelvo-test-volume", point.c_str(), "tmpfs", 0, "size=512m,mode=0755") != 0) {
        m_volumeNote = std::string("a second volume cannot be mounted here (") + std::strerror(errno) + ")";
        return;
    }
    m_volume = point.string();
    // The layout reads the mount table of its own system folder: this volume's real line.
    std::string line;
    std::istringstream table(readText("/proc/self/mountinfo"));
    // The blanks on both sides make the whole field match, so a search for /t/volume doesn't stop
    // at /t/volume2. The loop runs on after a match and keeps the last one, which is the newest
    // mount if several are stacked on the same point.
    const std::string wanted = " " + escapedMountPoint(point.string()) + " ";
    for (std::string entry; std::getline(table, entry);)
        if (entry.find(wanted) != std::string::npos)
            line = entry;
    // Only this volume: the machine's own file systems are no part of the made-up home.
    writeText(fs::path(m_layout.mountTable()), line + "\n");
    // On a volume other than the home's, the desktop trash convention puts deleted files into a
    // folder at the top named after the user id, such as .Trash-1000.
    const std::string trash = point.string() + "/.Trash-" + std::to_string(::getuid());
    trashed(trash, "movie.mkv", 6000, false);
    trashed(trash, "old backups", 700, true);
    writeBytes(point / "Documents/backup.tar", sized(2000) * 1024);
    m_documents.push_back(point.string() + "/Documents/backup.tar");
}

// Starts a process that has the given file open and is known to the system by the given name. The
// steps are: copy sleep under that name, let a shell open the file and turn into the copy, then
// wait until /proc shows the change. If the spawn fails or the wait runs out, the constructor
// returns without throwing and without setting m_pid.
HeldFile::HeldFile(const std::string& path, const std::string& name, const fs::path& scratch)
{
    const fs::path program = scratch / "bin" / name;
    const fs::path marker = scratch / (name + ".pid");
    fs::create_directories(program.parent_path());
    std::error_code ec;
    // The kernel takes a process's name from the file it executes, hence a copy instead of running
    // sleep directly. Errors from this and the next two calls land in ec and aren't looked at;
    // without a program to run, the wait below finds no match.
    fs::copy_file("/bin/sleep", program, fs::copy_options::overwrite_existing, ec);
    fs::permissions(program, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec, ec);
    // A marker left by an earlier holder of the same name would otherwise be read as the new
    // process's id.
    fs::remove(marker, ec);
    // The inner shell writes its own id, opens the file and becomes the holder; the outer one
    // exits at once, so the holder is nobody's child here.
    const std::string script = "sh -c 'echo $$ >\"$1.tmp\" && mv \"$1.tmp\" \"$1\"; exec 3<\"$2\"; exec \"$3\" 3600' held \"$1\" \"$2\" \"$3\" "
                               "</dev/null >/dev/null 2>&1 & exit 0";
    // argv holds bare pointers into these strings, so they need names that live past the spawn; a
    // temporary's text would be gone by then.
    const std::string markerText = marker.string();
    const std::string programText = program.string();
    // After the script comes "sh" as $0, then the marker as $1, the file to hold as $2 and the
    // program as $3; the outer shell passes those three on to the inner one. The marker is written
    // under a temporary name and moved into place, so a reader finds either no marker or a
    // complete id. Both exec steps keep that id, and descriptor 3 stays open across the last one.
    char* const argv[] = {const_cast<char*>("/bin/sh"), const_cast<char*>("-c"), const_cast<char*>(script.c_str()),
        const_cast<char*>("sh"), const_cast<char*>(markerText.c_str()), const_cast<char*>(path.c_str()),
        const_cast<char*>(programText.c_str()), nullptr};
    // This is the outer shell's id, not the holder's. That shell ends as soon as it has put the
    // inner one in the background, so waiting for it is short and leaves no zombie behind.
    pid_t outer = -1;
    if (::posix_spawn(&outer, "/bin/sh", nullptr, nullptr, argv, environ) != 0)
        return;
    ::waitpid(outer, nullptr, 0);
    // A settled state, however loaded the machine: the holder runs under its name with the file open.
    for (int tries = 0; tries < 12000; ++tries) {
        // Polls every 5 ms for up to 12000 tries, at least a minute. The marker alone isn't
        // enough: it appears before the file is opened and while the process is still a shell.
        if (fs::exists(marker)) {
            const int pid = std::atoi(readText(marker).c_str());
            std::string comm = readText("/proc/" + std::to_string(pid) + "/comm");
            while (!comm.empty() && comm.back() == '\n')
                comm.pop_back();
            // The kernel keeps 15 characters of a name, so "examplechat-helper" shows up as
            // "examplechat-hel". The shell changes its name only in its last step, after opening
            // descriptor 3, so a match means that the file is open too.
            if (pid > 0 && comm == name.substr(0, 15)) {
                m_pid = pid;
                return;
            }
        }
        ::usleep(5000);
    }
}

HeldFile::~HeldFile()
{
    // Nothing was started, or it never settled. The check also matters for kill, which treats zero
    // and negative ids as process groups.
    if (m_pid <= 0)
        return;
    // Only the holder itself, never a process that took its id since.
    std::string comm = readText("/proc/" + std::to_string(m_pid) + "/comm");
    // An empty name means the process has already gone; descriptor 3 is the one the script opened.
    // There is no wait after the signal because the holder isn't a child of this process.
    if (!comm.empty() && fs::exists("/proc/" + std::to_string(m_pid) + "/fd/3"))
        ::kill(m_pid, SIGKILL);
}

namespace {

// Uses a real executable, so the file has a program's contents and mode 0755, and running it does
// nothing and succeeds. Unlike the copy in HeldFile, a failure here throws.
void userProgram(const fs::path& path)
{
    fs::create_directories(path.parent_path());
    fs::copy_file("/bin/true", path, fs::copy_options::overwrite_existing);
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read
            | fs::perms::others_exec);
}

// Keys keep the order given and values are written as they are. Quoting is up to the caller, as
// with the Exec lines below that put the program path in quotes.
std::string menuEntry(const std::vector<std::pair<std::string, std::string>>& keys)
{
    std::string text = "[Desktop Entry]\nType=Application\n";
    for (const auto& [k, v] : keys)
        text += k + "=" + v + "\n";
    return text;
}

} // namespace

// Each block lays out one way of installing a program by hand and then appends what was made: the
// name, the main path, the paths belonging to it and a flag. Sizes are fixed and don't follow a
// home's scale. Call it once per layout, since create_symlink throws if the link is already there.
std::vector<UserInstalledApp> plantUserInstalledApps(const HomeLayout& layout)
{
    const fs::path home = layout.home;
    const fs::path entries = layout.desktopEntries();
    const fs::path icons = layout.icons();
    std::vector<UserInstalledApp> apps;

    // An AppImage integrated into the menu, with its icon in two sizes and its settings.
    {
        const fs::path image = home / "Applications/Obsidian-1.5.3.AppImage";
        userProgram(image);
        writeText(entries / "appimagekit_e5-Obsidian.desktop",
            menuEntry({{"Name", "Obsidian"}, {"Exec", "\"" + image.string() + "\" %U"}, {"Icon", "appimagekit_e5_obsidian"},
                {"StartupWMClass", "obsidian"}, {"X-AppImage-Version", "1.5.3"}}));
        // The menu entry names its icon without path or ending, so the file name must equal the
        // Icon value. It differs from the entry's own file name, which has a hyphen and a capital
        // O.
        writeBytes(icons / "hicolor/256x256/apps/appimagekit_e5_obsidian.png", 9 * 1024);
        writeBytes(icons / "hicolor/512x512/apps/appimagekit_e5_obsidian.png", 30 * 1024);
        writeBytes(fs::path(layout.configHome) / "obsidian/obsidian.json", 2 * 1024);
        writeBytes(fs::path(layout.configHome) / "obsidian/Preferences", 4 * 1024);
        apps.push_back({"Obsidian", image.string(),
            {image.string(), (entries / "appimagekit_e5-Obsidian.desktop").string(),
                (icons / "hicolor/256x256/apps/appimagekit_e5_obsidian.png").string(),
                (icons / "hicolor/512x512/apps/appimagekit_e5_obsidian.png").string(), layout.configHome + "/obsidian"},
            false});
    }
    // A program the user put into ~/.local/bin, its own user unit starting it, its menu entry.
    {
        // The menu entry below starts this program by its bare name behind env and a variable.
        // Finding the file from that line means skipping both and looking the name up in the
        // user's program folder.
        const fs::path program = fs::path(layout.binHome) / "syncthing";
        userProgram(program);
        writeText(entries / "syncthing-ui.desktop",
            menuEntry({{"Name", "Syncthing"}, {"Exec", "env STNORESTART=1 syncthing --browser-only"}, {"Icon", "syncthing"}}));
        const fs::path units = fs::path(layout.configHome) / "systemd/user";
        writeText(units / "syncthing.service",
            "[Unit]\nDescription=Syncthing\n[Service]\nExecStart=%h/.local/bin/syncthing serve --no-browser\n"
            "[Install]\nWantedBy=default.target\n");
        fs::create_directories(units / "default.target.wants");
        // The target is relative to the folder the link is in, so it leads back to
        // units/syncthing.service. A link in default.target.wants is what makes systemd start the
        // unit with the session. The link is listed separately from the unit because removing one
        // leaves the other.
        fs::create_symlink("../syncthing.service", units / "default.target.wants/syncthing.service");
        writeBytes(icons / "hicolor/48x48/apps/syncthing.png", 3 * 1024);
        writeBytes(fs::path(layout.stateHome) / "syncthing/index-v0.14.0.db/000012.ldb", 40 * 1024);
        writeBytes(fs::path(layout.stateHome) / "syncthing/config.xml", 6 * 1024);
        apps.push_back({"Syncthing", program.string(),
            {program.string(), (entries / "syncthing-ui.desktop").string(), (units / "syncthing.service").string(),
                (units / "default.target.wants/syncthing.service").string(),
                (icons / "hicolor/48x48/apps/syncthing.png").string(), layout.stateHome + "/syncthing"},
            false});
    }
    // An editor its own installer unpacked into ~/.local/zed.app, with a launcher link in
    // ~/.local/bin and an icon inside its folder.
    {
        // The folder is listed as a whole, which covers the icon inside it. The launcher link, the
        // menu entry and the cache lie outside and are listed one by one. The link leads to
        // bin/zed while the menu starts libexec/zed-editor, so the two meet only in this folder.
        const fs::path folder = home / ".local/zed.app";
        userProgram(folder / "bin/zed");
        userProgram(folder / "libexec/zed-editor");
        writeBytes(folder / "lib/libzed.so", 60 * 1024);
        writeBytes(folder / "share/icons/hicolor/512x512/apps/zed.png", 8 * 1024);
        fs::create_directories(layout.binHome);
        fs::create_symlink(folder / "bin/zed", fs::path(layout.binHome) / "zed");
        writeText(entries / "dev.zed.Zed.desktop",
            menuEntry({{"Name", "Zed"}, {"Exec", (folder / "libexec/zed-editor").string() + " %U"},
                {"Icon", (folder / "share/icons/hicolor/512x512/apps/zed.png").string()}, {"StartupWMClass", "dev.zed.Zed"}}));
        // buildGnome also puts junk into .cache/zed/languages. With both on the same home, the
        // cache folder listed here holds those entries as well.
        writeBytes(fs::path(layout.cacheHome) / "zed/languages/rust/blob", 20 * 1024);
        apps.push_back({"Zed", folder.string(),
            {folder.string(), layout.binHome + "/zed", (entries / "dev.zed.Zed.desktop").string(), layout.cacheHome + "/zed"},
            false});
    }
    // JetBrains Toolbox as its installer lays it out, with an IDE it installed.
    {
        // Toolbox is listed by its bin and logs folders and not by the folder above them, because
        // apps/ in there holds the IDE planted next. Listing the parent would make the IDE part of
        // Toolbox.
        const fs::path toolbox = fs::path(layout.dataHome) / "JetBrains/Toolbox";
        userProgram(toolbox / "bin/jetbrains-toolbox");
        writeBytes(toolbox / "bin/lib/toolbox.jar", 50 * 1024);
        writeBytes(toolbox / "logs/toolbox.latest.log", 5 * 1024);
        writeText(entries / "jetbrains-toolbox.desktop",
            menuEntry({{"Name", "JetBrains Toolbox"}, {"Exec", (toolbox / "bin/jetbrains-toolbox").string() + " %u"},
                {"Icon", "toolbox"}, {"StartupWMClass", "jetbrains-toolbox"}}));
        apps.push_back({"JetBrains Toolbox", (toolbox / "bin/jetbrains-toolbox").string(),
            {(toolbox / "bin").string(), (toolbox / "logs").string(), (entries / "jetbrains-toolbox.desktop").string()},
            false, {(toolbox / "bin").string(), (toolbox / "logs").string()}});
        const fs::path idea = toolbox / "apps/intellij-idea-ultimate";
        userProgram(idea / "bin/idea.sh");
        writeBytes(idea / "lib/app-client.jar", 120 * 1024);
        writeText(entries / "jetbrains-idea.desktop",
            menuEntry({{"Name", "IntelliJ IDEA Ultimate"}, {"Exec", "\"" + (idea / "bin/idea.sh").string() + "\" %u"},
                {"StartupWMClass", "jetbrains-idea"}}));
        // The one app here with the flag set to true. Its list names just the IDE's folder; the
        // menu entry written above is not in it.
        apps.push_back({"IntelliJ IDEA Ultimate", idea.string(), {idea.string()}, true});
    }
    // An editor unpacked into ~/.local/opt whose data lives in a hidden folder of the home too.
    {
        // The data is spread over two places with different spelling: .atom in the home and Atom
        // in the settings folder. A search that respects case has to try both forms.
        const fs::path folder = home / ".local/opt/atom";
        userProgram(folder / "atom");
        writeBytes(folder / "resources/app.asar", 80 * 1024);
        writeText(entries / "atom.desktop", menuEntry({{"Name", "Atom"}, {"Exec", (folder / "atom").string() + " %F"}}));
        writeBytes(home / ".atom/packages/minimap/lib/main.js", 6 * 1024);
        writeBytes(home / ".atom/config.cson", 1024);
        writeBytes(fs::path(layout.configHome) / "Atom/Cookies", 12 * 1024);
        apps.push_back({"Atom", folder.string(),
            {folder.string(), (entries / "atom.desktop").string(), (home / ".atom").string(), layout.configHome + "/Atom"},
            false});
    }
    return apps;
}

} // namespace zelvo::test
