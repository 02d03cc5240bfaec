/*
 * Tests disk figures at two levels. The DiskMetrics cases mostly install an in-memory probe and
 * assert what is derived from its canned readings: sizes, percentages, device kinds, permission to
 * eject and a reused count. The VolumeProbe cases run the Linux probe on a mount table, sysfs and
 * dev tree written into a fixture directory, or hand text straight to a parser. The last case uses
 * no fake and compares the results with the df of the running machine. DiskMetrics keeps state
 * between calls, so its cases reset the caches before they ask for anything.
 */
#include "monitor/DiskMetrics.h"
#include "platform/VolumeProbe.h"

#include "SysFixtureTree.h"
#include "base/Shell.h"

#include <filesystem>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

using namespace zelvo;
using platform::LinuxVolumeProbe;

namespace {

// Tests fill the fields and the overrides hand them back unchanged. Two members record instead,
// ejected and bluetoothQueries, so that a test can tell whether a call got through to the probe at
// all.
struct FakeVolumes : platform::VolumeProbe {
    std::map<std::string, platform::StatfsReading> readings;
    std::optional<std::pair<int64_t, int64_t>> capacity;
    std::optional<std::string> rootName;
    std::vector<std::string> mounts;
    std::vector<std::string> ejected;
    int bluetooth = 0;
    int bluetoothQueries = 0;

    std::optional<platform::StatfsReading> statfs(const std::string& path) override
    {
        auto it = readings.find(path);
        // A path without a reading yields nullopt, which is how a test plays a mount whose statfs
        // fails.
        return it == readings.end() ? std::nullopt : std::optional(it->second);
    }
    std::optional<std::pair<int64_t, int64_t>> importantCapacity(const std::string&) override { return capacity; }
    std::optional<std::string> volumeName(const std::string&) override { return rootName; }
    std::vector<std::string> externalMountPoints() override { return mounts; }
    platform::EjectOutcome eject(const std::string& mountPoint) override
    {
        ejected.push_back(mountPoint);
        // Ejecting succeeds for whatever path is given, so a refusal seen by a test must have come
        // from DiskMetrics.
        return {true, std::nullopt};
    }
    int bluetoothConnectedCount() override
    {
        ++bluetoothQueries;
        return bluetooth;
    }
};

// The order of the members matters: guard takes fake, so fake has to be built first. The
// destructor body runs before the members are destroyed, so the caches are emptied while the fake
// still exists and its figures do not reach the next test.
struct Fixture {
    std::shared_ptr<FakeVolumes> fake = std::make_shared<FakeVolumes>();
    platform::VolumeProbe::Scoped guard{fake};
    Fixture() { DiskMetrics::resetCaches(); }
    ~Fixture() { DiskMetrics::resetCaches(); }
};

} // namespace

