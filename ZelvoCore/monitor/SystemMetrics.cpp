#include "monitor/SystemMetrics.h"

#include "base/Cached.h"
#include "platform/HomeLayout.h"
#include "platform/SystemProbe.h"
#include "text/Format.h"
#include "text/I18n.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace zelvo::SystemMetrics {

namespace {

struct ModelRow {
    const char* identifier;
    const char* name;
};

constexpr ModelRow kModels[] = {
    {"Mac14,3", "Mac mini (M2)"},
    {"Mac14,12", "Mac mini (M2 Pro)"},
    {"Mac14,2", "MacBook Air (M2)"},
    {"Mac14,15", "MacBook Air (M2)"},
    {"Mac14,5", "MacBook Pro (M2 Max)"},
    {"Mac14,6", "MacBook Pro (M2 Max)"},
    {"Mac14,9", "MacBook Pro (M2 Pro)"},
    {"Mac14,10", "MacBook Pro (M2 Pro)"},
    {"Mac15,3", "MacBook Pro (M3)"},
    {"Mac15,4", "iMac (M3)"},
    {"Mac15,5", "iMac (M3)"},
    {"Mac15,6", "MacBook Pro (M3 Pro)"},
    {"Mac15,7", "MacBook Pro (M3 Pro)"},
    {"Mac15,8", "MacBook Pro (M3 Max)"},
    {"Mac15,9", "MacBook Pro (M3 Max)"},
    {"Mac15,10", "MacBook Pro (M3 Max)"},
    {"Mac15,11", "MacBook Pro (M3 Max)"},
    {"Mac15,12", "MacBook Air (M3)"},
    {"Mac15,13", "MacBook Air (M3)"},
    {"Mac16,1", "MacBook Pro (M4)"},
    {"Mac16,5", "MacBook Pro (M4 Max)"},
    {"Mac16,10", "Mac mini (M4)"},
    {"Mac16,11", "Mac mini (M4 Pro)"},
    {"iMac21,1", "iMac 24\" (M1)"},
    {"iMac21,2", "iMac 24\" (M1)"},
    {"MacBookPro18,1", "MacBook Pro 16\" (M1 Pro)"},
    {"MacBookPro18,2", "MacBook Pro 16\" (M1 Max)"},
    {"MacBookPro18,3", "MacBook Pro 14\" (M1 Pro)"},
    {"MacBookPro18,4", "MacBook Pro 14\" (M1 Max)"},
    {"MacBookAir10,1", "MacBook Air (M1)"},
    {"Macmini9,1", "Mac mini (M1)"},
};

struct ReleaseRow {
    int major;
    const char* name;
};

constexpr ReleaseRow kReleases[] = {
    {27, "Golden Gate"}, {26, "Tahoe"}, {15, "Sequoia"}, {14, "Sonoma"},
    {13, "Ventura"}, {12, "Monterey"}, {11, "Big Sur"}, {10, "Catalina"},
};

} // namespace

Info readInfo()
{
    auto probe = platform::SystemProbe::current();
    Info info;
    // Empty when the firmware names nothing: the interface then says "Computer" in its language.
    info.model = probe->machineModel().value_or("");
    info.chip = probe->processorName().value_or("");
    info.modelName = modelName(info.model);
    if (auto memory = probe->memory())
        info.memoryTotalBytes = memory->totalBytes;
    // The version numbers of this system have no release-name table; it names itself.
    info.osVersion = probe->osDisplayName();
    return info;
}

namespace {

std::string errnoReason(int error)
{
    switch (error) {
    case EPERM: return "EPERM";
    case ENOENT: return "ENOENT";
    default: return "EACCES";
    }
}

ProbeEntry probe(const std::string& path)
{
    auto fail = [&](int error) { return ProbeEntry{path, false, errnoReason(error)}; };
    if (::access(path.c_str(), R_OK) != 0)
        return fail(errno);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return fail(errno);
    if (S_ISDIR(st.st_mode)) {
        DIR* d = ::opendir(path.c_str());
        if (!d)
            return fail(errno);
        ::closedir(d);
    } else {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return fail(errno);
        ::close(fd);
    }
    return ProbeEntry{path, true, "ok"};
}

} // namespace

