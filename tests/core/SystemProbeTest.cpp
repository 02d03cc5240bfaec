/*
 * Checks how LinuxSystemProbe turns the kernel's and system's text files into figures, using small
 * folder trees in place of /proc, /sys and /etc. Apart from the pressure table, which hands text
 * straight to the parser, a test writes files into a SysFixtureTree, points a probe at it through
 * probeOn and compares the answers with values worked out by hand. A tree with nothing written
 * shows the answer for a missing source: an empty optional, a zero count or an unknown state. Two
 * tests rewrite a file under a live probe, so an answer kept from an earlier call would fail them.
 */
#include "platform/SystemProbe.h"

#include "SysFixtureTree.h"

#include <gtest/gtest.h>

using namespace zelvo;
using platform::LinuxSystemProbe;

namespace {
// Each call builds a new probe, so a test that wants to see a file change under one probe has to
// keep the returned object.
LinuxSystemProbe probeOn(const SysFixtureTree& t) { return LinuxSystemProbe({t.proc(), t.sys(), t.etc()}); }
} // namespace

TEST(SystemProbe, CpuTicksPerProcessor)
{
    SysFixtureTree t;
    // The first line sums up all processors and must not be taken for one of them; the lines after
    // cpu1 are no processors either, so two entries are expected.
    t.write("proc/stat",
        "cpu  100 0 100 800 0 0 0 0 0 0\n"
        "cpu0 10 1 20 100 5 2 3 4 0 0\n"
        "cpu1 50 0 50 200 0 0 0 0 0 0\n"
        "intr 1 2 3\nctxt 5\n");
    auto p = probeOn(t);
    auto ticks = p.cpuTicks();
    ASSERT_TRUE(ticks);
    ASSERT_EQ(ticks->size(), 2u);
    // Idle and iowait, the fourth and fifth columns, count in the total but not as busy: cpu0 is
    // busy for 10+1+20+2+3+4 = 40 ticks out of 40+100+5 = 145.
    EXPECT_EQ((*ticks)[0].busy, 10u + 1 + 20 + 2 + 3 + 4);
    EXPECT_EQ((*ticks)[0].total, 40u + 100 + 5);
    EXPECT_EQ((*ticks)[1].busy, 100u);
    EXPECT_EQ((*ticks)[1].total, 300u);
    EXPECT_EQ(p.activeProcessorCount(), 2);

    SysFixtureTree empty;
    // A missing proc/stat gives no tick list at all, not an empty one, while the processor count
    // becomes 0, which callers must not divide by.
    EXPECT_FALSE(probeOn(empty).cpuTicks());
    EXPECT_EQ(probeOn(empty).activeProcessorCount(), 0);
}

TEST(SystemProbe, MemoryCountersAndPressure)
{
    SysFixtureTree t;
    // MemAvailable differs both from MemFree and from free, buffers and cached together (4100000
    // kB), so the expected 6000000 can only come from its own line. The kB here are 1024 bytes.
    t.write("proc/meminfo",
        "MemTotal:       16000000 kB\nMemFree:         1000000 kB\nMemAvailable:    6000000 kB\n"
        "Buffers:          100000 kB\nCached:          3000000 kB\nSwapTotal:       2000000 kB\nSwapFree:        1500000 kB\n");
    // The ten-second averages decide: "some" at 12.50 is past the warning limit of 10, though its
    // 60-second average of 3.00 is not.
    t.write("proc/pressure/memory", "some avg10=12.50 avg60=3.00 avg300=1.00 total=123\nfull avg10=0.10 avg60=0.00 avg300=0.00 total=4\n");
    auto p = probeOn(t);
    auto m = p.memory();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->totalBytes, 16000000LL * 1024);
    EXPECT_EQ(m->availableBytes, 6000000LL * 1024);
    EXPECT_EQ(m->swapFreeBytes, 1500000LL * 1024);
    EXPECT_EQ(p.memoryPressure(), MemoryPressure::warning);

    SysFixtureTree none;
    EXPECT_FALSE(probeOn(none).memory());
    EXPECT_EQ(probeOn(none).memoryPressure(), MemoryPressure::unknown);
}

