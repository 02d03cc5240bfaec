#include "safety/DeletionGuard.h"

#include "platform/SysFiles.h"
#include "text/I18n.h"
#include "text/PathText.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <set>

#include <sys/stat.h>

namespace zelvo {

namespace {

using PathText::isBelow;

bool isSameOrBelow(std::string_view path, std::string_view folder)
{
    return path == folder || folder == "/" || isBelow(path, folder);
}

std::string parentOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string nameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The path as text with "//", "." and a trailing "/" dropped; none when it is not absolute or
// steps up with "..".
std::optional<std::string> normalizedPath(std::string_view path)
{
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string_view::npos)
        return std::nullopt;
    std::string out;
    for (const auto& piece : PathText::components(path)) {
        if (piece == ".")
            continue;
        if (piece == "..")
            return std::nullopt;
        out += "/" + piece;
    }
    return out.empty() ? std::string("/") : out;
}


// The form a place of the layout really has: resolved where it exists, else its nearest existing
// folder resolved with the rest appended (a home reached through a link names its places so too).
std::string realForm(const std::string& path)
{
    if (auto real = platform::sysfiles::realPath(path))
        return *real;
    if (path == "/" || path.empty())
        return path;
    const std::string parent = realForm(parentOf(path));
    return (parent == "/" ? std::string() : parent) + "/" + nameOf(path);
}

void addBothForms(std::vector<std::string>& list, const std::string& path)
{
    if (path.empty())
        return;
    for (const std::string& form : {path, realForm(path)})
        if (std::find(list.begin(), list.end(), form) == list.end())
            list.push_back(form);
}

// Hidden entries at the top of a home that hold the user's keys, shell and session, or everyone's
// data: never an application's own data folder, whatever it is called.
const std::set<std::string>& keptTopEntries()
{
    static const std::set<std::string> names = {".ssh", ".gnupg", ".pki", ".password-store", ".local", ".cache",
        ".config", ".var", ".icons", ".themes", ".fonts", ".Xauthority", ".ICEauthority", ".Xresources", ".Xdefaults",
        ".bashrc", ".bash_profile", ".bash_login", ".bash_logout", ".bash_history", ".profile", ".zshrc", ".zshenv",
        ".zprofile", ".zlogin", ".zsh_history", ".xprofile", ".xinitrc", ".xsession", ".xsessionrc", ".gitconfig",
        ".netrc", ".dbus", ".gnome", ".kde", ".kde4", ".dmrc", ".face", ".Trash", ".bin", ".sudo_as_admin_successful"};
    return names;
}

bool isRegularFile(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string shown(const std::string& path, const HomeLayout& layout)
{
    if (!layout.home.empty() && isBelow(path, layout.home))
        return "~" + path.substr(layout.home.size());
    return path;
}

} // namespace

DeletionGuard::DeletionGuard(HomeLayout layout) : m_layout(std::move(layout))
{
    addBothForms(m_homes, m_layout.home);
    for (const auto& folder : m_layout.userFolders)
        addBothForms(m_userFolders, folder);
    for (const auto& folder : m_layout.sharedFolders())
        addBothForms(m_shared, folder);
    const std::vector<std::pair<std::string, PlaceKind>> places = {{m_layout.cacheHome, PlaceKind::cache},
        {m_layout.configHome, PlaceKind::config}, {m_layout.dataHome, PlaceKind::data},
        {m_layout.stateHome, PlaceKind::state}, {m_layout.binHome, PlaceKind::programs},
        {m_layout.home + "/bin", PlaceKind::programs}, {m_layout.flatpakAppData(), PlaceKind::flatpak},
        {m_layout.snapUserData(), PlaceKind::snap}, {m_layout.trash(), PlaceKind::trash},
        {m_layout.runtimeDir, PlaceKind::runtime}};
    for (const auto& [folder, kind] : places) {
        if (folder.empty())
            continue;
        m_places.emplace_back(folder, kind);
        m_places.emplace_back(realForm(folder), kind);
    }
    for (const auto& folder : m_layout.userAppFolders()) {
        m_places.emplace_back(folder, PlaceKind::apps);
        m_places.emplace_back(realForm(folder), PlaceKind::apps);
    }
    std::stable_sort(m_places.begin(), m_places.end(),
        [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
}

void DeletionGuard::setApplications(std::vector<std::pair<std::string, int>> files, std::vector<std::string> names)
{
    std::vector<std::pair<std::string, int>> all;
    all.reserve(files.size() * 2);
    for (auto& [path, app] : files) {
        const auto normal = normalizedPath(path);
        if (!normal)
            continue;
        all.emplace_back(*normal, app);
        if (const auto real = m_real.place(*normal).path; real && *real != *normal)
            all.emplace_back(*real, app);
    }
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    m_applicationFiles = std::move(all);
    m_applicationNames = std::move(names);
}

DeletionGuard::PlaceKind DeletionGuard::placeKind(std::string_view path) const
{
    for (const auto& [folder, kind] : m_places)
        if (isSameOrBelow(path, folder))
            return kind;
    return PlaceKind::none;
}

std::optional<int> DeletionGuard::otherApplicationAt(const std::string& path, int except) const
{
    if (m_applicationFiles.empty())
        return std::nullopt;
    const auto byPath = [](const std::pair<std::string, int>& a, const std::string& b) { return a.first < b; };
    // The path is a file of another application, or lies inside one's folder.
    for (std::string at = path;; at = parentOf(at)) {
        for (auto it = std::lower_bound(m_applicationFiles.begin(), m_applicationFiles.end(), at, byPath);
             it != m_applicationFiles.end() && it->first == at; ++it)
            if (it->second != except)
                return it->second;
        if (at == "/" || m_homes.end() != std::find(m_homes.begin(), m_homes.end(), at))
            break;
    }
    // The path is a folder holding one.
    const std::string inside = path == "/" ? path : path + "/";
    for (auto it = std::lower_bound(m_applicationFiles.begin(), m_applicationFiles.end(), inside, byPath);
         it != m_applicationFiles.end() && PathText::startsWith(it->first, inside); ++it)
        if (it->second != except)
            return it->second;
    return std::nullopt;
}

std::optional<DeletionGuard::Verdict> DeletionGuard::judge(const std::string& path, const std::string& proposed,
    const Claim& claim, bool reachedThroughLink) const
{
    auto refuse = [&](Refusal why, std::string detail) { return Verdict{why, proposed, std::move(detail)}; };
    // The catalogue names a program by its real path: one reached through a link is no such claim.
    const bool namedProgramFile = claim.namedProgram && !reachedThroughLink && isRegularFile(path);
    for (const auto& home : m_homes)
        if (isSameOrBelow(home, path))
            return refuse(Refusal::home, home);
    for (const auto& folder : m_userFolders) {
        if (isSameOrBelow(path, folder) && !namedProgramFile)
            return refuse(Refusal::userFolder, folder);
        if (isBelow(folder, path))
            return refuse(Refusal::userFolder, folder);
    }
    for (const auto& folder : m_shared)
        if (isSameOrBelow(folder, path))
            return refuse(Refusal::sharedFolder, folder);
    const std::string parent = parentOf(path);
    if (std::find(m_homes.begin(), m_homes.end(), parent) != m_homes.end()) {
        const std::string name = nameOf(path);
        // A real place at the top of the home is reached through a link only from the top of the
        // home (the home itself a link); from anywhere else it is the user's.
        const bool fromTop = std::find(m_homes.begin(), m_homes.end(), parentOf(proposed)) != m_homes.end();
        const bool hiddenData = name.size() > 1 && name.front() == '.' && !keptTopEntries().contains(name);
        if ((reachedThroughLink && !fromTop) || !(hiddenData || namedProgramFile))
            return refuse(Refusal::homeTopLevel, path);
    }
    if (const auto other = otherApplicationAt(path, claim.application)) {
        const auto index = static_cast<size_t>(*other);
        return refuse(Refusal::otherApplication,
            *other >= 0 && index < m_applicationNames.size() ? m_applicationNames[index] : std::string());
    }
    return std::nullopt;
}

std::optional<DeletionGuard::Verdict> DeletionGuard::judgeReal(const std::string& proposed, const std::string& real,
    const Claim& claim) const
{
    if (real == proposed)
        return std::nullopt;
    const Verdict throughLink{Refusal::throughLink, proposed, real};
    if (judge(real, proposed, claim, true))
        return throughLink;
    // Moved by a link to a place of no kind (another disk, a folder of its own) it keeps its kind;
    // inside another kind of place it is that place's.
    const PlaceKind kind = placeKind(real);
    if (kind != PlaceKind::none && kind != placeKind(proposed))
        return throughLink;
    return std::nullopt;
}

std::optional<DeletionGuard::Verdict> DeletionGuard::check(std::string_view rawPath, const Claim& claim) const
{
    const auto path = normalizedPath(rawPath);
    if (!path)
        return Verdict{Refusal::unreachable, std::string(rawPath), {}};
    if (auto verdict = judge(*path, *path, claim, false))
        return verdict;
    const RealPaths::Place real = m_real.place(*path);
    if (real.unreachable)
        return Verdict{Refusal::unreachable, *path, {}};
    return real.path ? judgeReal(*path, *real.path, claim) : std::nullopt;
}

std::optional<DeletionGuard::Verdict> DeletionGuard::checkHeld(std::string_view rawPath, std::string_view rawPlace,
    const Claim& claim) const
{
    const auto path = normalizedPath(rawPath);
    const auto place = normalizedPath(rawPlace);
    if (!path || !place)
        return Verdict{Refusal::unreachable, std::string(rawPath), {}};
    if (auto verdict = judge(*path, *path, claim, false))
        return verdict;
    return judgeReal(*path, *place, claim);
}

std::string DeletionGuard::text(const Verdict& verdict)
{
    const HomeLayout& layout = HomeLayout::current();
    switch (verdict.why) {
    case Refusal::home: return L("这是主文件夹本身或它的上层文件夹");
    case Refusal::homeTopLevel: return L("位于主文件夹的第一层，是用户自己的文件");
    case Refusal::sharedFolder: return L("这是各应用共用的文件夹（{0}），不会整个删除", shown(verdict.detail, layout));
    case Refusal::userFolder: return L("位于用户自己的文件夹（{0}）中", shown(verdict.detail, layout));
    case Refusal::otherApplication:
        return verdict.detail.empty() ? L("含有另一个已安装应用的文件") : L("含有另一个已安装应用（{0}）的文件", verdict.detail);
    case Refusal::throughLink: return L("经符号链接实际指向 {0}，那里不在可删除的范围内", shown(verdict.detail, layout));
    case Refusal::unreachable: return L("无法确认它的实际位置");
    }
    return L("无法确认它的实际位置");
}

} // namespace zelvo