Info info()
{
    // Machine identity never changes while the process runs.
    static const Info cached = readInfo();
    return cached;
}

BatteryStats battery()
{
    static Cached<BatteryStats> cache(60);
    return cache.get([] { return platform::SystemProbe::current()->battery(); });
}

std::optional<std::string> sysctlString(const std::string& name)
{
    return platform::SystemProbe::current()->sysctlString(name);
}

std::string modelName(const std::string& model)
{
    for (const auto& row : kModels)
        if (model == row.identifier)
            return row.name;
    return model;
}

std::string machineLine(const std::string& model, const std::string& chip, int64_t memoryTotalBytes)
{
    const std::string memory = Format::bytes(static_cast<double>(memoryTotalBytes), 0);
    const std::string name = model.empty() ? L("电脑") : model;
    return name + " (" + (chip.empty() ? memory : chip + " · " + memory) + ")";
}

std::string osDisplay(int major, int minor, int patch)
{
    std::string version = std::to_string(major) + "." + std::to_string(minor);
    if (patch > 0)
        version += "." + std::to_string(patch);
    for (const auto& row : kReleases) {
        if (row.major <= major)
            return "macOS " + (major >= 11 ? std::to_string(major) : version) + " " + row.name;
    }
    return "macOS " + version;
}

std::vector<std::string> fdaProbePaths()
{
    // The places a privacy protection would keep from other programs: the recent-files list, a
    // browser's profiles and cache, the keyrings, mail and calendars, the sandboxed apps' homes
    // and the system's authorisation rules.
    const HomeLayout layout = HomeLayout::current();
    return {
        layout.dataHome + "/recently-used.xbel",
        layout.mozillaHome(),
        layout.dataHome + "/keyrings",
        layout.cacheHome + "/mozilla",
        layout.thunderbirdHome(),
        layout.dataHome + "/evolution",
        layout.flatpakAppData(),
        layout.systemRoot + "/var/lib/polkit-1",
    };
}

std::vector<ProbeEntry> fdaProbeReport()
{
    std::vector<ProbeEntry> report;
    for (const auto& path : fdaProbePaths())
        report.push_back(probe(path));
    return report;
}

std::vector<LockedPlace> lockedPlaces(const HomeLayout& layout)
{
    // The junk scan's places outside the home: the system owns them, and a user who may not write
    // in one cannot remove what is in it (the scan and the clean skip such files).
    const std::pair<LockedPlace::Kind, std::string> places[] = {
        {LockedPlace::Kind::systemLogs, layout.systemLogs()},
        {LockedPlace::Kind::crashReports, layout.systemCrashReports()},
    };
    std::vector<LockedPlace> locked;
    for (const auto& [kind, path] : places) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(path.c_str(), W_OK | X_OK) != 0)
            locked.push_back({kind, path});
    }
    return locked;
}

PermissionsStatus permissions()
{
    PermissionsStatus status;
    if (AppPaths::demoHome()) {
        status.fullDiskAccess = true;
    } else if (!platform::SystemProbe::current()->hasPrivacyProtection()) {
        // Nothing withholds other applications' data from the user's own processes here.
        status.fullDiskAccess = true;
    } else {
        for (const auto& entry : fdaProbeReport())
            status.fullDiskAccess = status.fullDiskAccess || entry.readable;
    }
    const HomeLayout layout = HomeLayout::current();
    // The user's data folder, where applications keep what the uninstaller removes.
    status.canWriteLibrary = ::access(layout.dataHome.c_str(), W_OK) == 0;
    status.lockedPlaces = lockedPlaces(layout);
    if (!platform::SystemProbe::current()->hasPrivacyProtection()) {
        // No grant exists to speak of; say what keeps files out here instead.
        status.detail = L("本应用以你的账户运行：你的账户能读取的文件它都能扫描，无需另外授权；系统文件和其他用户的文件受文件权限保护，会自动排除。");
        return status;
    }
    status.detail = status.fullDiskAccess
        ? L("已获得文件访问权限，可清理应用数据类残留；受系统保护的部分会自动排除。")
        : L("未获得文件访问权限，应用数据类残留将无法删除。请在桌面环境的隐私设置中允许本应用访问文件，然后重启本应用（授权对新启动的进程生效）。");
    return status;
}

} // namespace zelvo::SystemMetrics
