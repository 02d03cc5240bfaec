/*
 * Decides whether a path belongs to protected data and answers with a category and a reason. The
 * literal tables of trees, patterns and names are turned into globs; those that depend on the home
 * folder are held in a shared snapshot that compiledTables replaces when the home or a watched
 * environment variable changes. A lookup in hit runs its rules in a fixed order: shared roots,
 * trees, containers, patterns anywhere, the last name, then application locations. The first match
 * ends the search, so the order of rules and rows settles which category is reported.
 */
#include "ProtectionList.h"

#include "AppPaths.h"
#include "PathText.h"
#include "ProtectedAppData.h"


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

// Row order is the order allCategories returns. Both lookups scan this table, so a text from
// toString leads back to its category only while the texts stay distinct.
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
    // A category without a row gives an empty view rather than an error, so a new enum value also
    // needs a row in kCategoryNames.
    return {};
}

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
    static const std::vector<Category> all = [] {
        std::vector<Category> out;
        for (const auto& entry : kCategoryNames)
            out.push_back(entry.category);
        return out;
    }();
    return all;
}

// Each path covers itself and what lies below it. A leading "~" stands for the home folder and "*"
// matches within a single component. The flag after the paths lets folders from rebuildableNames
// inside the tree through. Rows are tried in order, so ~/.docker, listed under both credentials
// and virtualization, is reported as credentials. Compiled entries keep pointers to these rows,
// which is why the table must stay static and unchanged.
const std::vector<Tree>& trees()
{
    static const std::vector<Tree> table = {
        {Category::credentials, {"~/Library/Keychains", "~/Library/Accounts", "~/Library/Cookies", "~/.ssh", "~/.gnupg", "~/.aws", "~/.azure", "~/.kube", "~/.docker", "~/.netrc", "~/.git-credentials", "~/.npmrc", "~/.pypirc", "~/.config/gh", "~/.config/gcloud", "~/.config/git"},
         false, "钥匙串、系统账户、SSH / GPG 密钥与各类命令行工具的登录令牌，删了要重新登录或永久丢失密钥"},
        {Category::personalData, {"~/Library/Mail", "~/Library/Calendars", "~/Library/Contacts", "~/Library/Messages", "~/Library/Photos", "~/Library/Reminders", "~/Library/Safari", "~/Library/Spelling", "~/Library/Voicemail", "~/Library/Application Support/AddressBook", "~/Library/Application Support/CallHistoryDB", "~/Library/Application Support/CallHistoryTransactions", "~/Library/Application Support/MobileSync", "~/Library/Group Containers/group.com.apple.notes", "~/Library/Group Containers/group.com.apple.reminders"},
         false, "邮件、日历、通讯录、信息、照片、备忘录、提醒事项、Safari 书签与历史、设备备份：用户自己产生、无法重建"},
        {Category::cloudFiles, {"~/Library/Mobile Documents", "~/Library/CloudStorage", "~/Library/Application Support/CloudDocs", "~/Dropbox", "~/Dropbox (*)", "~/OneDrive", "~/OneDrive - *", "~/Google Drive", "~/Box", "~/Box Sync", "~/Library/Application Support/Google/DriveFS"},
         false, "iCloud 云盘与各网盘的本地同步目录：删了会同步删除云端文件"},
        {Category::systemUI, {"~/Library/Keyboard Layouts", "~/Library/Input Methods", "~/Library/Rime", "/Library/Keyboard Layouts", "/Library/Input Methods"},
         false, "键盘布局、输入法与用户词库：删了要重新配置"},
        {Category::devAndAI, {"~/.codex/sessions", "~/.codex/archived_sessions", "~/.codex/auth.json", "~/.codex/config.toml", "~/.codex/history.jsonl", "~/.codex/session_index.jsonl", "~/.codex/state_*.sqlite*", "~/.codex/logs_*.sqlite*", "~/.codex/cache/session_index.jsonl", "~/.codex/cache/codex_app_directory", "~/Library/Logs/com.openai.codex", "~/.claude", "~/.claude.json", "~/.claude.json.backup", "~/.cursor", "~/.gemini", "~/.continue", "~/.config/claude", "~/.config/github-copilot", "~/Library/Application Support/Google/AndroidStudio*"},
         false, "AI 编程助手的对话记录、会话索引、登录凭据与配置；Android Studio 的设置"},
        {Category::devAndAI, {"~/Library/Developer/CoreSimulator", "~/Library/Developer/XCTestDevices", "~/Library/Developer/Xcode/UserData/Previews", "~/Library/Logs/CoreSimulator"},
         false, "Xcode 模拟器：模拟设备及其安装的应用与数据、运行时共享缓存、临时目录与日志，以及测试与界面预览用的模拟器；删了模拟器无法启动或要重新配置"},
        {Category::devAndAI, {"~/.ollama", "~/.qoder", "~/.trae", "~/.kiro", "~/.codeium", "~/.local/share/opencode", "~/.lmstudio"},
         true, "AI 工具的主目录：登录凭据、密钥、记忆、会话与本地模型；其中 cache / logs 等标准缓存子目录放行"},
        {Category::proLicense, {"/Library/Audio/Plug-Ins", "~/Library/Audio/Plug-Ins", "/Library/Audio/Presets", "~/Library/Audio/Presets", "/Library/Application Support/PACE Anti-Piracy", "/Library/Application Support/iLok*", "/Library/Application Support/Native Instruments", "~/Library/Application Support/Native Instruments", "/Library/Application Support/Avid", "/Library/Application Support/Steinberg", "/Library/Application Support/Waves", "/Library/Application Support/iZotope", "~/Library/Application Support/iZotope", "/Library/Application Support/FabFilter", "~/Library/Application Support/FabFilter", "/Library/Application Support/LaserSoft Imaging", "/Users/Shared/Adobe", "/Users/Shared/Native Instruments", "~/Library/Caches/Adobe *", "~/Library/Caches/* Adobe*"},
         false, "音频插件与各类专业软件的授权、激活文件与插件目录：删了要重新激活，部分授权无法自助恢复"},
        {Category::virtualization, {"~/.orbstack", "~/.colima", "~/.lima", "~/.vagrant.d", "~/Parallels", "~/Virtual Machines.localized", "~/.docker"},
         false, "虚拟机与容器的运行时目录、镜像和磁盘文件"},
        {Category::ownData, {"~/Library/Logs/zelvo-mac-manager", "~/Library/Application Support/zelvo-mac-manager", "~/Library/Preferences/com.zelvo.riredarede.plist"},
         false, "本应用自己的删除审计日志与设置"},
        {Category::systemService, {"~/Library/Caches/com.apple.homed", "~/Library/Caches/com.apple.HomeKit", "~/Library/Caches/FamilyCircle", "~/Library/Caches/com.apple.containermanagerd", "~/Library/Caches/com.apple.ap.adprivacyd", "~/Library/Caches/com.apple.WorkflowKit.BackgroundShortcutRunner.ShortcutsSandboxCache", "~/Library/Caches/com.apple.siriactionsd.ShortcutsSandboxCache", "~/Library/Caches/com.displaylink.DisplayLinkUserAgent", "~/Library/Caches/app.cotypist.Cotypist", "~/Library/Caches/com.lasersoft-imaging.*"},
         false, "家庭、家人共享、快捷指令沙盒、广告隐私等系统服务的状态缓存，以及删了会让外设 / 输入工具失效的缓存"},
        {Category::browserProfile, {"~/Library/Application Support/Google/Chrome", "~/Library/Application Support/Google/Chrome Beta", "~/Library/Application Support/Google/Chrome Canary", "~/Library/Application Support/Chromium", "~/Library/Application Support/Microsoft Edge", "~/Library/Application Support/BraveSoftware", "~/Library/Application Support/Arc", "~/Library/Application Support/Vivaldi", "~/Library/Application Support/com.operasoftware.Opera", "~/Library/Application Support/Firefox", "~/Library/Application Support/zen", "~/Library/Application Support/Orion", "~/Library/Application Support/Dia"},
         true, "浏览器的书签、历史、密码、扩展与登录状态；其中标准缓存子目录放行"},
    };
    return table;
}

