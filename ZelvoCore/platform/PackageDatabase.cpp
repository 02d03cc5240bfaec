#include "platform/PackageDatabase.h"

#include "base/CancelToken.h"
#include "base/Shell.h"
#include "platform/SysFiles.h"
#include "text/PathText.h"

#include <set>

#include <unistd.h>

namespace zelvo::platform {

namespace {

// dpkg-query reads the whole file database for every search, so a cold one on a slow disk may
// take seconds.
constexpr double kQueryTimeout = 60;
// The paths of one search, in bytes of arguments: far below what one exec takes.
constexpr size_t kSearchBytes = 256 * 1024;

// "name" or "name:arch", as dpkg writes package names (lower case letters, digits, "+-.").
bool isPackageName(std::string_view name)
{
    if (name.empty())
        return false;
    int colons = 0;
    for (const char c : name) {
        if (c == ':')
            ++colons;
        else if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))
            return false;
    }
    return colons <= 1 && name.front() != ':' && name.back() != ':';
}

std::optional<int64_t> number(std::string_view text)
{
    if (text.empty() || text.size() > 18)
        return std::nullopt;
    int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The lines of `dpkg-query --search`: "pkg[, pkg...]: path" for each path the packages list, and
// for a diverted path first "diversion by pkg from: path" and "diversion by pkg to: other" (or
// "local diversion from/to: ..." for the administrator's own). Package names hold no space and no
// ": "; paths may hold both.
struct SearchLines {
    std::map<std::string, std::vector<std::string>, std::less<>> listedBy; // path -> packages, in order
    std::map<std::string, std::string, std::less<>> divertedBy; // a diverted path -> its diverter ("" local)
    std::set<std::string, std::less<>> divertedTo;              // where diverted files went
};

SearchLines parseSearch(std::string_view output)
{
    SearchLines out;
    for (const std::string_view line : sysfiles::split(output, '\n')) {
        std::string_view diverter;
        std::string_view rest;
        if (PathText::startsWith(line, "local diversion ")) {
            rest = line.substr(16);
        } else if (PathText::startsWith(line, "diversion by ")) {
            rest = line.substr(13);
            const size_t space = rest.find(' ');
            if (space == std::string_view::npos)
                continue;
            diverter = rest.substr(0, space);
            rest = rest.substr(space + 1);
        } else {
            const size_t colon = line.find(": ");
            if (colon == std::string_view::npos)
                continue;
            auto& packages = out.listedBy[std::string(line.substr(colon + 2))];
            for (std::string_view name : sysfiles::split(line.substr(0, colon), ',')) {
                if (PathText::startsWith(name, " "))
                    name.remove_prefix(1);
                if (isPackageName(name))
                    packages.emplace_back(name);
            }
            continue;
        }
        if (PathText::startsWith(rest, "from: "))
            out.divertedBy[std::string(rest.substr(6))] = std::string(diverter);
        else if (PathText::startsWith(rest, "to: "))
            out.divertedTo.insert(std::string(rest.substr(4)));
    }
    return out;
}

std::string_view withoutArchitecture(std::string_view name) { return name.substr(0, name.find(':')); }

// The package whose file lies at `path`. A file list names a diverted path as the package wrote it,
// though only the diverting package's own file is there (the others' went where the diversion
// leads); the administrator's (a local diversion) is no package's. A file a diversion moved belongs
// to a package that names another path; it is not told here.
std::optional<std::string> ownerAt(const SearchLines& found, const std::string& path)
{
    if (found.divertedTo.contains(path))
        return std::nullopt;
    const auto listed = found.listedBy.find(path);
    if (listed == found.listedBy.end() || listed->second.empty())
        return std::nullopt;
    const auto diverted = found.divertedBy.find(path);
    if (diverted == found.divertedBy.end())
        return listed->second.front();
    for (const std::string& name : listed->second)
        if (!diverted->second.empty() && withoutArchitecture(name) == diverted->second)
            return name;
    return std::nullopt;
}

class DpkgQuery final : public PackageDatabase {
public:
    explicit DpkgQuery(std::string program) : m_program(std::move(program)) {}

    std::optional<Owners> owners(const std::string& root, const std::vector<std::string>& paths) override
    {
        if (::access(m_program.c_str(), X_OK) != 0)
            return std::nullopt;
        std::vector<std::string> base;
        if (!root.empty())
            base.push_back("--root=" + root);

        // One search per batch of paths; each reads the whole database, so batches are large.
        std::set<std::string, std::less<>> asked;
        std::map<std::string, std::string> found;
        std::vector<std::string> batch; // the paths of `args`
        std::vector<std::string> args;
        size_t bytes = 0;
        const auto search = [&]() -> bool {
            if (args.empty())
                return true;
            std::vector<std::string> command = base;
            command.insert(command.end(), {"--search", "--"});
            command.insert(command.end(), args.begin(), args.end());
            const auto result = run(command);
            if (!result)
                return false;
            const SearchLines lines = parseSearch(*result);
            for (const std::string& path : batch)
                if (auto owner = ownerAt(lines, path))
                    found.emplace(path, std::move(*owner));
            batch.clear();
            args.clear();
            bytes = 0;
            return true;
        };
        for (const std::string& path : paths) {
            auto pattern = searchPattern(path);
            if (!pattern || !asked.insert(path).second)
                continue; // dpkg lists no such path
            bytes += pattern->size() + 1;
            batch.push_back(path);
            args.push_back(std::move(*pattern));
            if (bytes >= kSearchBytes && !search())
                return std::nullopt;
        }
        if (!search())
            return std::nullopt;

        Owners out;
        if (found.empty())
            return out;
        std::set<std::string> names;
        for (const auto& [path, name] : found)
            names.insert(name);
        std::vector<std::string> command = base;
        command.insert(command.end(), {"--show", "--showformat=${binary:Package}\\t${Package}\\t${db:Status-Status}\\t"
                                                 "${Version}\\t${Installed-Size}\\t${db-fsys:Last-Modified}\\n", "--"});
        command.insert(command.end(), names.begin(), names.end());
        const auto shown = run(command);
        if (!shown)
            return std::nullopt;
        std::map<std::string, InstalledPackage, std::less<>> packages;
        for (const std::string_view line : sysfiles::split(*shown, '\n')) {
            const auto f = sysfiles::split(line, '\t');
            if (f.size() != 6 || !isPackageName(f[0]))
                continue;
            InstalledPackage package;
            package.name = std::string(f[1]);
            if (f[2] == "installed") {
                package.version = std::string(f[3]);
                if (const auto kib = number(f[4]))
                    package.installedBytes = *kib * 1024;
            }
            if (const auto seconds = number(f[5]); seconds && *seconds > 0)
                package.filesChanged = std::chrono::system_clock::time_point(std::chrono::seconds(*seconds));
            packages.emplace(std::string(f[0]), std::move(package));
        }
        for (const auto& [path, name] : found) {
            const auto it = packages.find(name);
            // A package the search named but the listing does not know: its name is all there is.
            out.byPath.emplace(path, it != packages.end() ? it->second
                                                          : InstalledPackage{name.substr(0, name.find(':')), {}, {}, {}});
        }
        return out;
    }

private:
    // The output of one dpkg-query; none when it failed. Exit status 1 is a search or listing
    // that found some of what it was asked, or none; 2 and above are errors.
    std::optional<std::string> run(const std::vector<std::string>& args) const
    {
        auto result = Shell::runBytes(m_program, args, kQueryTimeout, [] { return CancelScope::stopRequested(); });
        if (result.code != 0 && result.code != 1)
            return std::nullopt;
        return std::move(result.stdout);
    }

    std::string m_program;
};

} // namespace

std::optional<std::string> PackageDatabase::searchPattern(std::string_view path)
{
    if (path.empty() || path.front() != '/' || path.find('\n') != std::string_view::npos)
        return std::nullopt;
    std::string pattern;
    pattern.reserve(path.size());
    for (const char c : path) {
        if (c == '*' || c == '?' || c == '[' || c == '\\')
            pattern += '\\';
        pattern += c;
    }
    return pattern;
}

std::shared_ptr<PackageDatabase> PackageDatabase::dpkgQuery(std::string program)
{
    return std::make_shared<DpkgQuery>(std::move(program));
}

std::shared_ptr<PackageDatabase> PackageDatabase::makeDefault() { return dpkgQuery("/usr/bin/dpkg-query"); }

} // namespace zelvo::platform
