#include "platform/VolumeProbe.h"

#include "base/Shell.h"
#include "text/I18n.h"
#include "text/PathText.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include <sys/statvfs.h>
#include <unistd.h>

namespace zelvo::platform {

namespace sf = sysfiles;

namespace {

constexpr const char* kUdisksctl = "/usr/bin/udisksctl";
constexpr const char* kBusctl = "/usr/bin/busctl";
constexpr double kBluetoothTimeout = 12;
constexpr double kEjectTimeout = 30;

using PathText::startsWith;

// mountinfo writes blanks, tabs, newlines and backslashes in paths as \ooo.
std::string unescapeOctal(std::string_view s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 4 <= s.size()) {
            const auto d = s.substr(i + 1, 3);
            if (d.find_first_not_of("01234567") == std::string_view::npos) {
                out += static_cast<char>((d[0] - '0') * 64 + (d[1] - '0') * 8 + (d[2] - '0'));
                i += 3;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// udev writes unsafe characters of labels as \xHH.
std::string unescapeHex(std::string_view s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 4 <= s.size() && s[i + 1] == 'x') {
            const std::string hex(s.substr(i + 2, 2));
            if (hex.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos) {
                out += static_cast<char>(std::stoi(hex, nullptr, 16));
                i += 3;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

std::string lastPathPart(std::string_view path)
{
    const auto pos = path.rfind('/');
    return std::string(pos == std::string_view::npos ? path : path.substr(pos + 1));
}

std::string firstLine(std::string_view text)
{
    text = sf::trim(text);
    return std::string(text.substr(0, text.find('\n')));
}

} // namespace

std::shared_ptr<VolumeProbe> VolumeProbe::makeDefault() { return std::make_shared<LinuxVolumeProbe>(); }

std::vector<MountEntry> parseMountInfo(std::string_view text)
{
    std::vector<MountEntry> entries;
    for (auto line : sf::split(text, '\n')) {
        const auto f = sf::fields(line);
        // id parent major:minor root mountpoint options [optional fields...] - fstype source superoptions
        size_t dash = 6;
        while (dash < f.size() && f[dash] != "-")
            ++dash;
        if (f.size() < 5 || dash + 2 >= f.size())
            continue;
        MountEntry entry{unescapeOctal(f[4]), std::string(f[dash + 1]), unescapeOctal(f[dash + 2]), std::string(f[2])};
        for (auto option : sf::split(f[5], ','))
            entry.readOnly = entry.readOnly || option == "ro";
        entries.push_back(std::move(entry));
    }
    return entries;
}

int countConnectedBluetooth(std::string_view json)
{
    const auto doc = nlohmann::json::parse(json, nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("data"))
        return 0;
    auto objects = doc["data"];
    if (objects.is_array())
        objects = objects.empty() ? nlohmann::json() : objects[0];
    if (!objects.is_object())
        return 0;
    int count = 0;
    for (const auto& [path, interfaces] : objects.items()) {
        if (!interfaces.is_object() || !interfaces.contains("org.bluez.Device1"))
            continue;
        const auto& device = interfaces["org.bluez.Device1"];
        if (!device.is_object() || !device.contains("Connected"))
            continue;
        const auto& connected = device["Connected"];
        const auto& value = connected.is_object() && connected.contains("data") ? connected["data"] : connected;
        if (value.is_boolean() && value.get<bool>())
            ++count;
    }
    return count;
}

std::vector<MountEntry> LinuxVolumeProbe::mounts() const
{
    auto text = sf::read(m_roots.proc + "/self/mountinfo");
    return text ? parseMountInfo(*text) : std::vector<MountEntry>{};
}

std::optional<StatfsReading> LinuxVolumeProbe::statfs(const std::string& path)
{
    struct statvfs st {};
    if (::statvfs(path.c_str(), &st) != 0)
        return std::nullopt;
    const uint64_t unit = st.f_frsize ? st.f_frsize : st.f_bsize;
    int64_t total = 0;
    int64_t free = 0;
    int64_t used = 0;
    // Counts that do not fit in signed 64 bits are no usable reading. As df counts them: what is
    // used is what is not free; the blocks kept for root are neither used nor available.
    if (__builtin_mul_overflow(static_cast<uint64_t>(st.f_blocks), unit, &total)
        || __builtin_mul_overflow(static_cast<uint64_t>(st.f_bavail), unit, &free)
        || __builtin_mul_overflow(static_cast<uint64_t>(st.f_blocks - std::min(st.f_bfree, st.f_blocks)), unit, &used)
        || total <= 0)
        return std::nullopt;
    return StatfsReading{total, free, used};
}

std::optional<std::string> LinuxVolumeProbe::blockDevice(const std::string& source) const
{
    if (!startsWith(source, "/dev/"))
        return std::nullopt;
    // Links such as /dev/mapper/x or /dev/disk/by-uuid/y name the kernel's device (dm-0, sdb1).
    const std::string name = lastPathPart(sf::realPath(source).value_or(source));
    const std::string dir = m_roots.sys + "/class/block/" + name;
    if (!sf::isDirectory(dir))
        return std::nullopt;
    return dir;
}

namespace {

// File systems a person keeps files on; snaps, images, RAM disks and kernel views are no volumes to list.
bool isStorageFileSystem(std::string_view type)
{
    static constexpr std::string_view types[] = {
        "ext2", "ext3", "ext4", "vfat", "exfat", "ntfs", "ntfs3", "fuseblk", "btrfs", "xfs", "f2fs", "iso9660",
        "udf", "hfsplus", "hfs", "apfs", "jfs", "reiserfs", "nilfs2", "zfs", "msdos", "fuse.exfat", "fuse.ntfs-3g"};
    return std::find(std::begin(types), std::end(types), type) != std::end(types);
}

} // namespace

bool LinuxVolumeProbe::isExternal(const MountEntry& entry) const
{
    if (entry.mountPoint == "/" || !isStorageFileSystem(entry.fsType))
        return false;
    // Desktop automounters place removable media here.
    if (startsWith(entry.mountPoint, "/media/") || startsWith(entry.mountPoint, "/run/media/"))
        return true;
    auto dev = blockDevice(entry.source);
    if (!dev)
        return false;
    // A partition carries no removable flag of its own; its disk (the parent folder) does.
    if (sf::readInt(*dev + "/removable").value_or(0) == 1 || sf::readInt(*dev + "/../removable").value_or(0) == 1)
        return true;
    return sf::realPath(*dev).value_or("").find("/usb") != std::string::npos;
}

std::vector<std::string> LinuxVolumeProbe::externalMountPoints()
{
    std::vector<std::string> points;
    for (const auto& entry : mounts()) {
        if (!isExternal(entry))
            continue;
        if (std::find(points.begin(), points.end(), entry.mountPoint) == points.end())
            points.push_back(entry.mountPoint);
    }
    return points;
}

std::optional<std::string> LinuxVolumeProbe::volumeName(const std::string& mountPoint)
{
    std::optional<std::string> source;
    for (const auto& entry : mounts())
        if (entry.mountPoint == mountPoint)
            source = entry.source; // the last mount over a point is the visible one
    if (!source || !startsWith(*source, "/"))
        return std::nullopt;
    const auto device = sf::realPath(*source).value_or(*source);
    const std::string labels = m_roots.dev + "/disk/by-label";
    for (const auto& label : sf::list(labels)) {
        if (sf::realPath(labels + "/" + label) == device)
            return unescapeHex(label);
    }
    // Unlabelled: the model of the disk that holds it (a partition's disk is its parent folder;
    // a mapped device's disk is the one it sits on).
    auto dev = blockDevice(*source);
    if (!dev)
        return std::nullopt;
    std::vector<std::string> candidates{*dev, *dev + "/.."};
    for (const auto& below : sf::list(*dev + "/slaves"))
        for (const std::string& d : {*dev + "/slaves/" + below, *dev + "/slaves/" + below + "/.."})
            candidates.push_back(d);
    for (const auto& dir : candidates) {
        auto model = sf::readTrimmed(dir + "/device/model");
        if (model && !model->empty())
            return model;
    }
    return std::nullopt;
}

EjectOutcome LinuxVolumeProbe::eject(const std::string& mountPoint)
{
    std::optional<std::string> source;
    for (const auto& entry : mounts())
        if (entry.mountPoint == mountPoint)
            source = entry.source;
    if (!source || !startsWith(*source, "/dev/"))
        return {false, L("该卷已不再挂载。")};
    if (::access(kUdisksctl, X_OK) != 0)
        return {false, L("系统缺少推出磁盘所需的 udisksctl。")};
    // The device goes in as one "--block-device=" argument, so no name can pass for an option.
    const auto unmounted = Shell::run(kUdisksctl, {"unmount", "--block-device=" + *source, "--no-user-interaction"}, kEjectTimeout);
    if (!unmounted.ok()) {
        auto message = firstLine(unmounted.stderr);
        return {false, message.empty() ? L("推出失败。") : message};
    }
    // Power the whole disk down when it is one the user can pull out; a disk still in use by
    // another of its partitions refuses, which leaves it merely unmounted.
    if (auto dev = blockDevice(*source)) {
        std::string disk = *dev;
        if (sf::read(*dev + "/partition"))
            disk = sf::realPath(*dev + "/..").value_or(*dev);
        if (sf::readInt(disk + "/removable").value_or(0) == 1 || sf::realPath(disk).value_or("").find("/usb") != std::string::npos)
            Shell::run(kUdisksctl, {"power-off", "--block-device=/dev/" + lastPathPart(disk), "--no-user-interaction"}, kEjectTimeout);
    }
    return {true, std::nullopt};
}

int LinuxVolumeProbe::bluetoothConnectedCount()
{
    if (::access(kBusctl, X_OK) != 0)
        return 0;
    const auto result = Shell::run(kBusctl,
        {"--system", "--json=short", "call", "org.bluez", "/", "org.freedesktop.DBus.ObjectManager", "GetManagedObjects"},
        kBluetoothTimeout);
    return countConnectedBluetooth(result.stdout);
}

} // namespace zelvo::platform
