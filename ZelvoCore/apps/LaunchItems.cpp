/*
 * Gathers what starts with a session or the machine into one list, and switches the items a user
 * may change. Autostart files, user units and enabled system services are read from folders, with
 * the deciding file of a name chosen by folder order, and become items whose id prefix names their
 * source. Switching goes the other way: the prefix selects the source, the source is read again,
 * and the item found there is changed by writing a desktop file in the user's folder or by running
 * systemctl. Nothing read is kept between calls, so a listing and a later switch may see different
 * files. Before a switch changes anything, it checks that the user's folders are not links to
 * somewhere else.
 */
#include "apps/LaunchItems.h"

#include "base/FileIO.h"
#include "base/FolderListing.h"
#include "platform/SysFiles.h"
#include "platform/SystemTools.h"
#include "platform/UserProcesses.h"
#include "safety/PathPolicy.h"
#include "store/AppPaths.h"
#include "text/I18n.h"
#include "text/PathText.h"
#include "text/Unicode.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvo::LaunchItems {

namespace {

using platform::sysfiles::realPath;

bool lexists(const std::string& path) { return PathPolicy::exists(path); }

using PathText::endsWith;
using PathText::startsWith;
using Tool = platform::SystemTools::Tool;

// Its length is also used to cut the ending off a file name when an entry has no name of its own.
constexpr std::string_view kDesktopEnding = DesktopEntries::kEnding;
// A unit file above this size fails to read as a whole instead of being cut, since half a text
// could lack its [Install] section and be taken for a static unit.
constexpr size_t kMaxUnitBytes = 256 * 1024;

// These prefixes keep equal names from different sources apart, and both listing and switching use
// them. An id with the third prefix matches no branch of setEnabled and so ends in its refusal.
const std::string kAutostartPrefix = "autostart:";
const std::string kUnitPrefix = "unit:";
const std::string kSystemPrefix = "system:";

// No value means "not a link" as well as "could not be read": readlink fails on a regular file,
// and userUnits then treats the path as an ordinary unit file.
std::optional<std::string> linkTarget(const std::string& path)
{
    char buf[4096];
    const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
    // readlink cuts a long target without saying so, so a result that fills the buffer cannot be
    // told from a cut one and is dropped. It also writes no closing zero, which is why the length
    // is passed on below.
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buf)
        return std::nullopt;
    return std::string(buf, static_cast<size_t>(n));
}

std::string baseName(const std::string& path)
{
    // "../tool.service" gives "tool.service", and a relative target without a slash is already the
    // name.
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Kinds of unit that start something and that `enable` works on.
bool isStartableUnit(const std::string& name)
{
    // The length test refuses a bare ending: ".service" alone names nothing.
    for (std::string_view ending : {".service", ".timer", ".socket", ".path"})
        if (endsWith(name, ending) && name.size() > ending.size())
            return true;
    return false;
}

// A template ("tool@.service") is no unit of its own until an instance names it.
bool isTemplate(const std::string& name)
{
    const size_t at = name.find('@');
    return at != std::string::npos && at + 1 < name.size() && name[at + 1] == '.';
}

// A unit name systemctl takes as a name, never as an option or a path.
bool isPlainUnitName(const std::string& name)
{
    // The leading '-' is refused because systemctl would read it as an option; the ending test
    // also makes sure the name is of a kind listed here.
    if (name.empty() || name.front() == '-' || name.size() > 255 || !isStartableUnit(name))
        return false;
    // '/' is missing from the accepted characters, which keeps paths out, while the backslash is
    // accepted because systemd escapes characters in unit names as "\x2d". The cast matters:
    // isalnum is undefined for a negative char, which a byte of UTF-8 text can be.
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == ':' || c == '_' || c == '.' || c == '@' || c == '-'
                || c == '\\'))
            return false;
    return true;
}

