/*
 * Turns the volume probe's figures into the root disk's usage, a list of external devices and
 * eject results. Slowly changing values sit in one shared Caches object that resetCaches replaces
 * whole. externalDevices has to run before eject, because it fills the set of mount points that
 * eject accepts. The lock covers just the cache pointer and that set, and is not held while the
 * probe works.
 */
#include "monitor/DiskMetrics.h"

#include "base/Cached.h"
#include "platform/VolumeProbe.h"
#include "text/I18n.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <utility>

namespace zelvo::DiskMetrics {

namespace {

using Capacity = std::optional<std::pair<int64_t, int64_t>>;

// The numbers are lifetimes in seconds. With an infinite one the volume name does not age out; it
// is read anew only after resetCaches.
struct Caches {
    Cached<Capacity> importantCapacity{15};
    Cached<std::string> rootName{std::numeric_limits<double>::infinity()};
    Cached<int> bluetooth{120};
};

std::mutex g_lock; // guards g_caches (the pointer) and g_listed
std::shared_ptr<Caches> g_caches = std::make_shared<Caches>();
std::set<std::string> g_listed;

// Hands out a shared pointer, so a caller still using the old object keeps it alive when
// resetCaches swaps in another.
std::shared_ptr<Caches> caches()
{
    std::lock_guard lock(g_lock);
    return g_caches;
}

bool isBackupVolume(const std::string& name)
{
    // Matches anywhere in the name and in either case, so "TimeMachine" and "My Backups" both
    // count.
    static const std::regex pattern(R"(time\s*machine|backup)", std::regex::icase);
    return std::regex_search(name, pattern);
}

// A path ending in a slash gives an empty name, which externalDevices skips.
std::string lastComponent(const std::string& path)
{
    const auto pos = path.find_last_of('/');
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

} // namespace

std::optional<StatfsUsage> statfsUsage(const std::string& path)
{
    auto reading = platform::VolumeProbe::current()->statfs(path);
    if (!reading || reading->total <= 0)
        return std::nullopt;
    return StatfsUsage{reading->total, reading->free, reading->used};
}

DiskUsage rootUsage()
{
    const auto strict = statfsUsage("/");
    const int64_t strictFree = strict ? strict->free : 0;
    const auto capacity = caches()->importantCapacity.get([] {
        // A total of zero or less counts as no answer, which sends rootUsage to the statfs
        // figures.
        auto c = platform::VolumeProbe::current()->importantCapacity("/");
        return c && c->first > 0 ? c : Capacity{};
    });

    DiskUsage usage = DiskUsage::empty(); // mount point "/"
    int64_t total = 0;
    int64_t free = strictFree;
    usage.capacitySource = DiskCapacitySource::statfs;
    if (!capacity) {
        total = strict ? strict->total : 0;
    } else {
        total = capacity->first;
        // When the total is known but its free figure is below 1, the total is still used while
        // free space and source stay those of statfs.
        if (capacity->second >= 1) {
            usage.capacitySource = DiskCapacitySource::native;
            // Taking the larger value keeps free space from falling below the strict figure. With
            // total 500, free 120 and strict free 100, used is 380, purgeable 20 and the share 76
            // percent.
            free = std::max(capacity->second, strictFree);
        }
    }
    usage.name = rootVolumeName();
    usage.totalBytes = total;
    usage.usedBytes = std::max<int64_t>(total - free, 0);
    usage.freeBytes = free;
    usage.strictFreeBytes = strictFree;
    usage.purgeableBytes = std::max<int64_t>(free - strictFree, 0);
    usage.usedPercent = total >= 1 ? static_cast<int>(std::round(static_cast<double>(usage.usedBytes) / static_cast<double>(total) * 100.0)) : 0;
    // The file system's own figures, as df shows them: the blocks it keeps for root are neither
    // used nor free, and the share is of what the user can have, rounded up.
    if (usage.capacitySource == DiskCapacitySource::statfs && strict && strict->used >= 0) {
        usage.usedBytes = strict->used;
        const int64_t usable = strict->used + free;
        // Adding usable - 1 before the integer division rounds up: 301 used and 699 free give
        // 31099 / 1000 = 31, not 30. An unknown used value of -1 does not get here and leaves the
        // figures computed above.
        usage.usedPercent = usable >= 1 ? static_cast<int>((strict->used * 100 + usable - 1) / usable) : 0;
    }
    return usage;
}

std::string rootVolumeName()
{
    // Empty when the disk names nothing; it is then shown as the system disk in the interface language.
    return caches()->rootName.get([] { return platform::VolumeProbe::current()->volumeName("/").value_or(""); });
}

std::vector<ExternalDevice> externalDevices()
{
    auto probe = platform::VolumeProbe::current();
    const std::string rootName = rootVolumeName();
    std::vector<std::pair<std::string, std::string>> volumes; // name, mount point
    for (const auto& point : probe->externalMountPoints())
        volumes.emplace_back(lastComponent(point), point);
    // Compares names only; volumes of the same name keep the order in which the probe gave them.
    std::stable_sort(volumes.begin(), volumes.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    std::vector<ExternalDevice> devices;
    for (const auto& [name, path] : volumes) {
        // The probe lists only storage file systems; hidden mount folders stay out.
        if (name.empty() || (!rootName.empty() && name == rootName) || name.starts_with("."))
            continue;
        auto usage = statfsUsage(path);
        // A volume whose size cannot be read is left out of the list, and so cannot be ejected
        // either.
        if (!usage)
            continue;
        const bool backup = isBackupVolume(name);
        devices.push_back(ExternalDevice{
            .id = path,
            .name = name,
            .mountPoint = path,
            .kind = backup ? DeviceKind::timeMachine : DeviceKind::disk,
            .totalBytes = usage->total,
            .freeBytes = usage->free,
            .removable = true,
            .ejectable = !backup,
        });
    }
    std::lock_guard lock(g_lock);
    // The set is rebuilt from this listing, so a volume that has gone since the last one is no
    // longer accepted by eject. Backup volumes are listed but do not enter it.
    g_listed.clear();
    for (const auto& d : devices)
        if (d.ejectable)
            g_listed.insert(d.mountPoint);
    return devices;
}

EjectResult eject(const std::string& mountPoint)
{
    {
        std::lock_guard lock(g_lock);
        if (!g_listed.contains(mountPoint))
            return {false, L("这个设备不在可推出的列表中。")};
    }
    auto outcome = platform::VolumeProbe::current()->eject(mountPoint);
    // A failed eject leaves the mount point in the set, so it can be tried again; after a success
    // it needs a new listing.
    if (outcome.ok) {
        std::lock_guard lock(g_lock);
        g_listed.erase(mountPoint);
    }
    return {outcome.ok, outcome.error};
}

int bluetoothCount()
{
    return caches()->bluetooth.get([] { return platform::VolumeProbe::current()->bluetoothConnectedCount(); });
}

void resetCaches()
{
    // Pointer and set change under one lock. Afterwards eject refuses every mount point until
    // externalDevices has run again.
    std::lock_guard lock(g_lock);
    g_caches = std::make_shared<Caches>();
    g_listed.clear();
}

} // namespace zelvo::DiskMetrics
