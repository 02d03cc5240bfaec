/*
 * Decides whether a path belongs to data that must be kept, and reports the category and the
 * reason. hit() splits the path into components and tries its rules in a fixed order: shared
 * roots, folder trees, application containers, name patterns, application locations; the first
 * match is the answer. The raw tables are written with placeholders such as "$CONFIG", and
 * compile() expands them against a home layout into one glob per component, keeping pointers back
 * to the static rows. That expanded set is shared behind a mutex and replaced when the environment
 * it was built from changes.
 */
#include "safety/ProtectionList.h"

#include "platform/HomeLayout.h"
#include "safety/ProtectedAppData.h"
#include "store/AppPaths.h"
#include "text/PathText.h"


#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>

namespace zelvo::ProtectionList {

namespace {

struct CategoryName {
    Category category;
    const char* value;
};

// Serves both directions of the text conversion and fixes the order of allCategories(). A category
// without a row here turns into empty text and is not listed, and two rows with the same label
// would make the second unreachable from text, so labels must stay unique.
constexpr CategoryName kCategoryNames[] = {
    {Category::credentials, "账户与凭据"},
    {Category::personalData, "个人数据库"},
    {Category::cloudFiles, "云端文件"},
    {Category::systemUI, "系统界面与设置"},
    {Category::passwordManager, "密码管理器"},
    {Category::devAndAI, "开发与 AI 工具"},
    {Category::proLicense, "专业软件授权"},
    {Category::proxy, "网络代理工具"},
    {Category::virtualization, "虚拟化与容器"},
    {Category::ownData, "本应用自己"},
    {Category::systemService, "系统服务状态"},
    {Category::browserProfile, "浏览器资料"},
    {Category::communication, "通讯与协作"},
    {Category::notesAndDocs, "笔记与文档"},
    {Category::creative, "设计与创作"},
    {Category::utilities, "效率与系统工具"},
    {Category::fileTransfer, "文件传输与远程"},
    {Category::mediaLibrary, "媒体资料库"},
    {Category::science, "专业与科研软件"},
    {Category::security, "安全软件"},
    {Category::sharedRoot, "共享的主目录状态根"},
};

} // namespace

std::string_view toString(Category category)
{
    for (const auto& entry : kCategoryNames) {
        if (entry.category == category)
            return entry.value;
    }
    // An empty view means the category has no row. The views returned above point at string
    // literals, so callers may keep them.
    return {};
}

// Compares the whole label exactly, with no trimming or case folding. Rewording a label in the
// table therefore makes text written with the old wording come back as nullopt.
std::optional<Category> categoryFromString(std::string_view text)
{
    for (const auto& entry : kCategoryNames) {
        if (text == entry.value)
            return entry.category;
    }
    return std::nullopt;
}

const std::vector<Category>& allCategories()
{
    // Built on the first call, which C++ guarantees to be safe with several threads, and handed
    // out by reference from then on.
    static const std::vector<Category> all = [] {
        std::vector<Category> out;
        for (const auto& entry : kCategoryNames)
            out.push_back(entry.category);
        return out;
    }();
    return all;
}

// Row order matters, because hit() returns the first tree that matches: "~/.docker" stands in two
// rows and is reported as credentials, the earlier one. A path protects itself and what lies below
// it. Patterns are split at "/" before matching, so a "*" stays within one component, and letters
// compare without case. The flag after the paths is rebuildableInside, which lets cache folders
// below the tree pass.
const std::vector<Tree>& trees()
{
    // Paths begin with a place of the home layout ("~", "$CACHE", "$CONFIG", "$DATA", "$STATE",
    // "$FLATPAK", "$SNAP") or with "/" for a system folder.
    static const std::vector<Tree> table = {
        {Category::credentials, {"~/.ssh", "~/.gnupg", "~/.aws", "~/.azure", "~/.kube", "~/.docker", "~/.netrc", "~/.git-credentials", "~/.npmrc", "~/.pypirc", "$CONFIG/gh", "$CONFIG/gcloud", "$CONFIG/git", "$DATA/keyrings", "$DATA/kwalletd", "~/.pki", "$CONFIG/goa-1.0", "$CONFIG/rclone", "$CONFIG/hub", "~/.Xauthority", "~/.ICEauthority"},
         false, "密钥环、在线账户、SSH / GPG 密钥、证书库与各类命令行工具的登录令牌，删了要重新登录或永久丢失密钥"},
        {Category::personalData, {"~/.thunderbird", "$DATA/evolution", "$CONFIG/evolution", "$DATA/geary", "$DATA/local-mail", "$DATA/akonadi", "$DATA/kmail2", "~/Mail", "~/.maildir", "$DATA/shotwell", "$DATA/contacts", "$DATA/calendars"},
         false, "邮件、日历、通讯录与照片库：用户自己产生、无法重建"},
        {Category::cloudFiles, {"~/Dropbox", "~/Dropbox (*)", "~/OneDrive", "~/OneDrive - *", "~/Google Drive", "~/Box", "~/Box Sync", "~/Nextcloud", "~/ownCloud", "~/pCloudDrive", "~/MEGA", "~/.dropbox", "$CONFIG/Nextcloud", "$DATA/Nextcloud"},
         false, "各网盘的本地同步目录与同步状态：删了会同步删除云端文件"},
        {Category::systemUI, {"~/.xkb", "$CONFIG/xkb", "$CONFIG/ibus", "$CONFIG/fcitx", "$CONFIG/fcitx5", "$DATA/fcitx5", "~/.fcitx", "$CONFIG/mozc", "$DATA/rime"},
         false, "键盘布局、输入法与用户词库：删了要重新配置"},
        {Category::devAndAI, {"~/.codex/sessions", "~/.codex/archived_sessions", "~/.codex/auth.json", "~/.codex/config.toml", "~/.codex/history.jsonl", "~/.codex/session_index.jsonl", "~/.codex/state_*.sqlite*", "~/.codex/logs_*.sqlite*", "~/.codex/cache/session_index.jsonl", "~/.codex/cache/codex_app_directory", "~/.claude", "~/.claude.json", "~/.claude.json.backup", "~/.cursor", "~/.gemini", "~/.continue", "$CONFIG/github-copilot", "$CONFIG/Google/AndroidStudio*", "$DATA/Google/AndroidStudio*"},
         false, "AI 编程助手的对话记录、会话索引、登录凭据与配置；Android Studio 的设置"},
        {Category::devAndAI, {"~/.android/avd", "$CONFIG/Genymobile"},
         false, "Android 模拟器：模拟设备的系统镜像、安装的应用与数据；删了模拟器无法启动或要重新配置"},
        // "~/.config/claude" is also where the desktop app's Electron caches live (letters compare
        // without case), so its cache folders pass here.
        {Category::devAndAI, {"~/.ollama", "~/.qoder", "~/.trae", "~/.kiro", "~/.codeium", "$DATA/opencode", "~/.lmstudio", "$CONFIG/claude"},
         true, "AI 工具的主目录：登录凭据、密钥、记忆、会话与本地模型；其中 cache / logs 等标准缓存子目录放行"},
        {Category::proLicense, {"~/.vst", "~/.vst3", "~/.lv2", "~/.clap", "~/.ladspa", "~/.dssi", "~/.lxvst", "~/.u-he", "~/.BitwigStudio", "/usr/lib/vst", "/usr/lib/vst3", "/usr/lib/lv2"},
         false, "音频插件与专业软件的授权、激活文件与插件目录：删了要重新激活或重新安装"},
        {Category::virtualization, {"~/.colima", "~/.lima", "~/.vagrant.d", "~/VirtualBox VMs", "~/.docker", "$DATA/containers", "$CONFIG/containers", "$DATA/gnome-boxes", "$CONFIG/libvirt", "$DATA/libvirt", "$DATA/waydroid", "$DATA/multipass"},
         false, "虚拟机与容器的运行时目录、镜像和磁盘文件"},
        // The program's own folders join this tree from the layout (AppPaths::ownFolders).
        {Category::ownData, {}, false, "本应用自己的删除审计日志、设置与缓存"},
        {Category::systemService, {"$DATA/gvfs-metadata", "$STATE/wireplumber", "$CONFIG/pulse", "$DATA/flatpak", "$DATA/gnome-settings-daemon", "$DATA/kactivitymanagerd"},
         false, "桌面服务的状态：文件管理器的元数据、音频设备配置、用户安装的 Flatpak 应用；删了会丢失设置或让应用无法启动"},
        {Category::browserProfile, {"$CONFIG/google-chrome*", "$CONFIG/chromium", "$CONFIG/microsoft-edge*", "$CONFIG/BraveSoftware", "$CONFIG/vivaldi*", "$CONFIG/opera*", "~/.mozilla", "~/.librewolf", "~/.waterfox", "~/.floorp", "~/.zen", "$CONFIG/epiphany", "$DATA/epiphany", "$CONFIG/falkon", "$DATA/falkon", "$CONFIG/qutebrowser", "$DATA/qutebrowser"},
         true, "浏览器的书签、历史、密码、扩展与登录状态；其中标准缓存子目录放行"},
        {Category::passwordManager, {"~/.password-store", "$DATA/gopass", "$CONFIG/gopass", "$DATA/keepassxc", "$CONFIG/keepassxc"},
         false, "密码库：pass、gopass 与 KeePassXC 的密码库和设置"},
        {Category::systemUI, {"$CONFIG/dconf", "$CONFIG/gtk-3.0", "$CONFIG/gtk-4.0", "$CONFIG/user-dirs.dirs", "$CONFIG/user-dirs.locale", "$CONFIG/mimeapps.list", "$CONFIG/monitors.xml", "$CONFIG/environment.d", "$CONFIG/fontconfig", "$CONFIG/kdeglobals", "$CONFIG/kwinrc", "$CONFIG/plasma*", "$CONFIG/kglobalshortcutsrc", "$CONFIG/xfce4", "$DATA/gnome-shell", "$DATA/plasma", "$DATA/kscreen", "$DATA/fonts", "~/.fonts", "~/.profile", "~/.bashrc", "~/.bash_profile", "~/.bash_logout", "~/.zshrc", "~/.zprofile", "~/.zshenv", "~/.bash_history", "~/.zsh_history", "$STATE/bash", "$STATE/zsh"},
         false, "桌面与命令行的设置：桌面环境的设置数据库、显示器与默认应用、字体、shell 配置与历史；删了设置全部丢失"},
    };
    return table;
}

// These patterns are tested against every component without case, so a matching folder protects
// its whole content: "/mnt/Trip.photoslibrary/originals/1.jpg" is a hit through its second
// component. hit() skips the table inside cache places.
const std::vector<Pattern>& anywhere()
{
    static const std::vector<Pattern> table = {
        {Category::personalData, {"*.photoslibrary", "*.musiclibrary", "*.tvlibrary", "*.photolibrary"},
         "照片 / 音乐 / 视频图库包，可以放在任何位置"},
        {Category::credentials, {"*.keychain", "*.keychain-db", "Keychains"},
         "钥匙串文件"},
        {Category::cloudFiles, {"Mobile Documents", "com~apple~CloudDocs"},
         "iCloud 云盘"},
        {Category::systemUI, {"com.apple.finder*", "com.apple.dock*", "com.apple.controlcenter*", "com.apple.systempreferences*", "com.apple.Settings*", "com.apple.SystemSettings*", "com.apple.notificationcenterui*", "*systemsettings*", "*systempreferences*", "*controlcenter*", "com.apple.notes*", "group.com.apple.notes*"},
         "访达、程序坞、控制中心、系统设置与备忘录：系统界面渲染依赖的缓存与状态"},
        {Category::systemService, {"com.apple.coreaudio*", "com.apple.audio.*", "*coreaudiod*"},
         "音频服务的状态与设备配置"},
    };
    return table;
}

// Tested against the last component only, with case. Both spellings are listed where both are
// wanted, as with "tcc" and "TCC". Folding case here would widen the patterns badly: "*IME" would
// then catch an ordinary folder called "runtime".
const std::vector<Pattern>& names()
{
    static const std::vector<Pattern> table = {
        {Category::systemUI, {"com.apple.*", ".GlobalPreferences*", "GlobalPreferences*", "loginwindow*", "tcc", "TCC", "keychain*", "security*", "bluetooth*", "wifi*", "network*", "notification*", "accessibility*", "universalaccess*", "HIToolbox*", "*inputmethod*", "*InputMethod*", "*IME", "textinput*", "TextInput*", "inputsource*", "InputSource*", "keyboard*", "Keyboard*", "keylayout*", "KeyLayout*", "*.keylayout"},
         "系统组件与系统设置（按名称识别，区分大小写，只保护条目本身）"},
    };
    return table;
}


// Whole names, not patterns, and they must be written in lower case because hit() looks up
// lower-cased components. Adding a name releases folders so called at any depth below each tree
// whose rebuildableInside is set, so it must never be a name that such an application also uses
// for real data.
const std::set<std::string>& rebuildableNames()
{
    static const std::set<std::string> table = {"cache", "caches", "code cache", "gpucache", "cacheddata",
        "cachedextensions", "cachedextensionvsixs", "cachedprofilesdata", "cachestorage", "dawncache",
        "dawngraphitecache", "graphitedawncache", "dawnwebgpucache", "grshadercache", "shadercache", "scriptcache",
        "crashpad", "logs", "component_crx_cache", "extensions_crx_cache", "media cache", "media cache files",
        "peak files",
        // Firefox keeps its crash reports and minidumps inside the profile folder on this platform;
        // applications name their log folder "log" as often as "logs" here.
        "crash reports", "minidumps", "log"};
    return table;
}

// Relative to the home folder and without a leading slash; compile() puts the home path and "/" in
// front. Only the folders themselves are locked by this list, not their contents.
const std::vector<std::string>& sharedRoots()
{
    static const std::vector<std::string> table = {
        ".cache", ".config", ".local", ".local/bin", ".local/lib", ".local/share", ".local/state"};
    return table;
}

// Literal lower-case prefixes without wildcards. Where a trailing dot is present it closes the
// vendor part, so "com.eset." is not a prefix of "com.esetup.tool".
const std::vector<std::string>& tamperSensitivePrefixes()
{
    static const std::vector<std::string> table = {"com.crowdstrike.", "com.sentinelone.", "com.sentinel-labs.",
        "com.eset.", "com.jamf.", "com.jamfsoftware.", "com.paloaltonetworks.", "com.cisco.anyconnect",
        "com.cisco.secureclient", "com.microsoft.wdav", "com.sophos.", "com.trendmicro.", "com.kaspersky.",
        "com.mcafee.", "com.symantec.", "com.bitdefender.", "com.malwarebytes.", "com.carbonblack.", "com.tanium.",
        "com.kandji.", "com.zscaler.", "com.netskope.", "com.paceap.", "com.native-instruments.", "com.avid."};
    return table;
}

namespace {

struct CompiledTree {
    std::vector<PathText::Glob> components; // case-folded patterns
    // Points into the static table of trees(), which outlives each compiled set, so category,
    // reason and flag need no copy.
    const Tree* tree;
    size_t firstPattern = 0; // index into Compiled::firstPatterns
};

std::vector<PathText::Glob> folded(const std::vector<std::string>& patterns)
{
    std::vector<PathText::Glob> out;
    out.reserve(patterns.size());
    for (const auto& p : patterns)
        out.emplace_back(p, true);
    return out;
}

// The anywhere and name tables prepared for matching; built once.
struct CompiledPatterns {
    // Points into the table given to compilePatterns(), which therefore has to live as long as the
    // result; both callers pass a function-local static.
    const Pattern* group;
    std::vector<PathText::Glob> globs;
};

// Keeps the rows in table order, since the first matching row decides the category. The fold
// argument is the difference between the two callers: letter case is ignored for the anywhere
// table and respected for the name table.
std::vector<CompiledPatterns> compilePatterns(const std::vector<Pattern>& table, bool fold)
{
    std::vector<CompiledPatterns> out;
    for (const Pattern& group : table) {
        CompiledPatterns compiled{&group, {}};
        for (const auto& p : group.patterns)
            compiled.globs.emplace_back(p, fold);
        out.push_back(std::move(compiled));
    }
    return out;
}

const std::vector<CompiledPatterns>& compiledAnywhere()
{
    static const std::vector<CompiledPatterns> table = compilePatterns(anywhere(), true);
    return table;
}

const std::vector<CompiledPatterns>& compiledNames()
{
    static const std::vector<CompiledPatterns> table = compilePatterns(names(), false);
    return table;
}

// The tables expanded against one home layout; the program's own folders join the own-data tree.
struct Compiled {
    // The tablesKey() value this set was built for; compiledTables() compares it to tell whether
    // the set still applies.
    std::string key;
    std::vector<CompiledTree> trees;
    // The distinct first components of the trees: most trees share a few, so a path's first
    // component is matched against each of them once per lookup.
    std::vector<PathText::Glob> firstPatterns;
    // Compared as whole component lists, so a root matches itself but neither its parent nor its
    // children.
    std::vector<std::vector<std::string>> sharedRoots; // lower-cased
    // The folders whose entries are caches by definition: the name rules never lock them.
    std::vector<std::string> cachePlaces;
    std::string flatpakApps; // ~/.var/app
    std::string snaps;       // ~/snap
    detail::AppRules appRules;
};

// Escapes fnmatch's special characters so a literal folder path matches only itself.
std::string literalPattern(std::string_view component)
{
    std::string out;
    for (char c : component) {
        // The backslash is escaped as well; otherwise fnmatch would read it as an escape, and a
        // folder named "a\b" would match "ab" instead of itself.
        if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

std::vector<std::string> literalComponents(std::string_view folder)
{
    std::vector<std::string> out;
    for (const auto& c : PathText::components(folder))
        out.push_back(literalPattern(c));
    return out;
}

// A table path's components: its place's folder taken literally, then its own patterns.
std::vector<std::string> expand(std::string_view pattern, const HomeLayout& layout)
{
    // With the home at "/home/me", "~/Dropbox (*)" splits into the token "~" and the rest
    // "/Dropbox (*)", giving "home", "me", "Dropbox (*)". A system path such as "/usr/lib/vst" has
    // no token: it stays whole and goes behind layout.systemRoot.
    std::string_view rest = pattern;
    std::string folder;
    if (pattern.starts_with('/')) {
        folder = layout.systemRoot;
    } else {
        const size_t slash = pattern.find('/');
        const std::string_view token = pattern.substr(0, slash);
        // A token alone, without a slash, stands for the place itself, so nothing is left to
        // append.
        rest = slash == std::string_view::npos ? std::string_view{} : pattern.substr(slash);
        if (token == "~")
            folder = layout.home;
        else if (token == "$CACHE")
            folder = layout.cacheHome;
        else if (token == "$CONFIG")
            folder = layout.configHome;
        else if (token == "$DATA")
            folder = layout.dataHome;
        else if (token == "$STATE")
            folder = layout.stateHome;
        else if (token == "$FLATPAK")
            folder = layout.flatpakAppData();
        else if (token == "$SNAP")
            folder = layout.snapUserData();
        else
            return {}; // names no place: never matched against anything
    }
    // Only the folder is escaped. The rest comes from the table, where "*" is meant as a wildcard.
    std::vector<std::string> comps = literalComponents(folder);
    for (auto& c : PathText::components(rest))
        comps.push_back(std::move(c));
    return comps;
}

std::shared_ptr<Compiled> compile(const HomeLayout& layout)
{
    auto compiled = std::make_shared<Compiled>();
    for (const Tree& tree : trees()) {
        // Paths whose place is unknown expand to nothing and are dropped here. That also
        // guarantees each compiled tree has at least one component, which the front() calls below
        // rely on.
        for (const std::string& path : tree.paths)
            if (auto comps = expand(path, layout); !comps.empty())
                compiled->trees.push_back({folded(comps), &tree});
        // The own-data row has no paths of its own but must stay in the table: its position
        // decides where the program's folders rank among the trees, and without it they would not
        // be added at all.
        if (tree.category == Category::ownData)
            for (const std::string& own : AppPaths::ownFolders(layout))
                if (auto comps = literalComponents(own); !comps.empty())
                    compiled->trees.push_back({folded(comps), &tree});
    }
    for (CompiledTree& entry : compiled->trees) {
        const std::string& first = entry.components.front().pattern();
        auto it = std::find_if(compiled->firstPatterns.begin(), compiled->firstPatterns.end(),
            [&](const PathText::Glob& g) { return g.pattern() == first; });
        // The index has to be taken before push_back, which may invalidate the iterator. For a new
        // pattern it equals the current size, exactly the slot the pattern is about to fill.
        entry.firstPattern = static_cast<size_t>(it - compiled->firstPatterns.begin());
        if (it == compiled->firstPatterns.end())
            compiled->firstPatterns.push_back(entry.components.front());
    }
    // The home folder's state roots, as the table names them and wherever the layout moved them,
    // and the folders every Flatpak and Snap app and the Trash keep their things in.
    std::vector<std::string> roots;
    // With a default layout these repeat some of the folders added below. Duplicates do no harm,
    // as the lookup stops at the first equal entry.
    for (const std::string& root : sharedRoots())
        roots.push_back(layout.home + "/" + root);
    for (const std::string& folder : {layout.cacheHome, layout.configHome, layout.dataHome, layout.stateHome,
             layout.binHome, layout.home + "/.var", layout.flatpakAppData(), layout.snapUserData(), layout.trash(),
             layout.trash() + "/files", layout.trash() + "/info"})
        roots.push_back(folder);
    for (const std::string& root : roots)
        compiled->sharedRoots.push_back(PathText::lowerComponents(root));
    compiled->cachePlaces = {layout.cacheHome};
    compiled->flatpakApps = layout.flatpakAppData();
    compiled->snaps = layout.snapUserData();
    compiled->appRules = detail::compileAppRules(layout);
    return compiled;
}

// What the compiled tables depend on, cheap to read on every call.
std::string tablesKey()
{
    std::string key = AppPaths::home();
    // Each variable that can alter the layout or the program's own folders belongs in this list;
    // one left out could change without the tables being rebuilt.
    for (const char* name : {"ZELVO_CAPTURE", "ZELVO_DEMO_HOME", "ZELVO_DATA_DIR", "XDG_CACHE_HOME", "XDG_CONFIG_HOME",
             "XDG_DATA_HOME", "XDG_STATE_HOME", "HOME", "TMPDIR"}) {
        const char* value = std::getenv(name);
        // Environment values cannot contain a NUL, so it marks the borders clearly: "a" followed
        // by "bc" and "ab" followed by "c" give different keys. An unset variable and an empty one
        // count as the same.
        key += '\0';
        key += value ? value : "";
    }
    return key;
}

// Built at first use against the effective home layout of that moment. The layout only changes
// when the environment does (tests, capture runs), and then the tables follow it.
std::shared_ptr<const Compiled> compiledTables()
{
    static std::mutex lock;
    static std::shared_ptr<const Compiled> current;
    std::string key = tablesKey();
    {
        std::lock_guard guard(lock);
        // Callers get shared ownership, so a lookup still running on this set keeps it alive even
        // if another thread replaces it meanwhile.
        if (current && current->key == key)
            return current;
    }
    // Expanded without holding the lock, so other threads are not blocked by the work. Two threads
    // may both build a set at the same moment; each returns its own complete one and the last to
    // finish stays as current.
    auto fresh = compile(HomeLayout::current());
    fresh->key = std::move(key);
    std::lock_guard guard(lock);
    current = fresh;
    return fresh;
}

bool below(std::string_view path, const std::string& folder)
{
    // The size test comes first so that the index is valid. Requiring "/" right after the folder
    // keeps "/home/me/.cache2/x" from counting as below "/home/me/.cache", and the folder itself
    // is not below itself. The folder must come without a trailing slash.
    return !folder.empty() && path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
}

// Inside a folder that holds nothing but caches: the user's cache folder, a Flatpak app's "cache"
// or a Snap revision's ".cache".
bool inCachePlace(std::string_view path, const Compiled& tables)
{
    for (const std::string& place : tables.cachePlaces)
        if (below(path, place))
            return true;
    const auto rest = [&](const std::string& root) { return PathText::components(path.substr(root.size())); };
    if (below(path, tables.flatpakApps)) {
        const auto parts = rest(tables.flatpakApps);
        // The parts are app id, "cache" and at least one entry inside, so the "cache" folder
        // itself does not qualify: "org.example.App/cache/x" has three parts and passes the test.
        return parts.size() > 2 && parts[1] == "cache";
    }
    if (below(path, tables.snaps)) {
        const auto parts = rest(tables.snaps);
        // One level deeper than Flatpak because of the revision: in "name/42/.cache/x" the cache
        // folder is the third part, and a fourth is needed to be inside it.
        return parts.size() > 3 && parts[2] == ".cache";
    }
    return false;
}

} // namespace

// Returns the first rule that matches, so the order of the steps decides which category and reason
// are reported. An empty path is no hit. Lower-cased components serve the shared roots and the
// cache names; the globs get the original spelling and handle case themselves.
std::optional<Hit> hit(std::string_view path)
{
    const auto comps = PathText::components(path);
    if (comps.empty())
        return std::nullopt;
    const auto tables = compiledTables();
    std::vector<std::string> lowered;
    lowered.reserve(comps.size());
    for (const auto& c : comps)
        lowered.push_back(PathText::lower(c));

    for (const auto& root : tables->sharedRoots) {
        if (root == lowered)
            return Hit{Category::sharedRoot, "多个工具共用的主目录状态根"};
    }

    const auto& rebuildable = rebuildableNames();
    // One result per distinct first component. Trees below the same home share theirs, so most of
    // them can be ruled out with a single lookup when the path starts elsewhere.
    std::vector<char> firstMatches(tables->firstPatterns.size());
    for (size_t i = 0; i < firstMatches.size(); ++i)
        firstMatches[i] = tables->firstPatterns[i].matches(comps[0]);
    for (const CompiledTree& entry : tables->trees) {
        // A path shorter than the tree cannot be inside it, and this also keeps the indexing below
        // within range. A parent of a protected folder is therefore no hit by this rule.
        if (comps.size() < entry.components.size())
            continue;
        if (!entry.components.empty() && !firstMatches[entry.firstPattern])
            continue;
        bool matches = true;
        // Starts at 1 because component 0 was settled by firstMatches.
        for (size_t i = 1; i < entry.components.size() && matches; ++i)
            matches = entry.components[i].matches(comps[i]);
        if (!matches)
            continue;
        // The tree's own folder stays protected; only something below it can be released.
        if (comps.size() > entry.components.size() && entry.tree->rebuildableInside) {
            bool rebuildableBelow = false;
            // The search begins after the tree's own components, so a home at "/srv/cache/me"
            // releases nothing by its name. With the home at "/home/me",
            // "~/.config/claude/Cache/x" has the tree in components 0 to 3 and "cache" at 4, so it
            // passes.
            for (size_t i = entry.components.size(); i < lowered.size() && !rebuildableBelow; ++i)
                rebuildableBelow = rebuildable.count(lowered[i]) > 0;
            // Leaves only this tree: later trees and the rules further down may still protect the
            // path.
            if (rebuildableBelow)
                continue;
        }
        return Hit{entry.tree->category, entry.tree->why};
    }

    if (auto found = detail::containerRule(tables->appRules, comps))
        return found;

    // A name says nothing about a cache: only the trees and the application rules protect there.
    const bool cachePlace = inCachePlace(path, *tables);
    for (const auto& compiled : compiledAnywhere()) {
        if (cachePlace)
            break;
        for (const auto& component : comps) {
            for (const auto& glob : compiled.globs) {
                if (glob.matches(component))
                    return Hit{compiled.group->category, compiled.group->why};
            }
        }
    }

    for (const auto& compiled : compiledNames()) {
        if (cachePlace)
            break;
        for (const auto& glob : compiled.globs) {
            // Looks at the entry itself, so a file inside a folder with a matching name is not
            // protected by this table.
            if (glob.matches(comps.back()))
                return Hit{compiled.group->category, compiled.group->why};
        }
    }

    // Reached by cache places too, since only the two name tables are skipped for them. Its empty
    // result is the final answer that nothing protects the path.
    return detail::locationRootRule(tables->appRules, comps);
}

} // namespace zelvo::ProtectionList