TEST(SystemProbe, PressureThresholds)
{
    struct Row { const char* text; MemoryPressure p; };
    // The limits are inclusive: 9.99 is still normal and 10.00 is a warning. The critical row
    // raises "some" to 30.00 and "full" to 10.00 together, so it does not show which of them
    // decides. A missing "full" line is accepted, but text without any reading is unknown, not
    // normal.
    const Row rows[] = {
        {"some avg10=0.00 avg60=0.00 avg300=0.00 total=0\nfull avg10=0.00 avg60=0.00 avg300=0.00 total=0\n", MemoryPressure::normal},
        {"some avg10=9.99 avg60=0 avg300=0 total=0\nfull avg10=9.99 avg60=0 avg300=0 total=0\n", MemoryPressure::normal},
        {"some avg10=10.00 avg60=0 avg300=0 total=0\nfull avg10=2.00 avg60=0 avg300=0 total=0\n", MemoryPressure::warning},
        {"some avg10=30.00 avg60=0 avg300=0 total=0\nfull avg10=10.00 avg60=0 avg300=0 total=0\n", MemoryPressure::critical},
        {"some avg10=1.00 avg60=0 avg300=0 total=0\n", MemoryPressure::normal},
        {"", MemoryPressure::unknown},
        {"garbage", MemoryPressure::unknown},
    };
    for (const auto& r : rows)
        EXPECT_EQ(platform::memoryPressureFromPsi(r.text), r.p) << r.text;
}

TEST(SystemProbe, MachineIdentity)
{
    SysFixtureTree t;
    t.write("sys/class/dmi/id/product_name", "  ThinkPad X1 Carbon  \n");
    t.write("proc/cpuinfo", "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Core(TM) i7-1165G7 @ 2.80GHz\n\nprocessor\t: 1\n");
    t.write("etc/os-release", "NAME=\"Debian GNU/Linux\"\nVERSION=\"12 (bookworm)\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n");
    t.write("proc/sys/kernel/ostype", "Linux\n");
    // A file that exists but holds only blanks must read as no value, the same as a missing one.
    t.write("proc/sys/kernel/blank", "  \n");
    auto p = probeOn(t);
    EXPECT_EQ(p.machineModel(), "ThinkPad X1 Carbon");
    EXPECT_EQ(p.processorName(), "Intel(R) Core(TM) i7-1165G7 @ 2.80GHz");
    EXPECT_EQ(p.osDisplayName(), "Debian GNU/Linux 12 (bookworm)");
    // Dots in the name become folders below proc/sys, so kernel.ostype is read from
    // proc/sys/kernel/ostype.
    EXPECT_EQ(p.sysctlString("kernel.ostype"), "Linux");
    EXPECT_EQ(p.sysctlString("kernel.blank"), std::nullopt);
    // A doubled slash in a path would still reach the ostype file, so getting nothing here shows
    // that a name with an empty part is turned down.
    EXPECT_EQ(p.sysctlString("kernel..ostype"), std::nullopt);
    EXPECT_EQ(p.sysctlString("../proc/sys/kernel/ostype"), std::nullopt);

    // Without PRETTY_NAME the display name is NAME followed by VERSION_ID. Single-quoted and
    // unquoted values are both legal in this file, and the quotes must not show.
    t.write("etc/os-release", "NAME='Arch Linux'\nVERSION_ID=rolling\n");
    EXPECT_EQ(p.osDisplayName(), "Arch Linux rolling");

    // This processor list has no "model name" line, so the Hardware line names the chip. The Model
    // line in the same file is not used as the machine's model, which stays empty without a
    // firmware table.
    SysFixtureTree arm;
    arm.write("proc/cpuinfo", "processor\t: 0\nBogoMIPS\t: 108.00\n\nHardware\t: BCM2835\nModel\t: Raspberry Pi 4\n");
    EXPECT_EQ(probeOn(arm).processorName(), "BCM2835");
    EXPECT_EQ(probeOn(arm).machineModel(), std::nullopt);
}