// These patterns are tried on every component of a path, ignoring case, so a file deep inside a
// *.photoslibrary folder is covered as well. A broad pattern here therefore protects whole
// subtrees wherever they lie.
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

// Matching keeps letter case, so a name that occurs in two spellings needs both, as with "tcc" and
// "TCC".
const std::vector<Pattern>& names()
{
    static const std::vector<Pattern> table = {
        {Category::systemUI, {"com.apple.*", ".GlobalPreferences*", "GlobalPreferences*", "loginwindow*", "tcc", "TCC", "keychain*", "security*", "bluetooth*", "wifi*", "network*", "notification*", "accessibility*", "universalaccess*", "HIToolbox*", "*inputmethod*", "*InputMethod*", "*IME", "textinput*", "TextInput*", "inputsource*", "InputSource*", "keyboard*", "Keyboard*", "keylayout*", "KeyLayout*", "*.keylayout"},
         "系统组件与系统设置（按名称识别，区分大小写，只保护条目本身）"},
    };
    return table;
}


// Entries must be lower-case, because hit looks up lowered components. They are compared as whole
// names without wildcards: "Code Cache" is found, "cache2" is not.
const std::set<std::string>& rebuildableNames()
{
    static const std::set<std::string> table = {"cache", "caches", "code cache", "gpucache", "cacheddata",
        "cachedextensions", "cachedextensionvsixs", "cachedprofilesdata", "cachestorage", "dawncache",
        "dawngraphitecache", "graphitedawncache", "dawnwebgpucache", "grshadercache", "shadercache", "scriptcache",
        "crashpad", "logs", "component_crx_cache", "extensions_crx_cache", "media cache", "media cache files",
        "peak files"};
    return table;
}

