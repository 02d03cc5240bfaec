/*
 * Gives a path one of six category names by comparing its text with folders of the home layout.
 * The folder rules for a layout are built on first use, kept under the layout's key and shared
 * from then on, unchanged. Classification then runs its tests in a fixed order, Trash, logs,
 * developer tools, AI tools, browsers, and the first match decides, so the order settles paths
 * that fit more than one category. A path that no test claims is an application cache.
 */
#include "junk/JunkClassifier.h"

#include "platform/HomeLayout.h"
#include "text/PathText.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace zelvo::JunkClassifier {

namespace {

// A folder of the layout followed by components that each match one of their patterns; the
// path matches when it is that folder chain or lies below it.
struct PlaceRule {
    std::string base;
    // One entry per path level below base; the globs within an entry are alternatives for that
    // level.
    std::vector<std::vector<PathText::Glob>> next;
};

PlaceRule place(std::string base, std::initializer_list<std::initializer_list<const char*>> next)
{
    PlaceRule rule{std::move(base), {}};
    for (const auto& alternatives : next) {
        std::vector<PathText::Glob> globs;
        for (const char* pattern : alternatives)
            globs.emplace_back(pattern, false);
        rule.next.push_back(std::move(globs));
    }
    return rule;
}

// With base "/home/u" and levels {".cargo"}, {"registry", "git"}, "/home/u/.cargo/registry/x"
// matches: both levels are consumed and "x" is never looked at. "/home/u/.cargo" ends a level too
// early and fails. The base must be followed by "/", so "/home/u2" fails as well.
bool matches(std::string_view path, const PlaceRule& rule)
{
    if (!path.starts_with(rule.base) || path.size() <= rule.base.size() || path[rule.base.size()] != '/')
        return false;
    size_t at = rule.base.size() + 1;
    for (const auto& alternatives : rule.next) {
        // The path ran out before the rule did. Without this test, substr would throw for a start
        // beyond the end.
        if (at > path.size())
            return false;
        const size_t slash = path.find('/', at);
        const std::string component(path.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at));
        bool any = false;
        for (const PathText::Glob& glob : alternatives)
            any = any || glob.matches(component);
        // An empty component, from a doubled or trailing slash, fails whatever the patterns say.
        if (!any || component.empty())
            return false;
        // After the last component, one past the end marks that nothing is left; a trailing slash
        // instead leaves an empty component to be rejected.
        at = slash == std::string_view::npos ? path.size() + 1 : slash + 1;
    }
    return true;
}

bool matchesAny(std::string_view path, const std::vector<PlaceRule>& rules)
{
    for (const PlaceRule& rule : rules)
        if (matches(path, rule))
            return true;
    return false;
}

// Strictly below: the folder itself does not count, and the slash test keeps "/a/logs2" out of
// "/a/logs". An empty folder is refused, as it would otherwise take in every absolute path.
bool below(std::string_view path, const std::string& folder)
{
    return !folder.empty() && path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
}

// The Chromium and Firefox families, by the folders they keep on Linux.
constexpr std::initializer_list<const char*> kBrowserCacheNames = {"google-chrome", "google-chrome-*", "chromium",
    "BraveSoftware", "microsoft-edge", "microsoft-edge-*", "vivaldi", "vivaldi-*", "opera", "opera-*", "mozilla",
    "falkon", "epiphany", "qutebrowser", "librewolf", "waterfox"};
constexpr std::initializer_list<const char*> kBrowserConfigNames = {"google-chrome", "google-chrome-*", "chromium",
    "BraveSoftware", "microsoft-edge", "microsoft-edge-*", "vivaldi", "vivaldi-*", "opera", "opera-*", "falkon",
    "epiphany", "qutebrowser"};
constexpr std::initializer_list<const char*> kBrowserHomeNames = {".mozilla", ".librewolf", ".waterfox", ".floorp", ".zen"};
constexpr std::initializer_list<const char*> kBrowserFlatpaks = {"org.mozilla.firefox", "com.google.Chrome*",
    "org.chromium.Chromium", "com.brave.Browser", "com.microsoft.Edge*", "com.vivaldi.Vivaldi", "com.opera.Opera",
    "io.gitlab.librewolf-community", "org.gnome.Epiphany", "org.kde.falkon", "org.qutebrowser.qutebrowser",
    "app.zen_browser.zen", "one.ablaze.floorp", "org.torproject.torbrowser-launcher"};
constexpr std::initializer_list<const char*> kBrowserSnaps = {"firefox", "chromium", "brave", "opera", "vivaldi", "vivaldi-*"};

struct Rules {
    std::vector<PlaceRule> logFolders;
    std::vector<PlaceRule> devTools;
    std::vector<PlaceRule> aiTools;
    std::vector<PlaceRule> browsers;
    std::vector<std::string> logRoots; // everything below them is a log or a crash report
    std::vector<std::string> appLogRoots; // a "logs" folder below them is an application's log
    // A path prefix rather than a folder: the same name with a suffix such as ".old" counts too.
    std::string sessionErrors;
    std::string homeTrash;
};