TEST(DiskMetrics, RootUsageFromStatfs)
{
    Fixture f;
    f.fake->readings["/"] = {1'000'000'000'000, 123'456'789'000};
    const auto u = DiskMetrics::rootUsage();
    EXPECT_EQ(u.name, "");
    EXPECT_EQ(u.mountPoint, "/");
    EXPECT_EQ(u.totalBytes, 1'000'000'000'000);
    EXPECT_EQ(u.freeBytes, 123'456'789'000);
    EXPECT_EQ(u.strictFreeBytes, 123'456'789'000);
    // With no third figure in the reading, used is total minus free. Here that is 87.65 percent of
    // the total, shown as 88.
    EXPECT_EQ(u.usedBytes, 876'543'211'000);
    EXPECT_EQ(u.purgeableBytes, 0);
    EXPECT_EQ(u.usedPercent, 88);
    EXPECT_EQ(u.capacitySource, DiskCapacitySource::statfs);
}

TEST(DiskMetrics, RootUsageWithImportantCapacity)
{
    struct Row { const char* name; std::optional<std::pair<int64_t, int64_t>> capacity; int64_t free; DiskCapacitySource source; int64_t purgeable; };
    // The reading stays at 1000 total and 400 free. An important figure above zero makes the
    // source native, and the larger free figure wins: 600 gives 600 free with 600 - 400 = 200
    // purgeable, while 300 leaves 400 free and nothing purgeable. Zero, -1 and no pair fall back
    // to statfs.
    const Row rows[] = {
        {"larger important figure", std::pair<int64_t, int64_t>{1000, 600}, 600, DiskCapacitySource::native, 200},
        {"important below statfs", std::pair<int64_t, int64_t>{1000, 300}, 400, DiskCapacitySource::native, 0},
        {"important zero", std::pair<int64_t, int64_t>{1000, 0}, 400, DiskCapacitySource::statfs, 0},
        {"important missing", std::pair<int64_t, int64_t>{1000, -1}, 400, DiskCapacitySource::statfs, 0},
        {"no capacity", std::nullopt, 400, DiskCapacitySource::statfs, 0},
    };
    for (const auto& r : rows) {
        // A new fixture for each row clears the caches, so one row's figures cannot answer for the
        // next.
        Fixture f;
        f.fake->readings["/"] = {1000, 400};
        f.fake->capacity = r.capacity;
        const auto u = DiskMetrics::rootUsage();
        EXPECT_EQ(u.freeBytes, r.free) << r.name;
        EXPECT_EQ(u.capacitySource, r.source) << r.name;
        EXPECT_EQ(u.purgeableBytes, r.purgeable) << r.name;
        EXPECT_EQ(u.usedBytes, 1000 - r.free) << r.name;
    }

    // This fake has no reading for the root. The total is then 0, and the percentage must come out
    // as 0 instead of dividing by it.
    Fixture none;
    const auto u = DiskMetrics::rootUsage();
    EXPECT_EQ(u.totalBytes, 0);
    EXPECT_EQ(u.usedPercent, 0);
    EXPECT_EQ(u.capacitySource, DiskCapacitySource::statfs);
}

TEST(DiskMetrics, ExternalDevicesFilteredSortedAndKinded)
{
    Fixture f;
    f.fake->rootName = "System";
    // Three of these eight must drop out: .hidden for its leading dot, System for sharing the root
    // volume's name, and Gone because it gets no reading below.
    f.fake->mounts = {"/media/u/Zeta", "/media/u/Time Machine Backups", "/run/media/u/My BACKUP", "/media/u/.hidden",
        "/media/u/System", "/mnt/TimeMachine", "/media/u/Alpha", "/media/u/Gone"};
    for (const auto& m : f.fake->mounts)
        if (m != "/media/u/Gone")
            f.fake->readings[m] = {1000, 250};
    const auto devices = DiskMetrics::externalDevices();
    std::vector<std::string> names;
    for (const auto& d : devices)
        names.push_back(d.name);
    // Names are the last part of the mount point, and the list is sorted by them, not kept in
    // mount order.
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "My BACKUP", "Time Machine Backups", "TimeMachine", "Zeta"}));
    for (const auto& d : devices) {
        // Backup volumes are known by name, whatever the case or spacing: "My BACKUP" and
        // "TimeMachine" both count. They get their own kind and may not be ejected.
        const bool backup = d.name != "Alpha" && d.name != "Zeta";
        EXPECT_EQ(d.kind, backup ? DeviceKind::timeMachine : DeviceKind::disk) << d.name;
        EXPECT_EQ(d.ejectable, !backup) << d.name;
        EXPECT_TRUE(d.removable);
        EXPECT_EQ(d.id, d.mountPoint);
        EXPECT_EQ(d.totalBytes, 1000);
        EXPECT_EQ(d.freeBytes, 250);
    }
}

TEST(DiskMetrics, EjectOnlyListedVolumes)
{
    Fixture f;
    f.fake->mounts = {"/media/u/Stick", "/media/u/Backup"};
    f.fake->readings["/media/u/Stick"] = {1000, 10};
    f.fake->readings["/media/u/Backup"] = {1000, 10};

    auto refused = DiskMetrics::eject("/media/u/Stick"); // not listed yet
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.error.has_value());
    // Called for its side effect: listing the devices is what makes Stick acceptable to the eject
    // below.
    DiskMetrics::externalDevices();
    EXPECT_FALSE(DiskMetrics::eject("/").ok);
    EXPECT_FALSE(DiskMetrics::eject("/media/u/Backup").ok); // backups are not ejectable
    EXPECT_TRUE(DiskMetrics::eject("/media/u/Stick").ok);
    // Three refusals and one success leave a single entry, so the refused paths never reached the
    // probe.
    EXPECT_EQ(f.fake->ejected, (std::vector<std::string>{"/media/u/Stick"}));
}