// Paths relative to the home folder, matched only as a whole: ~/.config is a hit by this rule,
// while ~/.config/foo goes on to the later ones.
const std::vector<std::string>& sharedRoots()
{
    static const std::vector<std::string> table = {
        ".cache", ".config", ".local", ".local/bin", ".local/lib", ".local/share", ".local/state"};
    return table;
}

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

// The tree pointer refers to a row of the static table in trees(), so it stays valid even when a
// snapshot is replaced.
struct CompiledTree {
    std::vector<PathText::Glob> components; // case-folded patterns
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
    const Pattern* group;
    std::vector<PathText::Glob> globs;
};

// Each result points back into the table passed in, so that table must outlive it; both callers
// pass function-local statics.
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

// The tables expanded against one home folder. This platform keeps the program's own data folder
// and audit log outside ~/Library, so they join the own-data tree here.
struct Compiled {
    std::string key;
    std::string home;
    std::string dataDirectory;
    std::string auditFolder;
    std::vector<CompiledTree> trees;
    // The distinct first components of the trees: most trees share a few, so a path's first
    // component is matched against each of them once per lookup.
    std::vector<PathText::Glob> firstPatterns;
    std::vector<std::vector<std::string>> sharedRoots; // lower-cased
    detail::AppRules appRules;
};