// The user's own folders of startup files are used only as what they are: real folders of the
// user's. One that is a link (into the menu folder, into ~/Documents) is not read as the user's
// nor written through.
bool isOwnRealFolder(const std::string& folder)
{
    // lstat looks at the link itself, so a link to a folder fails the S_ISDIR test; stat would
    // follow it and let it pass. A missing folder gives false too, so callers that must tell
    // "missing" from "not the user's" test for existence first.
    struct stat st {};
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

// The folders below a unit folder whose links enable units ("default.target.wants"); of the user's
// unit folders only real folders of the user's.
std::vector<std::string> enablementFolders(const std::string& unitFolder, bool users)
{
    // With `users` false the name alone decides, because system folders belong to root and would
    // fail the ownership test.
    std::vector<std::string> out;
    for (const auto& name : FolderListing::names(unitFolder))
        if (isEnablementFolderName(name) && (!users || isOwnRealFolder(unitFolder + "/" + name)))
            out.push_back(unitFolder + "/" + name);
    return out;
}

std::optional<std::string> readUnitText(const std::string& path)
{
    // O_NONBLOCK keeps the open from waiting for a writer when a named pipe lies under a unit's
    // name.
    return fileio::readFile(path, kMaxUnitBytes, fileio::OverLimit::fail, O_NONBLOCK);
}

// The programs running now, this one included, by the file they run.
std::set<std::string> runningPrograms()
{
    // list() compares these paths with a program's resolved path, so one snapshot serves all
    // autostart entries of a listing.
    auto running = platform::UserProcesses::current();
    std::set<std::string> out;
    for (const auto& process : running->list())
        out.insert(process.executable);
    if (auto self = running->selfExecutable())
        out.insert(*self);
    return out;
}

std::set<std::string> activeUnits(bool user)
{
    // The output options shape what parseActiveUnits reads: no header or footer, and no mark
    // before the unit name. The four types match the endings isStartableUnit accepts.
    std::vector<std::string> args;
    if (user)
        args.push_back("--user");
    for (const char* a : {"list-units", "--type=service,timer,socket,path", "--state=active", "--plain", "--no-legend",
             "--no-pager"})
        args.emplace_back(a);
    auto result = platform::SystemTools::current()->run(Tool::systemctl, args, kSystemctlTimeout);
    // A failed or timed-out run gives an empty set, so units are then shown as not running and the
    // listing still succeeds.
    return result.ok() ? parseActiveUnits(result.stdout) : std::set<std::string>{};
}

Shell::Result systemctlUser(const std::vector<std::string>& args)
{
    // "--user" has to come before the caller's arguments: toggleUnit passes "--", and systemctl
    // reads nothing after that as an option.
    std::vector<std::string> all{"--user"};
    all.insert(all.end(), args.begin(), args.end());
    return platform::SystemTools::current()->run(Tool::systemctl, all, kSystemctlTimeout);
}

// Prefers the program found on disk, then the one the file declares, and last a fixed text, so the
// shown program does not stay empty when a declaration is missing or blank.
std::string shownProgram(const std::optional<std::string>& found, const std::optional<std::string>& declared)
{
    if (found)
        return *found;
    if (declared && !declared->empty())
        return *declared;
    return undeclaredProgramText();
}

// Writes go to the user's folder alone; a system file serves as the source to copy from, never as
// the target. Disabling writes Hidden=true, while enabling depends on which of the two files
// exist. The entries are read again at the end, because a write that succeeded does not prove that
// the entry now reads as wanted.
ToggleResult toggleAutostart(const HomeLayout& layout, const std::vector<std::string>& desktops, const AutostartEntry& item,
    bool enable)
{
    const std::string failure = enable ? L("系统未能启用该启动项") : L("系统未能禁用该启动项");
    const std::string userPath = layout.autostart() + "/" + item.name;
    // Never written through a link: the file there would be another (an application's menu entry).
    if (PathPolicy::exists(layout.autostart()) && !isOwnRealFolder(layout.autostart()))
        return {false, L("自启动文件夹（{0}）是指向别处的链接或不属于你，为免改动那里的文件，未切换此项", layout.autostart())};
    std::optional<std::string> error;
    if (!enable) {
        // The user's file (or a new override of the system's) says Hidden=true.
        const std::string from = item.userPath.empty() ? item.systemPath : item.userPath;
        error = DesktopEntries::writeChanged(userPath, from, {{"Hidden", "true"}});
    } else if (!item.userPath.empty() && !item.systemPath.empty()) {
        // Removing the override is enough only if the system's entry is on by its own keys. If
        // that one is hidden, unlinking would leave the item off, so the override stays and says
        // "on" itself. ENOENT counts as success, since the file being gone is the goal.
        auto system = DesktopEntries::read(item.systemPath, item.name, "");
        if (system && autostartSwitchedOn(*system)) {
            // The override goes; the system's own entry starts again.
            if (::unlink(userPath.c_str()) != 0 && errno != ENOENT)
                error = std::string(std::strerror(errno));
        } else {
            error = DesktopEntries::writeChanged(userPath, item.userPath,
                {{"Hidden", "false"}, {"X-GNOME-Autostart-enabled", "true"}});
        }
    } else if (!item.userPath.empty()) {
        // With no system file underneath there is nothing to override, so Hidden is given no value
        // instead of "false". The GNOME key is touched only if it is what holds the entry back.
        std::map<std::string, std::optional<std::string>> changes{{"Hidden", std::nullopt}};
        if (item.entry.autostartEnabled == false)
            changes["X-GNOME-Autostart-enabled"] = "true";
        error = DesktopEntries::writeChanged(userPath, item.userPath, changes);
    } else {
        // Only a system file exists and it is switched off: a user's file made from it, with both
        // keys set to "on", takes precedence by its name.
        error = DesktopEntries::writeChanged(userPath, item.systemPath,
            {{"Hidden", "false"}, {"X-GNOME-Autostart-enabled", "true"}});
    }
    // The detailed error stays here; the caller gets the general text for the direction that was
    // asked.
    if (error)
        return {false, failure};
    // What the specification now reads decides.
    for (const auto& now : autostartEntries(layout, desktops, ""))
        if (now.name == item.name)
            return now.enabled == enable ? ToggleResult{true, std::nullopt} : ToggleResult{false, failure};
    // The name is no longer listed at all, which amounts to being off: disabling succeeded,
    // enabling failed.
    return {!enable, enable ? std::optional(failure) : std::nullopt};
}

// The first of the user's unit folder and its enabling folders that is not a real folder of the
// user's: systemctl would make or remove the enabling links through it, there (in ~/Documents).
std::optional<std::string> linkedUnitFolder(const HomeLayout& layout)
{
    // A missing unit folder is no hindrance, as there is no link to write through.
    const std::string folder = layout.userUnits();
    if (!PathPolicy::exists(folder))
        return std::nullopt;
    if (!isOwnRealFolder(folder))
        return folder;
    // One linked enabling folder blocks switching for all user units, not just those linked in it,
    // because the folders a unit's [Install] section will touch are not worked out here.
    for (const auto& name : FolderListing::names(folder))
        if (isEnablementFolderName(name) && !isOwnRealFolder(folder + "/" + name))
            return folder + "/" + name;
    return std::nullopt;
}

// The refusals come before the first command that changes anything, so a refused switch leaves
// links and running units as they were. The cheap tests on names and folders run before systemctl
// is started.
ToggleResult toggleUnit(const HomeLayout& layout, const UnitFile& unit, bool enable)
{
    const std::string failure = enable ? L("系统未能启用该启动项") : L("系统未能禁用该启动项");
    if (!isPlainUnitName(unit.name))
        return {false, failure};
    if (const auto linked = linkedUnitFolder(layout))
        return {false, L("用户服务文件夹（{0}）是指向别处的链接或不属于你，为免改动那里的文件，未切换此项", *linked)};
    // A demonstration home's units are no units of the session's user manager.
    if (AppPaths::demoHome())
        return {false, L("用户服务管理器（systemd --user）没有响应，无法切换此项")};
    if (!platform::SystemTools::current()->available(Tool::systemctl))
        return {false, L("找不到 systemctl，无法切换用户服务")};
    // The printed state is judged, not the exit code: is-system-running exits with a failure for
    // "degraded", though such a manager still takes commands.
    const auto state = systemctlUser({"is-system-running"});
    if (!managerAnswers(state.stdout))
        return {false, L("用户服务管理器（systemd --user）没有响应，无法切换此项")};
    // This makes or removes the enabling links, which decide about the next session; the second
    // command below deals with the present one. "--" ends the options before the name.
    const auto first = systemctlUser({enable ? "enable" : "disable", "--", unit.name});
    if (!first.ok()) {
        // Lower-cased so that "Access denied" and "access denied" are matched alike.
        const std::string error = unicode::lower(first.stderr);
        if (error.find("not permitted") != std::string::npos || error.find("permission") != std::string::npos
            || error.find("access denied") != std::string::npos)
            return {false, L("系统没有允许该操作")};
        return {false, failure};
    }
    // The answer given to the caller rests on the enabling step alone; the outcome of this start
    // or stop is not part of it.
    systemctlUser({enable ? "start" : "stop", "--", unit.name});
    return {true, std::nullopt};
}

} // namespace