TEST(DiskMetrics, BluetoothCountIsReused)
{
    Fixture f;
    f.fake->bluetooth = 3;
    EXPECT_EQ(DiskMetrics::bluetoothCount(), 3);
    // The second call must still answer 3 although the fake now says 5, with one query made in
    // total.
    f.fake->bluetooth = 5;
    EXPECT_EQ(DiskMetrics::bluetoothCount(), 3);
    EXPECT_EQ(f.fake->bluetoothQueries, 1);
}

TEST(VolumeProbe, MountTableAndExternalVolumes)
{
    SysFixtureTree t;
    // The kernel writes a space in a mount point as octal \040, and the probe has to decode it.
    // sdb1 gets no sysfs entry below, so My Stick must qualify without one. The malformed last row
    // must be passed over without losing the others.
    t.write("proc/self/mountinfo",
        "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
        "40 28 8:17 / /media/u/My\\040Stick rw,nosuid shared:1 - vfat /dev/sdb1 rw\n"
        "41 28 8:33 / /mnt/usbdisk rw - ext4 /dev/sdc1 rw\n"
        "42 28 8:49 / /mnt/cardreader rw - ext4 /dev/mmcblk0p1 rw\n"
        "43 28 8:1 / /home rw - ext4 /dev/sda1 rw\n"
        "44 28 0:50 / /run/user/1000 rw - tmpfs tmpfs rw\n"
        // Not volumes a person keeps files on, though mounted where removable media go.
        "45 28 7:1 / /media/u/core22 ro - squashfs /dev/loop1 ro\n"
        "46 28 0:51 / /media/u/scratch rw - tmpfs tmpfs rw\n"
        "47 28 0:52 / /run/media/u/merged rw - overlay overlay rw\n"
        "bogus line\n");
    // sdc sits on a USB bus; mmcblk0 is a removable card; sda is an internal disk.
    t.mkdir("sys/devices/pci0000:00/usb1/1-1/host6/block/sdc/sdc1");
    // This flag reads 0 for sda as well, so it cannot tell the USB disk from the internal one; the
    // usb1 step in the device path can.
    t.write("sys/devices/pci0000:00/usb1/1-1/host6/block/sdc/removable", "0\n");
    t.write("sys/devices/platform/mmc/block/mmcblk0/removable", "1\n");
    t.mkdir("sys/devices/platform/mmc/block/mmcblk0/mmcblk0p1");
    t.write("sys/devices/pci0000:00/ata1/block/sda/removable", "0\n");
    t.mkdir("sys/devices/pci0000:00/ata1/block/sda/sda1");
    t.mkdir("sys/class/block");
    // As in a real sysfs, the class entry is a link into the device tree. Resolving sdc1 leads to
    // .../block/sdc/sdc1, whose parent is the disk that holds the removable file.
    std::filesystem::create_directory_symlink(t.path("sys/devices/pci0000:00/usb1/1-1/host6/block/sdc/sdc1"), t.path("sys/class/block/sdc1"));
    std::filesystem::create_directory_symlink(t.path("sys/devices/platform/mmc/block/mmcblk0/mmcblk0p1"), t.path("sys/class/block/mmcblk0p1"));
    std::filesystem::create_directory_symlink(t.path("sys/devices/pci0000:00/ata1/block/sda/sda1"), t.path("sys/class/block/sda1"));

    LinuxVolumeProbe probe({t.proc(), t.sys(), t.etc(), t.path("dev")});
    // The order is that of the mount table, not alphabetical.
    EXPECT_EQ(probe.externalMountPoints(), (std::vector<std::string>{"/media/u/My Stick", "/mnt/usbdisk", "/mnt/cardreader"}));
    EXPECT_EQ(probe.volumeName("/"), std::nullopt);
    EXPECT_FALSE(probe.eject("/media/u/Elsewhere").ok);
    EXPECT_FALSE(probe.statfs(t.path("missing")));
    // The path is a real directory of the fixture, so the size is that of whatever file system
    // holds it, and only a positive total can be expected.
    auto here = probe.statfs(t.path("proc"));
    ASSERT_TRUE(here);
    EXPECT_GT(here->total, 0);

    // \134 is a backslash and \011 a tab. This row has no optional field before the dash, while My
    // Stick's has shared:1, so type and source must be found from the dash and not by a fixed
    // column.
    const auto entries = platform::parseMountInfo("40 28 8:17 / /media/a\\134b\\011c rw - vfat /dev/sdb1 rw\n");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].mountPoint, "/media/a\\b\tc");
    EXPECT_EQ(entries[0].fsType, "vfat");
    EXPECT_EQ(entries[0].source, "/dev/sdb1");
}