TEST(SystemProbe, TheModelIsTheMakerAndProductTheFirmwareNamesWithoutItsPlaceholders)
{
    struct Case {
        const char* vendor;
        const char* product;
        const char* version;
        std::optional<std::string> model;
    };
    // A maker already at the start of the product is not repeated (HP). For LENOVO the version
    // holds the readable name and replaces the product code, while QEMU's version is ignored. A
    // placeholder counts as missing, so the maker can stand alone, and two placeholders give no
    // model.
    const Case cases[] = {
        {"Dell Inc.", "XPS 13 9310", nullptr, "Dell Inc. XPS 13 9310"},
        {"HP", "HP EliteBook 840 G8", nullptr, "HP EliteBook 840 G8"},
        {"LENOVO", "20XW0055GE", "ThinkPad X1 Carbon Gen 9", "LENOVO ThinkPad X1 Carbon Gen 9"},
        {"System manufacturer", "System Product Name", nullptr, std::nullopt},
        {"To Be Filled By O.E.M.", "To Be Filled By O.E.M.", nullptr, std::nullopt},
        {"QEMU", "Standard PC (Q35 + ICH9, 2009)", "pc-q35-7.2", "QEMU Standard PC (Q35 + ICH9, 2009)"},
        {"Micro-Star International Co., Ltd.", "Default string", nullptr, "Micro-Star International Co., Ltd."},
        {nullptr, "Raspberry Pi 4 Model B", nullptr, "Raspberry Pi 4 Model B"},
    };
    for (const Case& c : cases) {
        SysFixtureTree t;
        // A null vendor or version leaves its file out, which is a different case from an empty
        // file.
        if (c.vendor)
            t.write("sys/class/dmi/id/sys_vendor", std::string(c.vendor) + "\n");
        t.write("sys/class/dmi/id/product_name", std::string(c.product) + "\n");
        if (c.version)
            t.write("sys/class/dmi/id/product_version", std::string(c.version) + "\n");
        EXPECT_EQ(probeOn(t).machineModel(), c.model) << c.product;
    }
}

TEST(SystemProbe, Battery)
{
    struct Row {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        BatteryStats expected;
    };
    // The expected values are the percentage, whether it is charging and whether there is a
    // battery; without one the machine reports 100. Counters are divided and cut to a whole
    // number: 4321 of 5000 is 86.42, so 86. A full count of 0 cannot be a divisor, so 57 is passed
    // on as it is.
    const Row rows[] = {
        {"no power supplies", {}, {100, false, false}},
        {"desktop on mains", {{"AC/type", "Mains"}, {"AC/online", "1"}}, {100, false, false}},
        {"energy counters", {{"BAT0/type", "Battery"}, {"BAT0/energy_now", "4321"}, {"BAT0/energy_full", "5000"}, {"BAT0/status", "Discharging"}}, {86, false, true}},
        {"zero full keeps the raw count", {{"BAT0/type", "Battery"}, {"BAT0/charge_now", "57"}, {"BAT0/charge_full", "0"}}, {57, false, true}},
        {"kernel percent", {{"BAT0/type", "Battery"}, {"BAT0/capacity", "42"}, {"BAT0/status", "Charging"}}, {42, true, true}},
        {"full on mains counts as charging", {{"BAT0/type", "Battery"}, {"BAT0/capacity", "100"}, {"BAT0/status", "Full"}, {"AC/type", "Mains"}, {"AC/online", "1"}}, {100, true, true}},
        {"mouse battery is not the machine's", {{"hid-mouse/type", "Battery"}, {"hid-mouse/scope", "Device"}, {"hid-mouse/capacity", "10"}}, {100, false, false}},
    };
    for (const auto& r : rows) {
        SysFixtureTree t;
        // Made even for the row without files, so that row tests an empty folder, not a missing
        // one.
        t.mkdir("sys/class/power_supply");
        for (const auto& [rel, text] : r.files)
            t.write("sys/class/power_supply/" + rel, text + "\n");
        EXPECT_EQ(probeOn(t).battery(), r.expected) << r.name;
    }
}