bool isEnablementFolderName(std::string_view name)
{
    return endsWith(name, ".wants") || endsWith(name, ".requires") || endsWith(name, ".upholds");
}

// The comparison with false, instead of a test for true, lets an entry that does not set the key
// count as on.
bool autostartSwitchedOn(const DesktopEntry& entry) { return !entry.hidden && entry.autostartEnabled != false; }

// Works in two passes: the first merges the folders by file name, the second reads just the file
// that decides for each name. A user's file therefore hides the system's even when it turns out
// unreadable or of another type; the name is then dropped, with no fall back to the system's file.
std::vector<AutostartEntry> autostartEntries(const HomeLayout& layout, const std::vector<std::string>& desktops,
    std::string_view locale)
{
    std::vector<AutostartEntry> out;
    // Holds positions in `out`, not pointers, since the vector may move its items as it grows.
    std::map<std::string, size_t> byName;
    const auto folders = layout.autostartFolders();
    for (size_t f = 0; f < folders.size(); ++f) {
        // The layout's first autostart folder is taken as the user's, the rest as system folders
        // in falling importance; changing that order would change which file wins.
        const bool user = f == 0;
        if (user && !isOwnRealFolder(folders[f]))
            continue;
        for (const auto& name : FolderListing::names(folders[f])) {
            if (!endsWith(name, kDesktopEnding))
                continue;
            const std::string path = folders[f] + "/" + name;
            // out.size() is taken before the push below, so it is the position the new item will
            // get. For an existing name the stored position stays.
            auto [it, fresh] = byName.try_emplace(name, out.size());
            if (fresh) {
                out.push_back(AutostartEntry{});
                out.back().name = name;
            }
            AutostartEntry& item = out[it->second];
            // With tool.desktop in folders 0, 1 and 2, userPath comes from 0 and systemPath from
            // 1; the file in 2 is ignored because systemPath is already set.
            if (user)
                item.userPath = path;
            else if (item.systemPath.empty())
                item.systemPath = path;
        }
    }
    std::vector<AutostartEntry> kept;
    for (auto& item : out) {
        item.path = item.userPath.empty() ? item.systemPath : item.userPath;
        auto entry = DesktopEntries::read(item.path, item.name, locale);
        // A missing Type is let through; only a stated type other than Application drops the
        // entry.
        if (!entry || (!entry->type.empty() && entry->type != "Application"))
            continue;
        item.entry = std::move(*entry);
        if (auto declared = DesktopEntries::execProgram(item.entry))
            item.program = DesktopEntries::findProgram(*declared, layout);
        // Being enabled and being locked are kept apart: an entry can be switched on by its keys
        // and still not start here. When both locks would apply, the one for another desktop is
        // reported.
        item.enabled = autostartSwitchedOn(item.entry);
        if (!DesktopEntries::shownIn(item.entry, desktops))
            item.lock = LaunchItemLock::otherDesktop;
        else if (!item.entry.tryExec.empty() && !DesktopEntries::findProgram(item.entry.tryExec, layout))
            item.lock = LaunchItemLock::missingProgram;
        kept.push_back(std::move(item));
    }
    return kept;
}