TEST(VolumeProbe, RootVolumeLabel)
{
    SysFixtureTree t;
    t.write("dev/vda2", "");
    t.mkdir("dev/disk/by-label");
    // Label links write a space as \x20. The link leads to the device node, so the label is found
    // by matching that node with the source of the root mount.
    std::filesystem::create_symlink(t.path("dev/vda2"), t.path("dev/disk/by-label/Work\\x20Disk"));
    t.write("proc/self/mountinfo", "28 1 254:0 / / rw - ext4 " + t.path("dev/vda2") + " rw\n");
    LinuxVolumeProbe probe({t.proc(), t.sys(), t.etc(), t.path("dev")});
    EXPECT_EQ(probe.volumeName("/"), "Work Disk");
    // An overlay has no device node to match, so the label link still present must not be used.
    // The same probe object sees the change, so the table is read again on each call.
    t.write("proc/self/mountinfo", "28 1 254:0 / / rw - overlay overlay rw\n");
    EXPECT_EQ(probe.volumeName("/"), std::nullopt);
}

TEST(VolumeProbe, AnUnlabelledRootIsNamedByItsDisksModel)
{
    SysFixtureTree t;
    // An empty label folder forces the fallback to the model.
    t.mkdir("dev/disk/by-label");
    // A partition: the model is its disk's.
    t.mkdir("sys/devices/pci0000:00/nvme/nvme0/nvme0n1/nvme0n1p2");
    // The model file is padded with spaces and ends in a newline; both must be trimmed from the
    // name.
    t.write("sys/devices/pci0000:00/nvme/nvme0/nvme0n1/device/model", "Samsung SSD 980 PRO 1TB   \n");
    t.mkdir("sys/class/block");
    std::filesystem::create_directory_symlink(t.path("sys/devices/pci0000:00/nvme/nvme0/nvme0n1/nvme0n1p2"),
                                              t.path("sys/class/block/nvme0n1p2"));
    t.write("proc/self/mountinfo", "28 1 259:2 / / rw - ext4 /dev/nvme0n1p2 rw\n");
    LinuxVolumeProbe probe({t.proc(), t.sys(), t.etc(), t.path("dev")});
    EXPECT_EQ(probe.volumeName("/"), "Samsung SSD 980 PRO 1TB");

    // A mapped device (LVM, encryption): the model of the disk beneath it.
    t.mkdir("sys/devices/virtual/block/dm-0/slaves");
    t.mkdir("sys/devices/pci0000:00/ata1/block/sda/sda3");
    t.write("sys/devices/pci0000:00/ata1/block/sda/device/model", "WDC WD10EZEX-08W\n");
    // The path to follow is dm-0, its slaves entry sda3, the real directory sda/sda3, then the
    // parent sda, where device/model lies.
    std::filesystem::create_directory_symlink(t.path("sys/devices/pci0000:00/ata1/block/sda/sda3"),
                                              t.path("sys/devices/virtual/block/dm-0/slaves/sda3"));
    std::filesystem::create_directory_symlink(t.path("sys/devices/virtual/block/dm-0"), t.path("sys/class/block/dm-0"));
    t.write("proc/self/mountinfo", "28 1 254:0 / / rw - ext4 /dev/dm-0 rw\n");
    EXPECT_EQ(probe.volumeName("/"), "WDC WD10EZEX-08W");

    // Nothing to name it by: the interface calls it the system disk.
    t.write("proc/self/mountinfo", "28 1 0:30 / / rw - btrfs /dev/vdz9 rw\n");
    EXPECT_EQ(probe.volumeName("/"), std::nullopt);
}