// Escapes fnmatch's special characters so a literal folder path matches only itself.
std::string literalPattern(std::string_view component)
{
    std::string out;
    for (char c : component) {
        if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

// Gives the pattern's components with "~" replaced by those of home: for /Users/ann,
// "~/Library/Mail" becomes Users, ann, Library, Mail. The result is later read as globs, so home
// must already be escaped. Only "~" alone or "~/" at the start is expanded.
std::vector<std::string> expand(std::string_view pattern, const std::vector<std::string>& home)
{
    if (pattern == "~")
        return home;
    if (PathText::startsWith(pattern, "~/")) {
        std::vector<std::string> comps = home;
        for (auto& c : PathText::components(pattern.substr(2)))
            comps.push_back(std::move(c));
        return comps;
    }
    return PathText::components(pattern);
}

std::shared_ptr<Compiled> compile(std::string home, std::string dataDirectory, std::string auditFolder)
{
    auto compiled = std::make_shared<Compiled>();
    // The home folder is a literal path that ends up inside glob patterns; unescaped, a folder
    // named a[1] would be read as a character set and fail to match itself.
    std::vector<std::string> homePattern;
    for (const auto& c : PathText::components(home))
        homePattern.push_back(literalPattern(c));
    for (const Tree& tree : trees()) {
        for (const std::string& path : tree.paths)
            compiled->trees.push_back({folded(expand(path, homePattern)), &tree});
        // The configured folders are added right after the fixed own-data paths and so share their
        // place in the order. An empty path must be left out: a tree with no components passes
        // every test in hit and would claim every path.
        if (tree.category == Category::ownData) {
            for (const std::string* own : {&dataDirectory, &auditFolder}) {
                std::vector<std::string> comps;
                for (const auto& c : PathText::components(*own))
                    comps.push_back(literalPattern(c));
                if (!comps.empty())
                    compiled->trees.push_back({folded(comps), &tree});
            }
        }
    }
    // Gives each tree the index of its first component in a list without duplicates. With home
    // /Users/ann, the fixed trees need just two entries, Users and Library, however many rows
    // there are.
    for (CompiledTree& entry : compiled->trees) {
        if (entry.components.empty())
            continue;
        const std::string& first = entry.components.front().pattern();
        auto it = std::find_if(compiled->firstPatterns.begin(), compiled->firstPatterns.end(),
            [&](const PathText::Glob& g) { return g.pattern() == first; });
        // Taken before push_back, which may invalidate the iterator. When nothing was found, the
        // distance equals the current size, which is exactly the index the new entry is about to
        // get.
        entry.firstPattern = static_cast<size_t>(it - compiled->firstPatterns.begin());
        if (it == compiled->firstPatterns.end())
            compiled->firstPatterns.push_back(entry.components.front());
    }
    // Unescaped this time, because shared roots are compared as plain text. They are lowered below
    // to equal the lowered path in hit.
    const auto homeComps = PathText::components(home);
    for (const std::string& root : sharedRoots()) {
        std::vector<std::string> comps;
        for (const auto& c : homeComps)
            comps.push_back(PathText::lower(c));
        for (auto& c : PathText::lowerComponents(root))
            comps.push_back(std::move(c));
        compiled->sharedRoots.push_back(std::move(comps));
    }
    compiled->appRules = detail::compileAppRules(homeComps);
    compiled->home = std::move(home);
    compiled->dataDirectory = std::move(dataDirectory);
    compiled->auditFolder = std::move(auditFolder);
    return compiled;
}

// What the compiled tables depend on, cheap to read on every call.
std::string tablesKey()
{
    std::string key = AppPaths::home();
    for (const char* name : {"ZELVO_CAPTURE", "ZELVO_DATA_DIR", "XDG_DATA_HOME", "XDG_STATE_HOME", "HOME"}) {
        const char* value = std::getenv(name);
        // The zero byte keeps neighbouring values apart: "ab" then "c" would otherwise give the
        // same key as "a" then "bc". Environment values cannot contain it.
        key += '\0';
        key += value ? value : "";
    }
    return key;
}

// Built at first use against the effective home of that moment. The home only changes when the
// environment does (tests, capture runs), and then the tables follow it.
std::shared_ptr<const Compiled> compiledTables()
{
    // The mutex guards only the current pointer. A caller holds its own shared_ptr, so a lookup
    // under way keeps its snapshot alive after another thread has replaced it.
    static std::mutex lock;
    static std::shared_ptr<const Compiled> current;
    std::string key = tablesKey();
    {
        std::lock_guard guard(lock);
        if (current && current->key == key)
            return current;
    }
    // Built without the lock, so other lookups need not wait. Two threads may build at the same
    // time; each returns its own result and the last to finish is kept.
    auto fresh = compile(AppPaths::home(), std::filesystem::path(AppPaths::dataDirectory()).string(),
        std::filesystem::path(AppPaths::auditLog()).parent_path().string());
    // The key must be set before the snapshot is published, since other threads compare it as soon
    // as they can see it.
    fresh->key = std::move(key);
    std::lock_guard guard(lock);
    current = fresh;
    return fresh;
}



} // namespace

std::optional<Hit> hit(std::string_view path)
{
    const auto comps = PathText::components(path);
    // A path such as "/" has no components, and the name rule below calls back(), which needs at
    // least one.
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
    // One answer per distinct first pattern, so trees under the same top folder share a single
    // glob match instead of repeating it.
    std::vector<char> firstMatches(tables->firstPatterns.size());
    for (size_t i = 0; i < firstMatches.size(); ++i)
        firstMatches[i] = tables->firstPatterns[i].matches(comps[0]);
    for (const CompiledTree& entry : tables->trees) {
        // A path shorter than the tree lies above or beside it: ~/Library does not match the tree
        // ~/Library/Mail.
        if (comps.size() < entry.components.size())
            continue;
        if (!entry.components.empty() && !firstMatches[entry.firstPattern])
            continue;
        bool matches = true;
        // Starts at 1 because component 0 was settled by firstMatches. Path components beyond the
        // tree's length are not compared, which is how a tree covers its contents.
        for (size_t i = 1; i < entry.components.size() && matches; ++i)
            matches = entry.components[i].matches(comps[i]);
        if (!matches)
            continue;
        // The tree's own folder is always a hit; only paths below it can be let through. For
        // /Users/ann/.ollama/logs/x the tree has 3 components, so the search starts at index 3,
        // finds "logs" and drops this tree. Starting there keeps a folder called "logs" above the
        // tree from counting. The continue skips this tree alone, so later trees and rules can
        // still protect the path.
        if (comps.size() > entry.components.size() && entry.tree->rebuildableInside) {
            bool rebuildableBelow = false;
            for (size_t i = entry.components.size(); i < lowered.size() && !rebuildableBelow; ++i)
                rebuildableBelow = rebuildable.count(lowered[i]) > 0;
            if (rebuildableBelow)
                continue;
        }
        return Hit{entry.tree->category, entry.tree->why};
    }

    // Runs after the trees, so a tree's category and reason win when both apply. It gets the
    // components in their original letter case, as the rule requires.
    if (auto found = detail::containerRule(tables->appRules, comps))
        return found;

    // The group loop is outermost, so when components match different groups, the earlier group in
    // the table wins, not the earlier component.
    for (const auto& compiled : compiledAnywhere()) {
        for (const auto& component : comps) {
            for (const auto& glob : compiled.globs) {
                if (glob.matches(component))
                    return Hit{compiled.group->category, compiled.group->why};
            }
        }
    }

    // Only the last component is tested, so an entry named com.apple.foo is protected but a child
    // "bar" inside it is not by this rule. That keeps broad patterns such as "network*" from
    // claiming everything beneath a matching folder.
    for (const auto& compiled : compiledNames()) {
        for (const auto& glob : compiled.globs) {
            if (glob.matches(comps.back()))
                return Hit{compiled.group->category, compiled.group->why};
        }
    }

    // The last rule, so its answer is final: an empty result means that no rule claimed the path.
    return detail::locationRootRule(tables->appRules, comps);
}

} // namespace zelvo::ProtectionList