// Reads line by line, joins continued lines, and keeps the few keys the listing needs. Keys count
// only within their own section, so a Description under [Service] is ignored. One non-empty
// installing key under [Install] is enough to make the unit installable.
UnitText parseUnit(std::string_view text)
{
    UnitText unit;
    std::string section;
    std::string pending;
    size_t start = 0;
    // "<=" allows one last, empty round for a text that ends in a newline, and one round for an
    // empty text. After the last line `start` becomes size + 1, which ends the loop.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string line(text.substr(start, end - start));
        start = end + 1;
        // Line ends of the "\r\n" kind and trailing blanks go first, so that the test below sees a
        // closing backslash.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        if (!line.empty() && line.back() == '\\') {
            line.pop_back();
            // "ExecStart=/usr/bin/tool \" followed by "--quiet" is held here and becomes one line
            // with both words; the added blank keeps them from running together.
            pending += line + " ";
            continue;
        }
        line = pending + line;
        pending.clear();
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#' || line[first] == ';')
            continue;
        line = line.substr(first);
        if (line.front() == '[') {
            section = line;
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = line.substr(0, eq);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t'))
            key.pop_back();
        std::string value = line.substr(eq + 1);
        // A value of blanks alone is erased whole, which makes it empty for the tests below.
        value.erase(0, value.find_first_not_of(" \t") == std::string::npos ? value.size() : value.find_first_not_of(" \t"));
        // The first description that is not empty wins, and so does the first ExecStart that
        // yields a program.
        if (section == "[Unit]" && key == "Description" && unit.description.empty())
            unit.description = value;
        else if (section == "[Service]" && key == "ExecStart" && !unit.program && !value.empty()) {
            // systemd allows marks before the path that change how the command is run. For
            // "-/usr/bin/tool" `at` ends at 1, so the words start with the path itself.
            size_t at = 0;
            while (at < value.size() && std::string_view("@-:+!").find(value[at]) != std::string_view::npos)
                ++at;
            // The program as env would find it: "/usr/bin/env VAR=1 %h/.local/bin/tool" starts the tool.
            std::vector<std::string> words;
            for (size_t from = at; from < value.size();) {
                const size_t start = value.find_first_not_of(" \t", from);
                if (start == std::string::npos)
                    break;
                size_t stop = value.find_first_of(" \t", start);
                std::string word = value.substr(start, stop == std::string::npos ? std::string::npos : stop - start);
                // The quotes are removed only as a pair around a word; the length test keeps a
                // single quote character from counting as both ends.
                if (word.size() >= 2 && word.front() == '"' && word.back() == '"')
                    word = word.substr(1, word.size() - 2);
                words.push_back(std::move(word));
                from = stop == std::string::npos ? value.size() : stop;
            }
            if (auto program = DesktopEntries::commandProgram(std::move(words)); program && !program->empty())
                unit.program = *program;
        } else if (section == "[Install]"
            && (key == "WantedBy" || key == "RequiredBy" || key == "UpheldBy" || key == "Alias" || key == "Also")
            && !value.empty())
            unit.installable = true;
    }
    return unit;
}

