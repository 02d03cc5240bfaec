#include "update/InstallKind.h"

#include "base/Shell.h"
#include "platform/PackageDatabase.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <system_error>

namespace zelvo {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> env(const char* name)
{
    const char* value = std::getenv(name);
    if (!value || !*value)
        return std::nullopt;
    return std::string(value);
}

// Folders the system and its package manager keep: a copy there is never replaced by the program.
bool inSystemPlace(const fs::path& path)
{
    const fs::path normal = path.lexically_normal();
    for (const char* top : {"/usr", "/opt"}) {
        const fs::path rel = normal.lexically_relative(top);
        if (!rel.empty() && *rel.begin() != "..")
            return true;
    }
    return false;
}

} // namespace

InstallKind::Mode InstallKind::buildMode()
{
    constexpr std::string_view mode = ZELVO_UPDATER_MODE;
    if (mode == "off")
        return Mode::off;
    if (mode == "notify")
        return Mode::notify;
    return Mode::self;
}

bool InstallKind::buildHasSigningKey()
{
    return std::string_view(ZELVO_UPDATE_SIGNING_KEY).size() == 64;
}

InstallKind::Facts InstallKind::processFacts(bool askPackageDatabases)
{
    Facts facts;
    facts.mode = buildMode();
    facts.signingKey = buildHasSigningKey();
    std::error_code ec;
    facts.executable = fs::read_symlink("/proc/self/exe", ec);
    facts.appImage = env("APPIMAGE");
    facts.sandboxed = env("FLATPAK_ID") || env("SNAP") || fs::exists(fs::symlink_status("/.flatpak-info", ec));
    if (askPackageDatabases)
        facts.packaged = listedByPackageManager;
    return facts;
}

InstallKind InstallKind::classify(const Facts& facts)
{
    if (facts.mode == Mode::off || !facts.signingKey || facts.sandboxed)
        return {};
    const InstallKind notify{Updates::notify, {}};
    std::error_code ec;
    UpdateInstaller::Target target;
    if (facts.appImage) {
        // The file the program was started from; the folder it is mounted at is read-only.
        const fs::path file = fs::canonical(*facts.appImage, ec);
        if (ec || !fs::path(*facts.appImage).is_absolute() || !fs::is_regular_file(fs::symlink_status(file, ec)))
            return notify;
        target = {UpdateInstaller::Target::Kind::appImage, file};
    } else {
        // Only the program's own folder is replaced whole: a program copied elsewhere (a build
        // folder, straight into a bin folder) leaves the package manager or the user to update it.
        const fs::path folder = facts.executable.parent_path();
        if (facts.executable.filename() != UpdateInstaller::executableName || folder.filename() != UpdateInstaller::appName)
            return notify;
        target = {UpdateInstaller::Target::Kind::folder, folder};
    }
    if (facts.mode == Mode::notify || inSystemPlace(target.path))
        return notify;
    const InstallKind kind{Updates::replace, target};
    return facts.packaged ? confirmed(kind, facts.packaged) : confirmed(kind, [](const fs::path&) { return false; });
}

InstallKind InstallKind::confirmed(const InstallKind& kind, const std::function<bool(const fs::path&)>& packaged)
{
    if (kind.updates != Updates::replace)
        return kind;
    const InstallKind notify{Updates::notify, {}};
    const auto& target = kind.target;
    if (!UpdateInstaller::mayReplace(target))
        return notify;
    if (packaged(target.path)
        || (target.kind == UpdateInstaller::Target::Kind::folder && packaged(target.path / UpdateInstaller::executableName)))
        return notify;
    return kind;
}

bool InstallKind::listedByPackageManager(const fs::path& path)
{
    return dpkgOwns("/usr/bin/dpkg-query", path) || rpmOwns("/usr/bin/rpm", path);
}

InstallKind InstallKind::current(bool askPackageDatabases)
{
    return classify(processFacts(askPackageDatabases));
}

bool InstallKind::dpkgOwns(const std::string& dpkgQuery, const fs::path& path)
{
    if (::access(dpkgQuery.c_str(), X_OK) != 0)
        return false;
    fs::path normal = path.lexically_normal();
    if (!normal.has_filename() && normal.has_relative_path())
        normal = normal.parent_path(); // as dpkg lists folders: without a trailing "/"
    const auto pattern = platform::PackageDatabase::searchPattern(normal.string());
    return pattern && Shell::run(dpkgQuery, {"--search", "--", *pattern}, 10).ok();
}

bool InstallKind::rpmOwns(const std::string& rpm, const fs::path& path)
{
    if (::access(rpm.c_str(), X_OK) != 0)
        return false;
    return Shell::run(rpm, {"-q", "--quiet", "-f", "--", path.string()}, 10).ok();
}

} // namespace zelvo
