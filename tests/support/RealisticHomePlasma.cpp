// The second realistic home: a KDE Plasma user who plays through Steam, Proton, Lutris, Wine and
// Heroic, runs Snap and Flatpak apps and builds software with several toolchains. Beside the junk
// it plants what is not junk although it lies inside a cache folder: login tokens, a browser
// engine's cookies and site storage, locally built packages and an offline-download index.

#include "RealisticHome.h"

#include <fstream>
#include <system_error>

#include <unistd.h>

namespace zelvo::test {

namespace fs = std::filesystem;

namespace {

void writeTextFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// What makes a folder a Wine prefix: its registry files beside drive_c.
const char* const kRegistry = "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n";

} // namespace

void RealisticHome::keptInCache(const std::string& relative, int64_t kib, const std::string& kind, const std::string& text,
    bool deepOnly)
{
    if (text.empty())
        document(relative, kib);
    else
        documentText(relative, text);
    m_keptInCaches.push_back({m_layout.home + "/" + relative, kind, deepOnly});
}

void RealisticHome::documentText(const std::string& relative, const std::string& text)
{
    writeTextFile(fs::path(m_layout.home) / relative, text);
    m_documents.push_back(m_layout.home + "/" + relative);
}

void RealisticHome::buildPlasmaGamer()
{
    plasmaDesktop();
    plasmaGames();
    plasmaSandboxedApps();
    plasmaToolchains();
    plasmaBrowsersAndLogs();

    trashed(m_layout.trash(), "mods-backup.zip", 3000, false);
    trashed(m_layout.trash(), "screenshots-old", 700, true);

    // A cache a running process holds, beside a part of the same cache nobody holds.
    // Unscaled: the held folder is looked into entry by entry from 2 MiB on.
    m_held = m_layout.cacheHome + "/examplechat/data/blob";
    writeTextFile(m_held, std::string(1024 * 1024, 'z'));
    writeTextFile(m_layout.cacheHome + "/examplechat/other/cache.bin", std::string(3 * 1024 * 1024, 'z'));
    m_junk.push_back({m_layout.cacheHome + "/examplechat/other/cache.bin", "app-cache", false});
}

void RealisticHome::plasmaDesktop()
{
    const int n = m_scale;
    // KDE Plasma's caches: thumbnails, the desktop's compiled QML, the service and icon caches.
    junkFolder(".cache/thumbnails/normal", "app-cache", 30 * n, 24);
    junkFolder(".cache/thumbnails/x-large", "app-cache", 10 * n, 160);
    junkFolder(".cache/plasmashell/qmlcache", "app-cache", 20 * n, 48);
    junkFolder(".cache/kwin/qmlcache", "app-cache", 6 * n, 40);
    plant(".cache/ksycoca6_en_Tg2mJ3hQcnBAmc8ZbMRoz9MNJSE=", 6000, "app-cache");
    plant(".cache/icon-cache.kcache", 10000, "app-cache");
    plant(".cache/plasma_theme_default.kcache", 2000, "app-cache");
    junkFolder(".cache/mesa_shader_cache_db/part0", "app-cache", 2, 4000 * n);
    junkFolder(".cache/nvidia/GLCache/2f1e4c", "app-cache", 10 * n, 120);
    // The graphics driver's own cache folders in its folder of the home, beside its settings.
    junkFolder(".nv/ComputeCache/a/1", "app-cache", 8 * n, 512);
    junkFolder(".nv/GLCache/b3f0/9a", "app-cache", 4 * n, 200);
    document(".nv/nvidia-application-profiles-rc", 1);
    // The display manager's log of the session.
    plant(".local/share/sddm/wayland-session.log", 900, "system-log");
    plant(".local/share/sddm/xorg-session.log", 300, "system-log");

    // What Plasma keeps that is not junk.
    for (const auto& [relative, kib] : std::vector<std::pair<std::string, int64_t>>{
             {"Documents/thesis.odt", 600}, {"Pictures/Screenshots/Screenshot_20260301.png", 900},
             {"Music/album/01.ogg", 6000}, {"Videos/recording.mkv", 8000}, {".config/kdeglobals", 8},
             {".config/plasma-org.kde.plasma.desktop-appletsrc", 12}, {".config/kwinrc", 4},
             {".local/share/kwalletd/kdewallet.kwl", 40}, {".local/share/baloo/index", 8000},
             {".local/share/kactivitymanagerd/resources/database", 600},
             {".local/share/dolphin/view_properties/global/.directory", 1},
             {".local/share/RecentDocuments/thesis.odt.desktop", 1}, {".local/state/dolphinstaterc", 1},
             {".ssh/id_ed25519", 1}, {".gnupg/pubring.kbx", 4}, {".bashrc", 4}})
        document(relative, kib);
}

void RealisticHome::plasmaWinePrefix(const std::string& prefix, const std::string& user, int temps)
{
    documentText(prefix + "/system.reg", kRegistry);
    documentText(prefix + "/user.reg", kRegistry);
    documentText(prefix + "/userdef.reg", kRegistry);
    document(prefix + "/drive_c/windows/system32/kernel32.dll", 800);
    const std::string local = prefix + "/drive_c/users/" + user + "/AppData/Local";
    junkFolder(local + "/Temp", "app-cache", temps * m_scale, 300);
    // Saves and settings a game keeps in the prefix.
    document(prefix + "/drive_c/users/" + user + "/AppData/Roaming/GameStudio/settings.ini", 2);
}

void RealisticHome::plasmaGames()
{
    const int n = m_scale;
    // Steam, installed natively, with the links it makes for itself.
    const std::string steam = ".local/share/Steam";
    junkFolder(steam + "/appcache/httpcache/3a", "app-cache", 40 * n, 96);
    junkFolder(steam + "/appcache/librarycache/570", "app-cache", 30 * n, 180);
    plant(steam + "/appcache/appinfo.vdf", 8000, "app-cache");
    junkFolder(steam + "/config/htmlcache/Cache/Cache_Data", "app-cache", 20 * n, 64);
    junkFolder(steam + "/config/htmlcache/Code Cache/js", "app-cache", 6 * n, 64);
    junkFolder(steam + "/config/htmlcache/GPUCache", "app-cache", 3, 48);
    keptInCache(steam + "/config/htmlcache/Cookies", 200, "cookies and site storage");
    keptInCache(steam + "/config/htmlcache/Cookies-journal", 1, "cookies and site storage");
    keptInCache(steam + "/config/htmlcache/Local Storage/leveldb/000003.log", 60, "cookies and site storage");
    junkFolder(steam + "/logs", "system-log", 8, 400);
    junkFolder(steam + "/steamapps/shadercache/570/fozpipelinesv6", "app-cache", 10 * n, 400);
    junkFolder(steam + "/steamapps/shadercache/1091500/DXVK_state_cache", "app-cache", 4 * n, 300);
    junkFolder(steam + "/depotcache", "app-cache", 4, 500, true);
    for (const auto& [relative, kib] : std::vector<std::pair<std::string, int64_t>>{
             {steam + "/steamapps/common/dota 2 beta/game/dota/pak01_000.vpk", 20000},
             {steam + "/steamapps/common/Proton 9.0 (Beta)/files/bin/wine64", 3000},
             {steam + "/steamapps/appmanifest_570.acf", 4}, {steam + "/userdata/81234567/570/remote/cfg/dotakeys.txt", 8},
             {steam + "/config/config.vdf", 20}, {steam + "/config/loginusers.vdf", 2}, {steam + "/ssfn1234567890123456789", 2},
             {steam + "/compatibilitytools.d/GE-Proton9-20/proton", 60}, {steam + "/steam.sh", 40},
             {steam + "/ubuntu12_32/steam", 4000}})
        document(relative, kib);
    std::error_code ec;
    fs::create_directories(fs::path(m_layout.home) / ".steam", ec);
    fs::create_symlink("../.local/share/Steam", fs::path(m_layout.home) / ".steam/steam", ec);
    fs::create_symlink("../.local/share/Steam", fs::path(m_layout.home) / ".steam/root", ec);

    // A game run through Proton: its Wine prefix below Steam, with its saves.
    const std::string proton = steam + "/steamapps/compatdata/1091500/pfx";
    plasmaWinePrefix(proton, "steamuser", 6);
    junkFolder(proton + "/drive_c/users/steamuser/AppData/Local/D3DSCache/9f1c", "app-cache", 4, 500);
    document(proton + "/drive_c/users/steamuser/Saved Games/CD Projekt Red/Cyberpunk 2077/ManualSave-0/sav.dat", 3000);

    // Lutris: a game in its own prefix under ~/Games, Lutris's runners and settings.
    plasmaWinePrefix("Games/battlenet", "ada", 10);
    junkFolder("Games/battlenet/drive_c/users/ada/AppData/Local/Microsoft/Windows/INetCache/IE/K2J4", "app-cache", 10 * n, 64);
    junkFolder("Games/battlenet/drive_c/windows/temp", "app-cache", 3, 900);
    document("Games/battlenet/drive_c/Program Files (x86)/Battle.net/Battle.net.exe", 9000);
    document("Games/battlenet/drive_c/users/ada/Documents/Overwatch/Settings/Settings_v0.ini", 4);
    document("Games/battlenet/drive_c/users/ada/AppData/Local/Microsoft/Windows/INetCookies/ESE/container.dat", 20);
    junkFolder(".cache/lutris/coverart", "app-cache", 20 * n, 64);
    document(".local/share/lutris/runners/wine/wine-ge-8-26-x86_64/bin/wine", 3000);
    document(".config/lutris/games/battlenet-1712345678.yml", 1);

    // Wine's own prefix.
    plasmaWinePrefix(".wine", "ada", 5);
    junkFolder(".wine/drive_c/windows/temp", "app-cache", 2, 300);
    document(".wine/drive_c/Program Files/Notepad++/notepad++.exe", 4000);

    // Heroic, as a Flatpak: an Electron app, its store cache, its logs; its games' prefixes in ~/Games.
    const std::string heroic = ".var/app/com.heroicgameslauncher.hgl/config/heroic";
    junkFolder(heroic + "/Cache/Cache_Data", "app-cache", 10 * n, 96);
    junkFolder(heroic + "/Code Cache/js", "app-cache", 4 * n, 64);
    junkFolder(heroic + "/GPUCache", "app-cache", 3, 48);
    junkFolder(heroic + "/store_cache", "app-cache", 4, 300);
    junkFolder(heroic + "/logs", "system-log", 4, 120);
    for (const char* relative : {"/GamesConfig/Hades.json", "/config.json", "/legendaryConfig/legendary/user.json",
             "/Local Storage/leveldb/000005.ldb"})
        document(heroic + relative, 8);
    plasmaWinePrefix("Games/Heroic/Prefixes/default/Hades", "steamuser", 4);
    document("Games/Heroic/Hades/Hades.exe", 9000);
}

void RealisticHome::plasmaSandboxedApps()
{
    const int n = m_scale;
    // Bottles, as a Flatpak: its downloads waiting in its temporary folder, its bottles kept.
    junkFolder(".var/app/com.usebottles.bottles/data/bottles/temp", "app-cache", 2, 4000);
    document(".var/app/com.usebottles.bottles/data/bottles/bottles/Office/bottle.yml", 4);
    document(".var/app/com.usebottles.bottles/data/bottles/bottles/Office/drive_c/Program Files/Office/word.exe", 3000);
    // An Electron app as a Flatpak, with an image cache of its own beside Chromium's.
    const std::string music = ".var/app/com.github.th_ch.youtube_music/config/YouTube Music";
    junkFolder(music + "/Cache/Cache_Data", "app-cache", 15 * n, 96);
    junkFolder(music + "/Code Cache/js", "app-cache", 4 * n, 64);
    junkFolder(music + "/images-cache", "app-cache", 10 * n, 120);
    document(music + "/config.json", 4);
    document(music + "/Local Storage/leveldb/000004.ldb", 40);
    // KDE's video editor as a Flatpak: its cache folder.
    junkFolder(".var/app/org.kde.kdenlive/cache/kdenlive/proxy", "app-cache", 3, 3000);
    document(".var/app/org.kde.kdenlive/data/kdenlive/projects/holiday.kdenlive", 60);

    // Snaps: a Qt messenger keeping its media cache in its data folder, an Electron messenger,
    // a music player with an offline-download index in its cache, a Qt video player.
    const std::string telegram = "snap/telegram-desktop/6120/.local/share/TelegramDesktop/tdata";
    junkFolder(telegram + "/user_data/cache/0", "app-cache", 20 * n, 128);
    document(telegram + "/key_datas", 1);
    document(telegram + "/D877F783D5D3EF8C/maps", 4);
    std::error_code ec;
    fs::create_symlink("6120", fs::path(m_layout.home) / "snap/telegram-desktop/current", ec);
    junkFolder("snap/signal-desktop/710/.config/Signal/Cache/Cache_Data", "app-cache", 10 * n, 96);
    junkFolder("snap/signal-desktop/710/.config/Signal/Code Cache/js", "app-cache", 4 * n, 64);
    junkFolder("snap/signal-desktop/710/.config/Signal/GPUCache", "app-cache", 3, 48);
    document("snap/signal-desktop/710/.config/Signal/sql/db.sqlite", 3000);
    document("snap/signal-desktop/710/.config/Signal/config.json", 1);
    const std::string spotify = "snap/spotify/common/.cache/spotify";
    junkFolder(spotify + "/Data/0a", "app-cache", 30 * n, 256);
    junkFolder(spotify + "/Browser/Cache/Cache_Data", "app-cache", 10 * n, 64);
    junkFolder(spotify + "/Storage/ab", "app-cache", 10 * n, 200);
    keptInCache(spotify + "/offline.bnk", 800, "offline index");
    keptInCache(spotify + "/Browser/Cookies", 40, "cookies and site storage");
    junkFolder("snap/vlc/3777/.cache/vlc/art/artistalbum", "app-cache", 10 * n, 60);
    document("snap/vlc/3777/.config/vlc/vlcrc", 8);
}

void RealisticHome::plasmaToolchains()
{
    const int n = m_scale;
    // Rust.
    junkFolder(".cargo/registry/cache/index.crates.io-6f17d22bba15001f", "dev-tools", 20 * n, 100);
    junkFolder(".cargo/registry/src/index.crates.io-6f17d22bba15001f/serde-1.0.200/src", "dev-tools", 10 * n, 40);
    junkFolder(".cargo/git/db/tokio-3a1f0c5d6e7b8a9c", "dev-tools", 8 * n, 300);
    junkFolder(".cargo/git/checkouts/tokio-3a1f0c5d6e7b8a9c/5f2a1b4/src", "dev-tools", 6 * n, 40);
    junkFolder(".rustup/downloads", "dev-tools", 1, 9000);
    junkFolder(".rustup/tmp", "dev-tools", 1, 2000, true);
    document(".rustup/toolchains/stable-x86_64-unknown-linux-gnu/bin/rustc", 20000);
    document(".rustup/settings.toml", 1);
    document(".cargo/bin/cargo", 9000);
    document(".cargo/config.toml", 1);
    document(".cargo/credentials.toml", 1);
    // Go: the module download cache, the build cache, installed tools, code.
    junkFolder("go/pkg/mod/cache/download/github.com/spf13/cobra/@v", "dev-tools", 20 * n, 120);
    junkFolder(".cache/go-build/ab", "dev-tools", 30 * n, 32);
    document("go/bin/gopls", 20000);
    document("Projects/gotool/main.go", 4);
    // Java: Gradle's caches and wrapper distributions, Maven's repository with packages built here.
    junkFolder(".gradle/caches/modules-2/files-2.1/org.jetbrains.kotlin", "dev-tools", 15 * n, 200);
    junkFolder(".gradle/wrapper/dists/gradle-8.7-bin/bhs2wmbdwecv87pi65oeuq5iu", "dev-tools", 4, 12000);
    document(".gradle/gradle.properties", 1);
    junkFolder(".m2/repository/org/apache/commons/commons-lang3/3.14.0", "dev-tools", 4, 600, true);
    keptInCache(".m2/repository/com/ada/app-core/1.0-SNAPSHOT/app-core-1.0-SNAPSHOT.jar", 400, "locally built", {}, true);
    keptInCache(".m2/repository/com/ada/app-core/1.0-SNAPSHOT/maven-metadata-local.xml", 0, "locally built",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<metadata modelVersion=\"1.1.0\">\n  <groupId>com.ada</groupId>\n"
        "  <artifactId>app-core</artifactId>\n  <version>1.0-SNAPSHOT</version>\n  <versioning>\n"
        "    <snapshot><localCopy>true</localCopy></snapshot>\n  </versioning>\n</metadata>\n",
        true);
    keptInCache(".m2/repository/com/ada/app-core/maven-metadata-local.xml", 0, "locally built",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<metadata>\n  <groupId>com.ada</groupId>\n"
        "  <artifactId>app-core</artifactId>\n  <versioning>\n    <versions><version>1.0-SNAPSHOT</version></versions>\n"
        "  </versioning>\n</metadata>\n",
        true);
    keptInCache(".m2/repository/com/ada/app-util/2.1/app-util-2.1.jar", 200, "locally built", {}, true);
    keptInCache(".m2/repository/com/ada/app-util/2.1/_remote.repositories", 0, "locally built",
        "#NOTE: This is a Maven Resolver internal implementation file, its format can be changed without prior notice.\n"
        "app-util-2.1.jar>=\napp-util-2.1.pom>=\n",
        true);
    // Downloaded: the repository it came from is named.
    writeTextFile(fs::path(m_layout.home) / ".m2/repository/org/apache/commons/commons-lang3/3.14.0/_remote.repositories",
        "commons-lang3-3.14.0.jar>central=\ncommons-lang3-3.14.0.pom>central=\n");
    document(".m2/settings.xml", 2);
    // JavaScript and Python.
    junkFolder(".npm/_cacache/content-v2/sha512/cd", "dev-tools", 20 * n, 60);
    junkFolder(".cache/pip/http-v2/a/b", "dev-tools", 10 * n, 200);
    junkFolder(".cache/uv/archive-v0/Xk2p", "dev-tools", 10 * n, 80);
    // An IDE, its Toolbox and an editor, with their logs.
    junkFolder(".cache/JetBrains/IntelliJIdea2024.2/caches", "dev-tools", 10 * n, 500);
    junkFolder(".local/share/JetBrains/Toolbox/logs", "system-log", 4, 300);
    document(".local/share/JetBrains/Toolbox/apps/intellij-idea-ultimate/bin/idea.sh", 4);
    document(".local/share/JetBrains/IntelliJIdea2024.2/plugins/rust/lib/rust.jar", 3000);
    document(".config/JetBrains/IntelliJIdea2024.2/options/other.xml", 8);
    junkFolder(".local/share/zed/logs", "system-log", 3, 200);
    document(".local/share/zed/db/0-stable/db.sqlite", 400);
    document(".local/share/zed/extensions/installed/toml/extension.toml", 1);
    plant(".local/state/nvim/lsp.log", 3000, "system-log");
    plant(".local/state/nvim/mason.log", 200, "system-log");
    plant(".local/state/marksman/marksman.log", 300, "system-log");
    document(".local/state/nvim/undo/%home%ada%Projects%gotool%main.go", 8);
    document(".local/state/nvim/swap/%home%ada%Projects%gotool%main.go.swp", 12);
    document(".local/share/nvim/lazy/lazy.nvim/init.lua", 4);
    // AI models, with the token that signs the user in beside them.
    junkFolder(".cache/huggingface/hub/models--meta-llama--small/blobs", "ai-tools", 2 * n, 3000);
    junkFolder(".cache/huggingface/datasets/squad/plain_text", "ai-tools", 2, 2000);
    keptInCache(".cache/huggingface/token", 1, "credentials");
    keptInCache(".cache/huggingface/stored_tokens", 1, "credentials");
    document("Projects/gotool/go.mod", 1);
}

void RealisticHome::plasmaBrowsersAndLogs()
{
    const int n = m_scale;
    junkFolder(".cache/mozilla/firefox/x2k9.default-release/cache2/entries", "browser", 40 * n, 96);
    junkFolder(".cache/google-chrome/Default/Cache/Cache_Data", "browser", 30 * n, 128);
    junkFolder(".config/google-chrome/Default/Code Cache/js", "browser", 10 * n, 64);
    junkFolder(".config/google-chrome/Default/GPUCache", "browser", 3, 96);
    // Chrome's crash reports on this system are in its "Crash Reports" folder.
    junkFolder(".config/google-chrome/Crash Reports/completed", "system-log", 4, 300);
    junkFolder(".config/google-chrome/Crash Reports/pending", "system-log", 2, 200);
    // The editor's crash reports: its rules file them with its other caches.
    junkFolder(".config/Code/Crashpad/completed", "dev-tools", 3, 200);
    junkFolder(".config/Code/CachedData/1a2b3c", "dev-tools", 6 * n, 300);
    for (const auto& [relative, kib] : std::vector<std::pair<std::string, int64_t>>{
             {".config/google-chrome/Local State", 40}, {".config/google-chrome/Default/Cookies", 200},
             {".config/google-chrome/Default/Login Data", 40}, {".config/google-chrome/Default/History", 900},
             {".config/google-chrome/Crash Reports/settings.dat", 1}, {".config/Code/User/settings.json", 4},
             {".mozilla/firefox/x2k9.default-release/places.sqlite", 5000},
             {".mozilla/firefox/x2k9.default-release/cookies.sqlite", 500}})
        document(relative, kib);
    writeTextFile(fs::path(m_layout.systemRoot) / "var/log/sddm.log", std::string(static_cast<size_t>(sized(300)) * 1024, 'l'));
    m_junk.push_back({m_layout.systemRoot + "/var/log/sddm.log", "system-log", false});
}

} // namespace zelvo::test