// Runs over the folders twice: the enabling links of all folders are gathered first, because a
// unit file in one folder may be enabled by a link in another. The second run then picks the
// deciding file of each name, the user's folders coming before the system's.
std::vector<UnitFile> userUnits(const HomeLayout& layout)
{
    std::vector<std::string> folders = layout.userUnitFolders();
    // Marks the border in the joined list: positions below it are the user's folders, the others
    // the system's.
    const size_t userFolders = folders.size();
    for (const auto& f : layout.systemUserUnitFolders())
        folders.push_back(f);
    // Links that enable a unit for this user: in the user's folders, and the system-wide ones.
    std::map<std::string, std::vector<std::string>> userLinks;
    // Holds the names of the links, not their targets, so an instance's link counts for that
    // instance's name. Links from system folders enable a unit too, but only the user's own are
    // kept in userLinks.
    std::set<std::string> enabledNames;
    for (size_t f = 0; f < folders.size(); ++f) {
        for (const auto& wants : enablementFolders(folders[f], f < userFolders)) {
            for (const auto& name : FolderListing::names(wants)) {
                enabledNames.insert(name);
                if (f < userFolders)
                    userLinks[name].push_back(wants + "/" + name);
            }
        }
    }
    std::vector<UnitFile> out;
    std::set<std::string> seen;
    for (size_t f = 0; f < folders.size(); ++f) {
        for (const auto& name : FolderListing::names(folders[f])) {
            if (!isStartableUnit(name) || isTemplate(name) || seen.contains(name))
                continue;
            const std::string path = folders[f] + "/" + name;
            UnitFile unit;
            unit.name = name;
            unit.path = path;
            unit.userOwned = f < userFolders && isOwnRealFolder(folders[f]);
            if (auto target = linkTarget(path)) {
                // A link to /dev/null is systemd's way of masking a unit. It is listed although it
                // has no text, and it hides files of the same name in less important folders.
                if (*target == "/dev/null") {
                    unit.masked = true;
                } else if (baseName(*target) != name) {
                    // Skipped before the name is marked as seen, so a real file of that name in a
                    // later folder can still be listed.
                    continue; // an alias of another unit, listed under its own name
                }
            }
            // Marked before the text is read: a static or unreadable file still decides for its
            // name, and a less important folder's file must not take its place.
            seen.insert(name);
            if (!unit.masked) {
                auto text = readUnitText(path);
                if (!text)
                    continue;
                const UnitText parsed = parseUnit(*text);
                if (!parsed.installable)
                    continue; // static: nothing enables it, nothing switches it
                unit.description = parsed.description;
                // With the home /home/u, "%h/bin/tool" loses its first two characters below and
                // becomes /home/u/bin/tool; the slash is kept.
                unit.program = parsed.program;
                // "%h" is the user's home in a user unit.
                if (unit.program && startsWith(*unit.program, "%h/"))
                    unit.program = layout.home + unit.program->substr(2);
            }
            // A mask outweighs enabling links that may still be there.
            unit.enabled = !unit.masked && enabledNames.contains(name);
            if (auto it = userLinks.find(name); it != userLinks.end())
                unit.enablementLinks = it->second;
            out.push_back(std::move(unit));
        }
    }
    return out;
}