TEST(VolumeProbe, BluetoothJson)
{
    struct Row { const char* json; int count; };
    // In the first reply the adapter has no Connected property, A and C are connected and B is
    // not, which gives 2. Empty replies, plain error text and JSON of another shape must count as
    // 0 without throwing.
    const Row rows[] = {
        {R"({"type":"a{oa{sa{sv}}}","data":[{"/org/bluez/hci0":{"org.bluez.Adapter1":{"Powered":{"type":"b","data":true}}},)"
         R"("/org/bluez/hci0/dev_A":{"org.bluez.Device1":{"Connected":{"type":"b","data":true}}},)"
         R"("/org/bluez/hci0/dev_B":{"org.bluez.Device1":{"Connected":{"type":"b","data":false}}},)"
         R"("/org/bluez/hci0/dev_C":{"org.bluez.Device1":{"Connected":{"type":"b","data":true}}}}]})", 2},
        {R"({"type":"a{oa{sa{sv}}}","data":[{}]})", 0},
        {R"({"type":"a{oa{sa{sv}}}","data":[]})", 0},
        {"", 0},
        {"Call failed: The name org.bluez was not provided by any .service files", 0},
        {R"([1,2,3])", 0},
    };
    for (const auto& r : rows)
        EXPECT_EQ(platform::countConnectedBluetooth(r.json), r.count) << r.json;
}

// The blocks a file system keeps for root are neither used nor free, and the share is of what the
// user can have, rounded up: as df shows it.
TEST(DiskMetrics, UsedShareFollowsDf)
{
    Fixture f;
    f.fake->readings["/"] = {1000, 400, 500}; // 100 kept for root
    const auto u = DiskMetrics::rootUsage();
    EXPECT_EQ(u.totalBytes, 1000);
    // The third figure counts free blocks including those kept for root, so used is 1000 - 500.
    // The share is 500 / (500 + 400), or 55.6 percent, shown as 56; dividing by the total would
    // give 50.
    EXPECT_EQ(u.usedBytes, 500);
    EXPECT_EQ(u.freeBytes, 400);
    EXPECT_EQ(u.usedPercent, 56);
}

TEST(DiskMetrics, RootFiguresMatchDfOnThisMachine)
{
    DiskMetrics::resetCaches();
    // -P keeps each file system on one line and -B1 gives bytes, so the fields can be read in
    // order and compared without scaling.
    const auto df = Shell::run("/bin/df", {"-P", "-B1", "/"}, 10);
    ASSERT_EQ(df.code, 0) << df.stderr;
    std::istringstream lines(df.stdout);
    std::string header, fsName;
    std::getline(lines, header);
    int64_t size = 0, used = 0, available = 0;
    std::string capacity;
    lines >> fsName >> size >> used >> available >> capacity;
    const auto u = DiskMetrics::rootUsage();
    // The disk is shared with other work: the figures may move a little between the two looks.
    const int64_t slack = size / 100;
    // The size must agree exactly; used and free may differ by one percent of it.
    EXPECT_EQ(u.totalBytes, size);
    EXPECT_NEAR(static_cast<double>(u.usedBytes), static_cast<double>(used), static_cast<double>(slack));
    EXPECT_NEAR(static_cast<double>(u.freeBytes), static_cast<double>(available), static_cast<double>(slack));
    // The capacity column ends in a percent sign, where stoi stops.
    EXPECT_NEAR(u.usedPercent, std::stoi(capacity), 1);
}
