/*
 * Builds the candidate paths of a junk scan: caches, logs, unused language folders, Trash contents
 * and build outputs. Most of the listing goes through listDirectory, which takes names from
 * FolderListing, drops hidden ones unless asked, sorts them and turns them into full paths. The
 * enumerators join such lists in a fixed order, and several keep just the paths that isFolder
 * confirms. No state is kept between calls, so each result shows the file system at the time of
 * the call. Paths are joined with "/" as plain text, so a home folder is expected without a
 * trailing slash.
 */
#include "JunkEnumerators.h"

#include "FolderListing.h"

#include "ScanProgressState.h"
#include "Unicode.h"
#include "platform/PreferredLanguages.h"

#include <algorithm>
#include <memory>

#include <dirent.h>
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvo::JunkEnumerators {

namespace {

// Sorted by composed code points; UTF-8 byte order is code-point order.
void sortNames(std::vector<std::string>& names)
{
    std::vector<std::pair<std::string, std::string>> keyed;
    keyed.reserve(names.size());
    for (std::string& name : names) {
        // The key is finished before the name is moved away below. ASCII text is unchanged by NFC,
        // so such names skip the normalizer.
        std::string key = unicode::isAscii(name) ? name : unicode::nfc(name);
        keyed.emplace_back(std::move(key), std::move(name));
    }
    // A Linux folder can hold both the composed and the decomposed spelling of one name. Their
    // keys are equal, and the stable sort leaves such a pair in listing order.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    names.clear();
    for (auto& [key, name] : keyed)
        names.push_back(std::move(name));
}

std::vector<std::string> joined(const std::string& folder, const std::vector<std::string>& names)
{
    std::vector<std::string> out;
    out.reserve(names.size());
    for (const std::string& name : names)
        out.push_back(folder + "/" + name);
    return out;
}

void append(std::vector<std::string>& out, std::vector<std::string> more)
{
    out.insert(out.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

// The named sub-folders of a folder that exist as folders, in list order.
template <size_t N>
void appendFolders(std::vector<std::string>& out, const std::string& folder, const char* const (&names)[N])
{
    // One check of the parent saves a stat for each of the N names when the folder does not exist.
    if (!isFolder(folder))
        return;
    for (const char* name : names)
        if (std::string path = folder + "/" + name; isFolder(path))
            out.push_back(std::move(path));
}

bool statOk(const std::string& path)
{
    // stat follows links, so a link whose target is gone counts as a failure.
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

} // namespace

std::vector<std::string> listDirectory(const std::string& folder, bool includeHidden)
{
    std::vector<std::string> names = FolderListing::names(folder);
    // Hidden names go before sorting, so no time is spent normalizing names that are dropped.
    if (!includeHidden)
        std::erase_if(names, [](const std::string& name) { return name.starts_with('.'); });
    sortNames(names);
    return joined(folder, names);
}

bool isFolder(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::set<std::string> userLanguageCodes()
{
    std::set<std::string> codes{"base", "en"};
    for (const std::string& language : platform::PreferredLanguages::current()->languages()) {
        const std::string code = unicode::lower(language);
        codes.insert(code);
        std::vector<std::string> parts;
        size_t start = 0;
        // Splits at dashes and skips empty parts. For "zh-hans-cn" the dashes at 2 and 7 give
        // "zh", "hans" and "cn"; the last part ends at the text's size, and the missing dash ends
        // the loop.
        while (start <= code.size()) {
            const size_t dash = code.find('-', start);
            const size_t end = dash == std::string::npos ? code.size() : dash;
            if (end > start)
                parts.push_back(code.substr(start, end - start));
            if (dash == std::string::npos)
                break;
            start = dash + 1;
        }
        if (!parts.empty())
            codes.insert(parts[0]);
        // For a two-part code such as "pt-br" this equals the full code inserted above, and the
        // set absorbs the repeat.
        if (parts.size() >= 2)
            codes.insert(parts[0] + "-" + parts[1]);
    }
    return codes;
}

std::vector<std::string> expandGlob(const std::string& pattern)
{
    if (pattern.find_first_of("*?[") == std::string::npos) {
        // lstat rather than stat, so a link with a missing target still counts as existing.
        struct stat st;
        if (::lstat(pattern.c_str(), &st) == 0)
            return {pattern};
        return {};
    }
    // Zero-initialized because globfree runs on it whether or not glob succeeded. A pattern
    // without matches makes glob return non-zero, which leaves the result empty.
    glob_t matches{};
    std::vector<std::string> out;
    if (::glob(pattern.c_str(), 0, nullptr, &matches) == 0)
        for (size_t i = 0; i < matches.gl_pathc; ++i)
            out.emplace_back(matches.gl_pathv[i]);
    ::globfree(&matches);
    return out;
}

std::string globLiteral(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    // Going byte by byte is enough for UTF-8, since the bytes of a multi-byte character never
    // equal these ASCII signs. For example, "a[1]*" becomes "a\[1\]\*".
    for (char c : text) {
        if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

// The entries inside each cache folder are returned, not the cache folder itself, so an app's
// folder survives when its contents are removed. Order: the user's caches, then containers, group
// containers, and the two remaining folders.
std::vector<std::string> enumerateAppCaches(const std::string& home)
{
    std::vector<std::string> out = listDirectory(home + "/Library/Caches");
    for (const std::string& container : listDirectory(home + "/Library/Containers")) {
        const std::string caches = container + "/Data/Library/Caches";
        if (isFolder(caches))
            append(out, listDirectory(caches));
    }
    for (const std::string& group : listDirectory(home + "/Library/Group Containers")) {
        const std::string caches = group + "/Library/Caches";
        if (isFolder(caches))
            append(out, listDirectory(caches));
    }
    append(out, listDirectory(home + "/Library/Application Support/Caches"));
    append(out, listDirectory(home + "/Library/Saved Application State"));
    return out;
}

std::vector<std::string> enumerateLogs(const std::string& home, bool demoHome)
{
    std::vector<std::string> out = listDirectory(home + "/Library/Logs");
    if (!demoHome)
        append(out, listDirectory("/Library/Logs"));
    // The DiagnosticReports folder is itself an entry of the first list; here its reports follow
    // as single paths as well.
    append(out, listDirectory(home + "/Library/Logs/DiagnosticReports"));
    if (demoHome)
        return out;
    // Hidden entries are included here, unlike in the lists above.
    for (std::string& entry : listDirectory("/var/log", true))
        if (statOk(entry)) // a dangling link is left out
            out.push_back(std::move(entry));
    return out;
}

std::vector<std::string> enumerateLanguageResources(const std::string& home, bool demoHome, ScanProgressState* progress)
{
    // These codes stay whatever the user's languages are; "root" is the one that userLanguageCodes
    // does not add by itself.
    static const std::set<std::string> keep{"base", "en", "root"};
    const std::set<std::string> languages = userLanguageCodes();
    std::vector<std::string> roots;
    if (demoHome)
        roots = {home + "/Applications"};
    else
        roots = {"/Applications", home + "/Applications", "/Applications/Utilities"};

    std::vector<std::string> out;
    for (const std::string& root : roots) {
        for (const std::string& app : listDirectory(root)) {
            if (!app.ends_with(".app"))
                continue;
            if (progress)
                progress->showDetail(app);
            const std::string resources = app + "/Contents/Resources";
            // The unique_ptr closes the folder on every way out of the loop body and does not call
            // closedir for a null handle. Entries are read directly, so the language folders of
            // one bundle come in directory order, not sorted.
            std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(resources.c_str()), &::closedir);
            if (!dir)
                continue;
            while (const dirent* entry = ::readdir(dir.get())) {
                const std::string name = entry->d_name;
                if (name == "." || name == "..")
                    continue;
                // Lower case serves the comparisons alone. The returned path uses the name as
                // read, since a case-sensitive file system would not find the lowered one.
                const std::string lowered = unicode::lower(name);
                if (!lowered.ends_with(".lproj"))
                    continue;
                // Six is the length of ".lproj": "fr.lproj" has 8 bytes, which leaves the 2 of
                // "fr".
                const std::string code = lowered.substr(0, lowered.size() - 6);
                if (keep.contains(code) || languages.contains(code))
                    continue;
                // The prefix is the first non-empty part between dashes. A user with "pt-PT" has
                // "pt" in the set, so "pt-br" is reduced to "pt" and kept as well. A code made of
                // dashes alone stays as it is.
                std::string prefix = code;
                const size_t begin = code.find_first_not_of('-');
                if (begin != std::string::npos) {
                    const size_t end = code.find('-', begin);
                    prefix = code.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
                }
                if (languages.contains(prefix))
                    continue;
                out.push_back(resources + "/" + name);
            }
        }
    }
    return out;
}

std::vector<std::string> enumerateTrash(const std::string& home, bool demoHome)
{
    // Hidden entries are listed too, because a deleted dot file keeps its leading dot in the
    // Trash.
    std::vector<std::string> out = listDirectory(home + "/.Trash", true);
    if (demoHome)
        return out;
    // Trash folders on other volumes are divided by numeric user id, so just the current user's
    // part is listed.
    const std::string uid = std::to_string(::getuid());
    for (const std::string& volume : listDirectory("/Volumes"))
        append(out, listDirectory(volume + "/.Trashes/" + uid, true));
    return out;
}

std::vector<std::string> enumerateXdgCache(const std::string& home)
{
    static const char* const fixed[] = {"/Library/Developer/Xcode/DerivedData", "/.npm/_cacache",
        "/Library/pnpm/store", "/.gradle/caches", "/.cargo/registry", "/.cache/go-build", "/.rustup/downloads",
        "/Library/Caches/pip"};
    std::vector<std::string> candidates;
    for (const char* entry : fixed)
        candidates.push_back(home + entry);
    // The fixed folders come first, then the visible entries of .cache. Both pass the same folder
    // test below, which drops plain files lying directly in .cache.
    append(candidates, listDirectory(home + "/.cache"));
    std::vector<std::string> out;
    for (std::string& path : candidates)
        if (isFolder(path))
            out.push_back(std::move(path));
    return out;
}

std::vector<std::string> enumerateAICaches(const std::string& home)
{
    static const char* const fixed[] = {
        "/.cache/huggingface", "/.cache/lm-studio", "/Library/Caches/com.openai.chat", "/.codex/packages", "/.codex/cache"};
    static const char* const apps[] = {"Claude", "Cursor", "Code", "Continue", "Codex", "Codex/Default"};
    static const char* const subfolders[] = {"Cache", "Code Cache", "GPUCache", "CachedData", "CachedExtensionVSIXs"};
    std::vector<std::string> out;
    for (const char* entry : fixed)
        if (const std::string path = home + entry; isFolder(path))
            out.push_back(path);
    // Results follow the order of apps, and within one app the order of subfolders.
    // "Codex/Default" reaches a profile one level deeper by the same path joining.
    for (const char* app : apps)
        appendFolders(out, home + "/Library/Application Support/" + app, subfolders);
    return out;
}

std::vector<std::string> enumerateAppSupportCaches(const std::string& home)
{
    // Names with a slash reach a nested folder directly, so the listing of each app need not
    // descend.
    static const char* const subfolders[] = {"Cache", "GPUCache", "Code Cache", "CachedData", "CachedExtensionVSIXs",
        "Service Worker/CacheStorage", "Crashpad/completed"};
    std::vector<std::string> out;
    for (const std::string& app : listDirectory(home + "/Library/Application Support"))
        appendFolders(out, app, subfolders);
    return out;
}

std::vector<std::string> enumerateBuildOutputs(const std::string& home)
{
    static const char* const roots[] = {"GitHub", "Developer", "Projects", "code", "Code", "Documents/GitHub", "Documents/code"};
    static const char* const names[] = {"build", ".next", "dist", "target", ".build"};
    std::vector<std::string> out;
    for (const char* root : roots) {
        const std::string dir = home + "/" + root;
        if (!isFolder(dir))
            continue;
        for (const std::string& project : listDirectory(dir)) {
            if (!isFolder(project))
                continue;
            for (const char* name : names) {
                // Tested before each candidate, so the list stops at exactly kBuildOutputLimit
                // entries and the whole search ends there. With many projects, the order of roots
                // therefore decides which ones are represented.
                if (out.size() >= kBuildOutputLimit)
                    return out;
                if (const std::string path = project + "/" + name; isFolder(path))
                    out.push_back(path);
            }
        }
    }
    return out;
}

} // namespace zelvo::JunkEnumerators