// Starts from the enabling links, not from the unit files, so a service that no link enables does
// not appear. Links are taken from the most important folder alone, while the unit files they name
// are looked for in all folders.
std::vector<UnitFile> systemServices(const HomeLayout& layout)
{
    const auto folders = layout.systemUnitFolders();
    // A vector searched for duplicates keeps the order in which the links were found; a service
    // linked from two folders is listed once.
    std::vector<std::string> names;
    if (!folders.empty())
        for (const auto& wants : enablementFolders(folders.front(), false))
            for (const auto& name : FolderListing::names(wants))
                if (isStartableUnit(name) && std::find(names.begin(), names.end(), name) == names.end())
                    names.push_back(name);
    std::vector<UnitFile> out;
    for (const auto& name : names) {
        UnitFile unit;
        unit.name = name;
        unit.enabled = true;
        // An instance ("getty@tty1.service") is described by its template.
        std::string file = name;
        if (const size_t at = name.find('@'); at != std::string::npos)
            file = name.substr(0, at + 1) + name.substr(name.rfind('.'));
        // The first folder that has the file decides, even if its text cannot be read; the service
        // is then listed without description or program.
        for (const auto& folder : folders) {
            const std::string path = folder + "/" + file;
            if (!lexists(path))
                continue;
            unit.path = path;
            if (auto text = readUnitText(path)) {
                const UnitText parsed = parseUnit(*text);
                unit.description = parsed.description;
                unit.program = parsed.program;
            }
            break;
        }
        // A link whose unit file is in none of the folders has nothing to show and is left out.
        if (unit.path.empty())
            continue;
        out.push_back(std::move(unit));
    }
    return out;
}

std::set<std::string> parseActiveUnits(std::string_view output)
{
    std::set<std::string> names;
    for (const auto& line : PathText::split(output, '\n')) {
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos)
            continue;
        // "tool.service loaded active running Tool" gives "tool.service"; a line with a single
        // word is taken whole.
        const size_t end = line.find_first_of(" \t", start);
        names.insert(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
    }
    return names;
}

bool managerAnswers(std::string_view output)
{
    const auto lines = PathText::split(output, '\n');
    if (lines.empty())
        return false;
    // "offline" and "unknown", which systemctl can print as well, are left out on purpose of this
    // test: no manager is there to carry out a switch. An error text or an empty line matches
    // nothing either.
    static const std::set<std::string> states = {"initializing", "starting", "running", "degraded", "maintenance", "stopping"};
    std::string first = lines.front();
    while (!first.empty() && (first.back() == '\r' || first.back() == ' '))
        first.pop_back();
    return states.contains(first);
}

// Two items with the same state and label compare as equal, as a sort needs; list() then keeps
// them in the order it gathered them.
bool launchItemOrder(const LaunchItem& a, const LaunchItem& b)
{
    if (a.loaded != b.loaded)
        return a.loaded;
    return unicode::lower(a.label) < unicode::lower(b.label);
}

