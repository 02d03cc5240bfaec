/*
 * Runs the network sampler against a made-up /proc and /sys and a clock moved by hand, so byte
 * rates come out as exact numbers. A rate test writes a default route and byte counters, takes a
 * reading as the baseline, then advances the clock and rewrites the counters before sampling
 * again. The fixture installs its probe for a scope, because the sampler is handed only the clock.
 * The last test leaves the fixture out and reads the machine's own loopback interface.
 */
#include "monitor/NetworkSampler.h"
#include "platform/NetProbe.h"

#include "SysFixtureTree.h"

#include <gtest/gtest.h>

using namespace zelvo;
using namespace std::chrono_literals;
using platform::LinuxNetProbe;

namespace {

constexpr const char* kRouteHeader = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

struct NetFixture {
    SysFixtureTree tree;
    // Declared after the tree whose paths it takes, so it is also destroyed before it.
    platform::NetProbe::Scoped guard{std::make_shared<LinuxNetProbe>(platform::ProbeRoots{tree.proc(), tree.sys(), tree.etc()})};
    NetworkSampler::Clock::time_point now{std::chrono::seconds(1000)};
    // Reads `now` through `this` at each call, so a test passes time by changing the field; a
    // copied fixture's clock would still read the old one.
    NetworkSampler sampler{[this] { return now; }};

    void route(const std::string& iface)
    {
        // The all-zero destination and mask make this the default route, which decides the
        // interface sampled.
        tree.write("proc/net/route", std::string(kRouteHeader) + iface + "\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n");
    }
    void counters(const std::string& iface, uint64_t in, uint64_t out)
    {
        tree.write("sys/class/net/" + iface + "/statistics/rx_bytes", std::to_string(in) + "\n");
        tree.write("sys/class/net/" + iface + "/statistics/tx_bytes", std::to_string(out) + "\n");
    }
};

} // namespace

TEST(NetworkSampler, FirstSampleNotReadyThenRates)
{
    NetFixture f;
    f.route("eth0");
    f.counters("eth0", 1000, 500);
    auto first = f.sampler.sample();
    EXPECT_EQ(first.interfaceName, "eth0");
    EXPECT_FALSE(first.rateReady);
    EXPECT_EQ(first.downloadBytesPerSec, 0);

    f.now += 2s;
    f.counters("eth0", 3000, 1500);
    auto second = f.sampler.sample();
    EXPECT_TRUE(second.rateReady);
    EXPECT_DOUBLE_EQ(second.downloadBytesPerSec, 1000);
    EXPECT_DOUBLE_EQ(second.uploadBytesPerSec, 500);
}

TEST(NetworkSampler, CloseSamplesAndBackwardCounters)
{
    NetFixture f;
    f.route("eth0");
    f.counters("eth0", 1000, 1000);
    f.sampler.sample();
    f.now += 100ms;
    f.counters("eth0", 2000, 2000);
    EXPECT_FALSE(f.sampler.sample().rateReady); // too close: re-based on this reading
    f.now += 1s;
    f.counters("eth0", 500, 4000); // received counter reset
    auto s = f.sampler.sample();
    EXPECT_TRUE(s.rateReady);
    EXPECT_EQ(s.downloadBytesPerSec, 0);
    // Measured from the re-based reading: (4000 - 2000) over 1 s. From the first sample it would
    // be 3000 over 1.1 s.
    EXPECT_DOUBLE_EQ(s.uploadBytesPerSec, 2000);
}

TEST(NetworkSampler, PrimeGivesTheFirstSampleARate)
{
    NetFixture f;
    f.route("eth0");
    f.counters("eth0", 0, 0);
    f.sampler.prime();
    f.now += 500ms;
    f.counters("eth0", 100, 50);
    auto s = f.sampler.sample();
    EXPECT_TRUE(s.rateReady);
    EXPECT_DOUBLE_EQ(s.downloadBytesPerSec, 200);
}

TEST(NetworkSampler, InterfaceChoiceAndWifi)
{
    NetFixture f;
    // No default route: the fallback name, and no counters for it.
    f.tree.write("proc/net/route", kRouteHeader);
    auto none = f.sampler.sample();
    EXPECT_EQ(none.interfaceName, "en0");
    EXPECT_TRUE(none.isWifi); // the name rule counts every enN interface as Wi-Fi
    EXPECT_FALSE(none.rateReady);
    EXPECT_FALSE(none.ipv4.has_value());

    // eth1 has the lowest metric of all, 0, but its destination and mask cover one subnet, so only
    // wlan0 (600) and eth0 (100) compete.
    f.tree.write("proc/net/route", std::string(kRouteHeader)
        + "wlan0\t00000000\t010200C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
        + "eth0\t00000000\t010200C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
        + "eth1\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n");
    LinuxNetProbe probe({f.tree.proc(), f.tree.sys(), f.tree.etc()});
    EXPECT_EQ(probe.primaryInterface(), "eth0"); // lowest metric wins
    f.tree.mkdir("sys/class/net/wlan0/wireless");
    f.tree.mkdir("sys/class/net/eth0");
    f.tree.mkdir("sys/class/net/en5");
    EXPECT_EQ(probe.wifiInterfaces(), (std::set<std::string>{"wlan0"}));
    EXPECT_EQ(probe.counters("../../../etc"), std::nullopt);

    // Only wlan0 gets a wireless folder, so en5 counts as Wi-Fi by its name alone.
    for (auto [iface, wifi] : {std::pair{"wlan0", true}, {"en5", true}, {"utun3", false}, {"bridge0", false}, {"eth0", false}}) {
        NetFixture g;
        g.route(iface);
        g.tree.mkdir("sys/class/net/wlan0/wireless");
        EXPECT_EQ(g.sampler.sample().isWifi, wifi) << iface;
    }
}

TEST(NetworkSampler, RealMachineLoopbackAddress)
{
    LinuxNetProbe probe;
    EXPECT_EQ(probe.ipv4("lo"), "127.0.0.1");
    EXPECT_EQ(probe.ipv4("no-such-interface"), std::nullopt);
    EXPECT_TRUE(probe.counters("lo").has_value());
}