TEST(SystemProbe, TemperatureAndThermalState)
{
    SysFixtureTree none;
    EXPECT_EQ(probeOn(none).sensorTemperature(), std::nullopt);
    EXPECT_EQ(probeOn(none).thermalState(), ThermalState::unknown);

    SysFixtureTree t;
    // A zone without trip points and a processor sensor with its limits.
    t.write("sys/class/thermal/thermal_zone0/type", "acpitz\n");
    // Temperatures in these files are in thousandths of a degree, so this is 40 °C.
    t.write("sys/class/thermal/thermal_zone0/temp", "40000\n");
    t.write("sys/class/hwmon/hwmon0/name", "nvme\n");
    t.write("sys/class/hwmon/hwmon0/temp1_input", "35000\n");
    t.write("sys/class/hwmon/hwmon1/name", "coretemp\n");
    t.write("sys/class/hwmon/hwmon1/temp2_input", "55000\n");
    t.write("sys/class/hwmon/hwmon1/temp2_label", "Core 0\n");
    t.write("sys/class/hwmon/hwmon1/temp1_input", "57250\n");
    t.write("sys/class/hwmon/hwmon1/temp1_label", "Package id 0\n");
    t.write("sys/class/hwmon/hwmon1/temp1_max", "100000\n");
    t.write("sys/class/hwmon/hwmon1/temp1_crit", "105000\n");
    auto p = probeOn(t);
    // The package reading of 57250 is the answer, not the core at 55 °C, the zone at 40 °C or the
    // nvme sensor at 35 °C.
    EXPECT_DOUBLE_EQ(p.sensorTemperature().value_or(0), 57.25);
    EXPECT_EQ(p.thermalState(), ThermalState::nominal);

    struct Row { int temp; ThermalState state; };
    // With temp1_max at 100000 and temp1_crit at 105000, the state turns fair ten degrees below
    // the maximum, serious at the maximum and critical at the critical limit. Each limit belongs
    // to the higher state, as 89999 against 90000 shows.
    const Row rows[] = {{89999, ThermalState::nominal}, {90000, ThermalState::fair}, {100000, ThermalState::serious}, {105000, ThermalState::critical}};
    for (const auto& r : rows) {
        t.write("sys/class/hwmon/hwmon1/temp1_input", std::to_string(r.temp) + "\n");
        EXPECT_EQ(p.thermalState(), r.state) << r.temp;
    }

    // Thermal-zone trip points: passive throttling and the critical shutdown point.
    SysFixtureTree z;
    z.write("sys/class/thermal/thermal_zone0/type", "x86_pkg_temp\n");
    z.write("sys/class/thermal/thermal_zone0/temp", "96000\n");
    z.write("sys/class/thermal/thermal_zone0/trip_point_0_type", "passive\n");
    z.write("sys/class/thermal/thermal_zone0/trip_point_0_temp", "95000\n");
    z.write("sys/class/thermal/thermal_zone0/trip_point_1_type", "critical\n");
    z.write("sys/class/thermal/thermal_zone0/trip_point_1_temp", "110000\n");
    // The active point at 50000 is long passed at 96000 but must not decide the state: serious
    // comes from the passive point at 95000, and the critical one at 110000 is not reached.
    z.write("sys/class/thermal/thermal_zone0/trip_point_2_type", "active\n");
    z.write("sys/class/thermal/thermal_zone0/trip_point_2_temp", "50000\n");
    EXPECT_EQ(probeOn(z).thermalState(), ThermalState::serious);
    // With no hwmon sensor in this tree, the temperature comes from the thermal zone.
    EXPECT_DOUBLE_EQ(probeOn(z).sensorTemperature().value_or(0), 96.0);
}
