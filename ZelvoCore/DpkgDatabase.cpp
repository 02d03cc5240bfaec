/*
 * Finds which Debian package ships a desktop entry. build scans the package file lists for
 * ".desktop" paths and records their owners, then readStatus adds version and size to those
 * packages from the status file. The finished index is cached per database folder with the
 * modification times it was built from, and a lookup rebuilds it when either time differs.
 */
#include "DpkgDatabase.h"

#include "FileIO.h"
#include "FolderListing.h"
#include "HomeLayout.h"
#include "PathText.h"

#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

#include <sys/stat.h>

namespace zelvo::DpkgDatabase {

namespace {

// The database of a big system is tens of megabytes of file lists; each file is read whole.
constexpr size_t kMaxListBytes = 64u * 1024 * 1024;
constexpr size_t kMaxStatusBytes = 256u * 1024 * 1024;
constexpr std::string_view kListEnding = ".list";

// A time of -1 means the path could not be examined. Two such stamps are equal, so the empty index
// of a system without this database is cached as well.
struct Stamp {
    int64_t info = -1;
    int64_t status = -1;
    bool operator==(const Stamp&) const = default;
};

int64_t mtimeNanos(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return -1;
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

struct Index {
    Stamp stamp;
    std::unordered_map<std::string, std::string> entryOwner; // entry path -> package
    std::unordered_map<std::string, Package> packages;
};

// Goes through the stanzas, which are separated by empty lines, and collects the fields of one in
// current until flush stores them. It only fills in packages already in the index, so the file
// lists must be read first.
void readStatus(const std::string& path, Index& index)
{
    auto text = fileio::readFile(path, kMaxStatusBytes, fileio::OverLimit::fail);
    if (!text)
        return;
    Package current;
    bool installed = false;
    auto flush = [&] {
        // A package not marked installed keeps its record from the file lists, with an empty
        // version and no size.
        if (!current.name.empty() && installed && index.packages.contains(current.name)) {
            Package& known = index.packages[current.name];
            known.version = current.version;
            known.installedBytes = current.installedBytes;
        }
        current = Package{};
        installed = false;
    };
    size_t start = 0;
    while (start <= text->size()) {
        size_t end = text->find('\n', start);
        if (end == std::string::npos)
            end = text->size();
        const std::string_view line(text->data() + start, end - start);
        if (line.empty()) {
            flush();
        } else if (PathText::startsWith(line, "Package: ")) {
            current.name = std::string(line.substr(9));
        } else if (PathText::startsWith(line, "Status: ")) {
            // The leading space matters: "install ok installed" matches, while "install ok
            // not-installed" and "deinstall ok config-files" do not.
            installed = PathText::endsWith(line, " installed");
        } else if (PathText::startsWith(line, "Version: ")) {
            current.version = std::string(line.substr(9));
        } else if (PathText::startsWith(line, "Installed-Size: ")) {
            // The field counts units of 1024 bytes, so 2048 becomes 2097152. A value that is no
            // number or is out of range throws, and the size stays unset.
            try {
                current.installedBytes = std::stoll(std::string(line.substr(16))) * 1024;
            } catch (...) {
            }
        }
        start = end + 1;
    }
    // The last stanza may end without an empty line, so it is stored here. If it was stored
    // already, current has no name and nothing happens.
    flush();
}

Index build(const HomeLayout& layout, Stamp stamp)
{
    Index index;
    index.stamp = stamp;
    const std::string info = layout.dpkgInfo();
    for (const auto& name : FolderListing::names(info)) {
        if (!PathText::endsWith(name, kListEnding))
            continue;
        // A list name may carry an architecture: "libfoo:amd64.list" gives "libfoo:amd64", and the
        // part before the colon, "libfoo", is the name that the status file uses.
        std::string package = name.substr(0, name.size() - kListEnding.size());
        const std::string listPath = info + "/" + name;
        auto text = fileio::readFile(listPath, kMaxListBytes, fileio::OverLimit::fail);
        if (!text)
            continue;
        bool shipsEntry = false;
        size_t start = 0;
        while (start < text->size()) {
            size_t end = text->find('\n', start);
            if (end == std::string::npos)
                end = text->size();
            const std::string_view line(text->data() + start, end - start);
            if (PathText::endsWith(line, ".desktop")) {
                // emplace keeps the first owner when several lists name the same entry.
                index.entryOwner.emplace(std::string(line), package.substr(0, package.find(':')));
                shipsEntry = true;
            }
            start = end + 1;
        }
        // Packages without a desktop entry are left out, which keeps the index small and lets
        // readStatus pass over them.
        if (!shipsEntry)
            continue;
        Package record;
        record.name = package.substr(0, package.find(':'));
        if (const int64_t written = mtimeNanos(listPath); written > 0)
            record.installed = std::chrono::system_clock::time_point(
                std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::nanoseconds(written)));
        index.packages.emplace(record.name, record);
    }
    readStatus(layout.dpkgStatus(), index);
    return index;
}

std::mutex& cacheLock()
{
    static std::mutex lock;
    return lock;
}

// One index per database folder, rebuilt when either database file changed.
std::map<std::string, std::shared_ptr<const Index>>& cache()
{
    static std::map<std::string, std::shared_ptr<const Index>> indexes;
    return indexes;
}

std::shared_ptr<const Index> indexFor(const HomeLayout& layout)
{
    const std::string key = layout.dpkgInfo();
    // The folder's own time moves when a file in it is added, removed or replaced by a rename, so
    // the lists need no check one by one. The stamp is taken before the build: a change made
    // meanwhile gives the next call a different stamp and a new build.
    const Stamp stamp{mtimeNanos(key), mtimeNanos(layout.dpkgStatus())};
    {
        std::lock_guard guard(cacheLock());
        if (auto it = cache().find(key); it != cache().end() && it->second->stamp == stamp)
            return it->second;
    }
    // Built without the lock, so lookups in other databases need not wait. Two threads may build
    // the same index, and the last one stored stays; a replaced index lives on until its last
    // reader lets go of it.
    auto fresh = std::make_shared<const Index>(build(layout, stamp));
    std::lock_guard guard(cacheLock());
    cache()[key] = fresh;
    return fresh;
}

} // namespace

std::optional<Package> ownerOfEntry(const HomeLayout& layout, const std::string& entryPath)
{
    const auto index = indexFor(layout);
    auto owner = index->entryOwner.find(entryPath);
    if (owner == index->entryOwner.end())
        return std::nullopt;
    auto package = index->packages.find(owner->second);
    if (package == index->packages.end())
        return Package{owner->second, {}, std::nullopt, std::nullopt};
    return package->second;
}

} // namespace zelvo::DpkgDatabase