std::vector<LaunchItem> list(const HomeLayout& layout, const std::vector<std::string>& desktops, std::string_view locale)
{
    const auto running = runningPrograms();
    std::vector<LaunchItem> items;
    for (const auto& a : autostartEntries(layout, desktops, locale)) {
        LaunchItem item;
        item.id = kAutostartPrefix + a.name;
        // An entry without a Name is shown by its file name without the ending.
        item.label = a.entry.name.empty() ? a.name.substr(0, a.name.size() - kDesktopEnding.size()) : a.entry.name;
        item.path = a.path;
        // An entry the user overrides still counts as the system's, because a system file of that
        // name exists; `path` then points to the user's file all the same.
        item.scope = a.systemPath.empty() ? LaunchItemScope::autostart : LaunchItemScope::systemAutostart;
        item.program = shownProgram(a.program, DesktopEntries::execProgram(a.entry));
        item.disabled = !a.enabled;
        item.lock = a.lock;
        item.canToggle = a.lock == LaunchItemLock::none;
        item.runAtLoad = a.enabled && a.lock == LaunchItemLock::none;
        // A process is known by the file it runs, so a link such as /usr/bin/tool has to be
        // resolved before the comparison. If that fails, the path is compared as it stands.
        if (a.program)
            item.loaded = running.contains(realPath(*a.program).value_or(*a.program));
        items.push_back(std::move(item));
    }
    // The managers of this session know nothing of a demonstration home's units.
    const bool session = !AppPaths::demoHome();
    const auto userUnitList = userUnits(layout);
    // systemctl is not run when there is no unit to look up, which saves waiting up to its time
    // limit.
    const auto activeUser = userUnitList.empty() || !session ? std::set<std::string>{} : activeUnits(true);
    for (const auto& u : userUnitList) {
        LaunchItem item;
        item.id = kUnitPrefix + u.name;
        item.label = u.name;
        item.path = u.path;
        item.scope = u.userOwned ? LaunchItemScope::userService : LaunchItemScope::systemUserService;
        // No found program is passed: a unit's program is shown as its file declares it, without a
        // search on disk.
        item.program = shownProgram(std::nullopt, u.program);
        item.disabled = !u.enabled;
        item.canToggle = true;
        item.runAtLoad = u.enabled;
        item.loaded = activeUser.contains(u.name);
        items.push_back(std::move(item));
    }
    // Listed for information: these items are enabled by the way they were found, and the lock
    // says why they cannot be switched here.
    const auto services = systemServices(layout);
    const auto activeSystem = services.empty() || !session ? std::set<std::string>{} : activeUnits(false);
    for (const auto& s : services) {
        LaunchItem item;
        item.id = kSystemPrefix + s.name;
        item.label = s.name;
        item.path = s.path;
        item.scope = LaunchItemScope::systemService;
        item.program = shownProgram(std::nullopt, s.program);
        item.disabled = false;
        item.lock = LaunchItemLock::adminRights;
        item.canToggle = false;
        item.runAtLoad = true;
        item.loaded = activeSystem.contains(s.name);
        items.push_back(std::move(item));
    }
    // The stable sort keeps autostart entries before user units and those before system services
    // where state and label are equal.
    std::stable_sort(items.begin(), items.end(), launchItemOrder);
    return items;
}

std::vector<LaunchItem> list()
{
    return list(HomeLayout::current(), DesktopEntries::currentDesktops(), DesktopEntries::interfaceLocale());
}

// The id only names an item; its paths, lock and state come from a new reading of the folders. An
// item that has vanished since the listing therefore ends in the failure text, as does a locked
// one.
ToggleResult setEnabled(const HomeLayout& layout, const std::vector<std::string>& desktops, const std::string& id,
    bool enabled)
{
    const std::string failure = enabled ? L("系统未能启用该启动项") : L("系统未能禁用该启动项");
    if (startsWith(id, kAutostartPrefix)) {
        const std::string name = id.substr(kAutostartPrefix.size());
        // The empty locale is enough here, since the entry's shown name plays no part in
        // switching.
        for (const auto& item : autostartEntries(layout, desktops, ""))
            if (item.name == name)
                return item.lock == LaunchItemLock::none ? toggleAutostart(layout, desktops, item, enabled)
                                                         : ToggleResult{false, failure};
        return {false, failure};
    }
    if (startsWith(id, kUnitPrefix)) {
        const std::string name = id.substr(kUnitPrefix.size());
        for (const auto& unit : userUnits(layout))
            if (unit.name == name)
                return toggleUnit(layout, unit, enabled);
        return {false, failure};
    }
    // System services and anything unknown are not switched here.
    return {false, failure};
}

ToggleResult setEnabled(const std::string& id, bool enabled, const std::string& /*path*/)
{
    return setEnabled(HomeLayout::current(), DesktopEntries::currentDesktops(), id, enabled);
}

} // namespace zelvo::LaunchItems