std::shared_ptr<const Rules> build(const HomeLayout& layout)
{
    auto rules = std::make_shared<Rules>();
    rules->logRoots = {layout.systemLogs(), layout.systemCrashReports(), layout.sessionLogs(), layout.stateHome,
        layout.dataHome + "/sddm"};
    rules->appLogRoots = {layout.configHome, layout.dataHome, layout.flatpakAppData(), layout.snapUserData()};
    rules->sessionErrors = layout.sessionErrors();
    rules->homeTrash = layout.trash();

    const std::string& home = layout.home;
    const std::string& cache = layout.cacheHome;
    // Two-level rules claim only the named subfolders: ~/.cargo/registry is covered, ~/.cargo/bin
    // and ~/.cargo itself are not.
    rules->devTools = {
        place(home, {{".npm"}, {"_cacache"}}),
        place(layout.dataHome, {{"pnpm"}, {"store"}}),
        place(home, {{".gradle"}, {"caches"}}),
        place(home, {{".cargo"}, {"registry", "git"}}),
        place(home, {{".gradle"}, {"wrapper"}}),
        place(home, {{"go"}, {"pkg"}, {"mod"}}),
        place(home, {{".rustup"}, {"toolchains"}}),
        place(cache, {{"uv", "pip", "pre-commit", "yarn", "node-gyp", "go-build", "ms-playwright", "vscode-*", "kilo", "fsh",
                          "bcut", "Homebrew", "JetBrains", "pypoetry", "pipenv", "deno", "typescript", "electron",
                          "electron-builder", "Cypress", "puppeteer", "org.swift.swiftpm", "pnpm", "bazel", "ccache",
                          "sccache", "composer", "gradle"}}),
    };
    // Under the settings folder only the listed cache subfolders count, so an application's
    // settings beside them do not become "ai-tools".
    rules->aiTools = {
        place(cache, {{"huggingface", "lm-studio", "modelscope", "whisper", "torch", "codex-runtimes"}}),
        place(home, {{".lmstudio"}}),
        place(layout.configHome, {{"Claude", "Cursor", "Code", "Continue", "Codex"},
                                     {"Cache", "Code Cache", "GPUCache", "CachedData", "CachedExtensionVSIXs"}}),
        place(home, {{".codex"}, {"packages", "cache"}}),
    };
    // Each list forms a single level, so everything inside a listed browser folder belongs to the
    // browser, whatever it is called.
    rules->browsers = {
        place(cache, {kBrowserCacheNames}),
        place(layout.configHome, {kBrowserConfigNames}),
        place(home, {kBrowserHomeNames}),
        place(layout.flatpakAppData(), {kBrowserFlatpaks}),
        place(layout.snapUserData(), {kBrowserSnaps}),
    };
    return rules;
}

// The key must differ whenever a folder used by build differs, or one layout would receive
// another's rules. The lock is held while building, so concurrent callers get the same table; the
// map keeps its entries for the life of the process.
std::shared_ptr<const Rules> rulesFor(const HomeLayout& layout)
{
    static std::mutex lock;
    static std::map<std::string, std::shared_ptr<const Rules>> built;
    const std::string key = layout.key();
    std::lock_guard guard(lock);
    // A new key starts with a null pointer, which triggers the build. If build throws, the null
    // stays and the next call tries again.
    auto& entry = built[key];
    if (!entry)
        entry = build(layout);
    return entry;
}

// Crash reports by the folders Chromium's Crashpad, Breakpad and Firefox keep them in.
bool isCrashReport(const std::vector<std::string>& parts)
{
    // The names may stand at any depth. "Crashpad/completed/a.dmp" counts, while
    // "Crashpad/settings.dat" does not, because the folder's other files are not reports.
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        if (part == "minidumps")
            return true;
        if (i + 1 < parts.size()) {
            const std::string& next = parts[i + 1];
            if (part == "Crashpad" && (next == "completed" || next == "pending" || next == "new"))
                return true;
            // Firefox's folders, and Chromium's Crashpad database, which is "Crash Reports" here.
            if (part == "Crash Reports" && (next == "pending" || next == "submitted" || next == "completed" || next == "new"))
                return true;
        }
    }
    return false;
}

bool isLog(std::string_view path, const Rules& rules)
{
    for (const std::string& root : rules.logRoots)
        if (below(path, root))
            return true;
    // No slash may follow the prefix, which limits this to names in the same folder.
    if (path.starts_with(rules.sessionErrors) && path.find('/', rules.sessionErrors.size()) == std::string_view::npos)
        return true;
    const std::vector<std::string> parts = PathText::components(path);
    if (isCrashReport(parts))
        return true;
    for (const std::string& root : rules.appLogRoots) {
        if (!below(path, root))
            continue;
        // Only the part after the root is searched, so a "logs" component in the home's own path
        // does not turn everything into a log. The name must be exactly "logs".
        for (const std::string& part : PathText::components(path.substr(root.size())))
            if (part == "logs")
                return true;
    }
    return false;
}

} // namespace

std::string classify(std::string_view path, const HomeLayout& layout)
{
    const auto rules = rulesFor(layout);
    if (layout.inTrash(path))
        return "trash";
    // Logs come before the tool and browser tests, since those claim whole folders: a
    // "Crashpad/completed" folder inside a browser's settings is reported as "system-log", not
    // "browser".
    if (isLog(path, *rules))
        return "system-log";
    // The "/lib/rustlib" test is not tied to a layout folder, so it also finds toolchains kept
    // elsewhere.
    if (matchesAny(path, rules->devTools) || PathText::contains(path, "/lib/rustlib"))
        return "dev-tools";
    if (matchesAny(path, rules->aiTools))
        return "ai-tools";
    if (matchesAny(path, rules->browsers))
        return "browser";
    return "app-cache";
}

} // namespace zelvo::JunkClassifier
