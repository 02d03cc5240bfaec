/*
 * Reports processor, memory, thermal, battery and identity facts of a Linux machine, mostly from
 * pseudo files under m_roots. Text is read, cut into fields or key/value pairs, and turned into
 * checked numbers or names; missing or implausible values are dropped on the way. The methods read
 * afresh on each call and change no member, so processor ticks are running totals and a load
 * figure needs the difference of two snapshots. Load averages and the fallback system name come
 * from the C library, so changing the roots does not affect them.
 */
#include "platform/SystemProbe.h"

#include "text/PathText.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sys/utsname.h>

namespace zelvo::platform {

namespace sf = sysfiles;

namespace {

// Text that does not start with a number, or whose number is too large, leaves v at 0. Anything
// after the digits is ignored.
uint64_t toU64(std::string_view s)
{
    uint64_t v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

std::optional<double> toDouble(std::string_view s)
{
    s = sf::trim(s);
    if (s.empty())
        return std::nullopt;
    char* end = nullptr;
    // strtod() needs a terminated string, which a view does not guarantee. The end check below
    // then refuses trailing text such as "1.5x".
    const std::string copy(s);
    const double v = std::strtod(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size())
        return std::nullopt;
    return v;
}

// Sensors report millidegrees; readings outside this range are broken sensors.
std::optional<double> milliCelsius(const std::string& path)
{
    auto v = sf::readInt(path);
    if (!v)
        return std::nullopt;
    const double c = static_cast<double>(*v) / 1000.0;
    // Both bounds are themselves refused: 45000 becomes 45.0, while 200000 gives no reading. Trip
    // points pass through here as well, so a limit outside the range is dropped like a broken
    // sensor.
    if (c <= -40.0 || c >= 200.0)
        return std::nullopt;
    return c;
}

using PathText::endsWith;
using PathText::startsWith;

// One temperature sensor with the trip points the kernel knows for it.
struct Sensor {
    std::string kind{}; // hwmon chip name or thermal-zone type
    std::string label{}; // hwmon label, empty for zones
    double celsius = 0;
    // Trip points stay in the order they were found, so stateOf() has to search for the lowest.
    std::vector<double> criticalTrips{};
    std::vector<double> warningTrips{}; // throttling points: passive/hot trips, hwmon max
};

// Thermal zones come first, then hwmon chips, each in sorted name order. That order matters,
// because sensorTemperature() keeps the earlier of two equally ranked sensors.
std::vector<Sensor> readSensors(const ProbeRoots& roots)
{
    std::vector<Sensor> sensors;
    const std::string zones = roots.sys + "/class/thermal";
    for (const auto& name : sf::list(zones)) {
        if (!startsWith(name, "thermal_zone"))
            continue;
        const std::string dir = zones + "/" + name;
        auto temp = milliCelsius(dir + "/temp");
        if (!temp)
            continue;
        Sensor s{.kind = sf::readTrimmed(dir + "/type").value_or(""), .celsius = *temp};
        for (const auto& entry : sf::list(dir)) {
            if (!startsWith(entry, "trip_point_") || !endsWith(entry, "_type"))
                continue;
            // Removing the five characters of "_type" turns "trip_point_0_type" into
            // "trip_point_0", to which "_temp" is added for the matching temperature.
            const std::string stem = dir + "/" + entry.substr(0, entry.size() - 5);
            auto type = sf::readTrimmed(dir + "/" + entry);
            auto trip = milliCelsius(stem + "_temp");
            // A trip point at or below zero is treated as not set; kept, it would make almost any
            // reading look too hot.
            if (!type || !trip || *trip <= 0)
                continue;
            // Other trip types, such as "active" for fans, say nothing about throttling or danger
            // and are left out.
            if (*type == "critical")
                s.criticalTrips.push_back(*trip);
            else if (*type == "hot" || *type == "passive")
                s.warningTrips.push_back(*trip);
        }
        // A zone without usable trip points is still kept, since its temperature can serve
        // sensorTemperature() even though its thermal state is unknown.
        sensors.push_back(std::move(s));
    }
    const std::string hwmon = roots.sys + "/class/hwmon";
    for (const auto& name : sf::list(hwmon)) {
        const std::string dir = hwmon + "/" + name;
        const std::string chip = sf::readTrimmed(dir + "/name").value_or("");
        for (const auto& entry : sf::list(dir)) {
            if (!startsWith(entry, "temp") || !endsWith(entry, "_input"))
                continue;
            // Removing the six characters of "_input" turns "temp1_input" into "temp1", the stem
            // shared by its label, crit and max files.
            const std::string stem = dir + "/" + entry.substr(0, entry.size() - 6);
            auto temp = milliCelsius(stem + "_input");
            if (!temp)
                continue;
            Sensor s{.kind = chip, .label = sf::readTrimmed(stem + "_label").value_or(""), .celsius = *temp};
            if (auto crit = milliCelsius(stem + "_crit"); crit && *crit > 0)
                s.criticalTrips.push_back(*crit);
            if (auto max = milliCelsius(stem + "_max"); max && *max > 0)
                s.warningTrips.push_back(*max);
            sensors.push_back(std::move(s));
        }
    }
    return sensors;
}

// How likely a sensor measures the processor die: lower is better, -1 not a processor sensor.
int cpuRank(const Sensor& s)
{
    static const char* const packageLabels[] = {"Package id 0", "Tctl", "Tdie"};
    const bool cpuChip = s.kind == "coretemp" || s.kind == "k10temp" || s.kind == "zenpower";
    if (cpuChip && std::find(std::begin(packageLabels), std::end(packageLabels), s.label) != std::end(packageLabels))
        return 0;
    // Other sensors of a processor chip, such as one labelled "Core 0", rank just behind the
    // package readings.
    if (cpuChip)
        return 1;
    if (s.kind == "x86_pkg_temp")
        return 2;
    // This matches any part of the name, so a zone type like "cpu-thermal" ranks 3. It must stay
    // after the exact names, which are better evidence.
    if (s.kind.find("cpu") != std::string::npos || s.kind.find("soc") != std::string::npos)
        return 3;
    if (s.kind == "acpitz")
        return 4;
    return -1;
}

// Larger than any memory or swap a machine has (256 TiB), small enough that sums of a few
// such counts in bytes cannot overflow.
constexpr int64_t kMaxMemInfoKiB = int64_t(1) << 38;

// Within this distance below the first throttling point the machine counts as warm.
constexpr double kFairMargin = 10.0;

// The tests run from worst to mildest, so the first match decides. With a warning point at 80 and
// a critical one at 100, a reading of 100 is critical, 80 serious, 70 fair and 69 nominal. Without
// any trip point there is nothing to compare with, and the state is unknown.
ThermalState stateOf(const Sensor& s)
{
    if (s.criticalTrips.empty() && s.warningTrips.empty())
        return ThermalState::unknown;
    for (double t : s.criticalTrips)
        if (s.celsius >= t)
            return ThermalState::critical;
    // If the only point is a critical one at 100, readings from 90 up to just below 100 are fair,
    // and serious cannot occur.
    auto throttle = s.warningTrips;
    if (throttle.empty())
        throttle = s.criticalTrips; // only a critical point: warn as it comes near
    const double first = *std::min_element(throttle.begin(), throttle.end());
    if (!s.warningTrips.empty() && s.celsius >= first)
        return ThermalState::serious;
    if (s.celsius >= first - kFairMargin)
        return ThermalState::fair;
    return ThermalState::nominal;
}

// Gives the states an explicit order, so comparisons do not depend on the enumerators' values.
// Unknown ranks lowest, which lets any sensor with a known state replace it.
int severity(ThermalState t)
{
    switch (t) {
    case ThermalState::nominal: return 1;
    case ThermalState::fair: return 2;
    case ThermalState::serious: return 3;
    case ThermalState::critical: return 4;
    case ThermalState::unknown: return 0;
    }
    return 0;
}

// Each line is cut at its first separator, so a value may contain more of them, and lines without
// one are skipped. The first occurrence of a key wins, which for cpuinfo means the first processor
// listed. The transparent comparison lets callers look up a string_view without building a string.
std::map<std::string, std::string, std::less<>> keyValues(std::string_view text, char sep)
{
    std::map<std::string, std::string, std::less<>> out;
    for (auto line : sf::split(text, '\n')) {
        const auto pos = line.find(sep);
        if (pos == std::string_view::npos)
            continue;
        auto key = std::string(sf::trim(line.substr(0, pos)));
        if (!out.contains(key))
            out.emplace(std::move(key), std::string(sf::trim(line.substr(pos + 1))));
    }
    return out;
}

// One value of os-release: shell-style quotes and backslash escapes removed.
std::string unquote(std::string_view v)
{
    // The size test keeps a lone quote character from being taken as both the opening and the
    // closing one.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) {
        // The backslash is skipped and the character after it is copied as it is, so \" becomes a
        // plain quote. A backslash at the very end has nothing to escape and is kept.
        if (v[i] == '\\' && i + 1 < v.size())
            ++i;
        out += v[i];
    }
    return out;
}

} // namespace

std::shared_ptr<SystemProbe> SystemProbe::makeDefault() { return std::make_shared<LinuxSystemProbe>(); }

std::optional<std::vector<CpuTicks>> LinuxSystemProbe::cpuTicks()
{
    auto text = sf::read(m_roots.proc + "/stat");
    if (!text)
        return std::nullopt;
    std::vector<CpuTicks> ticks;
    for (auto line : sf::split(*text, '\n')) {
        auto f = sf::fields(line);
        // The line named exactly "cpu" sums up all processors and would be counted as an extra
        // one; only names with something after it, such as "cpu0", pass. At least four counts must
        // follow the name.
        if (f.size() < 5 || !startsWith(f[0], "cpu") || f[0].size() == 3)
            continue;
        uint64_t v[8] = {};
        // Columns missing from a short line stay 0. For "cpu0 100 0 50 800 50 0 0 0" busy is 150
        // and the total is 1000.
        for (size_t i = 0; i < 8 && i + 1 < f.size(); ++i)
            v[i] = toU64(f[i + 1]);
        const auto [user, nice, system, idle, iowait, irq, softirq, steal] = v;
        // Time waiting for I/O is idle time; interrupts and time stolen by the hypervisor are busy.
        const uint64_t busy = user + nice + system + irq + softirq + steal;
        ticks.push_back({busy, busy + idle + iowait});
    }
    if (ticks.empty())
        return std::nullopt;
    return ticks;
}

// Counts the per-processor lines of the stat file; 0 means they could not be read.
int LinuxSystemProbe::activeProcessorCount()
{
    auto ticks = cpuTicks();
    return ticks ? static_cast<int>(ticks->size()) : 0;
}

std::optional<std::array<double, 3>> LinuxSystemProbe::loadAverage()
{
    double v[3];
    // getloadavg() may deliver fewer samples than asked for, so anything but all three counts as a
    // failure.
    if (::getloadavg(v, 3) != 3)
        return std::nullopt;
    return std::array<double, 3>{v[0], v[1], v[2]};
}

std::optional<double> LinuxSystemProbe::sensorTemperature()
{
    const Sensor* best = nullptr;
    // The list needs a name of its own because best points into it until the return.
    const auto sensors = readSensors(m_roots);
    for (const auto& s : sensors) {
        const int rank = cpuRank(s);
        // The strict comparison keeps the earlier sensor on a tie, and a negative rank never
        // becomes a candidate.
        if (rank >= 0 && (!best || rank < cpuRank(*best)))
            best = &s;
    }
    if (!best)
        return std::nullopt;
    return best->celsius;
}

// Takes the worst state among all sensors, not just those of the processor. The result stays
// unknown when no sensor has a trip point.
ThermalState LinuxSystemProbe::thermalState()
{
    ThermalState worst = ThermalState::unknown;
    for (const auto& s : readSensors(m_roots)) {
        const auto state = stateOf(s);
        if (severity(state) > severity(worst))
            worst = state;
    }
    return worst;
}

MemoryPressure memoryPressureFromPsi(std::string_view text)
{
    std::optional<double> some, full;
    for (auto line : sf::split(text, '\n')) {
        auto f = sf::fields(line);
        if (f.size() < 2 || (f[0] != "some" && f[0] != "full"))
            continue;
        // In "some avg10=12.50 avg60=3.00" the field after the name loses its six-character prefix
        // and yields 12.5, which ends as a warning unless the "full" line reaches 10 too.
        for (auto field : f) {
            if (startsWith(field, "avg10="))
                (f[0] == "some" ? some : full) = toDouble(field.substr(6));
        }
    }
    // The "some" figure is required: when it is missing or unreadable the answer is unknown, even
    // if "full" was found.
    if (!some)
        return MemoryPressure::unknown;
    // "full": every runnable task stalled on memory at once; a tenth of the last 10 s means the
    // machine is thrashing. "some": at least one task stalled for that long; reclaim or swap-in is
    // slowing work down noticeably, but the machine still makes progress.
    if (full && *full >= 10.0)
        return MemoryPressure::critical;
    if (*some >= 10.0)
        return MemoryPressure::warning;
    return MemoryPressure::normal;
}

MemoryPressure LinuxSystemProbe::memoryPressure()
{
    // A kernel running without pressure accounting offers no such file, and that must read as
    // unknown rather than normal.
    auto text = sf::read(m_roots.proc + "/pressure/memory");
    return text ? memoryPressureFromPsi(*text) : MemoryPressure::unknown;
}

std::optional<MemoryCounters> LinuxSystemProbe::memory()
{
    auto text = sf::read(m_roots.proc + "/meminfo");
    if (!text)
        return std::nullopt;
    const auto kv = keyValues(*text, ':');
    // Only the first field is parsed, which leaves the unit aside: "16384 kB" becomes 16384 * 1024
    // = 16777216 bytes. With the bound of 2^38 the product is at most 2^48, well within 64 bits.
    auto kib = [&](std::string_view key) -> std::optional<int64_t> {
        auto it = kv.find(key);
        if (it == kv.end())
            return std::nullopt;
        auto f = sf::fields(it->second);
        if (f.empty())
            return std::nullopt;
        int64_t v = 0;
        if (std::from_chars(f[0].data(), f[0].data() + f[0].size(), v).ec != std::errc())
            return std::nullopt;
        // Counts are never negative; one beyond any real machine is no reading.
        if (v < 0 || v > kMaxMemInfoKiB)
            return std::nullopt;
        return v * 1024;
    };
    auto total = kib("MemTotal");
    if (!total)
        return std::nullopt;
    // Only the total is indispensable. A missing MemAvailable stays empty, so that it can be told
    // from a real zero, while the other counts fall back to 0.
    return MemoryCounters{
        .totalBytes = *total,
        .availableBytes = kib("MemAvailable"),
        .freeBytes = kib("MemFree").value_or(0),
        .buffersBytes = kib("Buffers").value_or(0),
        .cachedBytes = kib("Cached").value_or(0),
        .reclaimableBytes = kib("SReclaimable").value_or(0),
        .swapTotalBytes = kib("SwapTotal").value_or(0),
        .swapFreeBytes = kib("SwapFree").value_or(0),
    };
}

std::optional<std::string> LinuxSystemProbe::sysctlString(const std::string& name)
{
    // Dotted names map onto /proc/sys; anything that could leave that folder is refused.
    if (name.empty() || name.find('/') != std::string::npos)
        return std::nullopt;
    std::string rel;
    // "kernel.osrelease" becomes "/kernel/osrelease". As dots are the separators, no part can
    // itself be "..": such a name yields empty parts and is refused.
    for (auto part : sf::split(name, '.')) {
        if (part.empty())
            return std::nullopt;
        rel += "/";
        rel += part;
    }
    return sf::readTrimmed(m_roots.proc + "/sys" + rel);
}

namespace {

// Firmware that was never filled in reports these instead of a name.
bool isPlaceholderName(std::string_view text)
{
    std::string lower;
    for (char c : text)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Entries must be lower case, since they are compared with the lowered text. Only a match of
    // the whole text counts, so a longer name that contains "none" is kept.
    static constexpr std::string_view placeholders[] = {
        "to be filled by o.e.m.", "to be filled by oem", "system product name", "system manufacturer",
        "default string", "not applicable", "not specified", "none", "o.e.m.", "oem", "unknown",
        "type1productconfigid", "all series", "system version", "n/a", "0123456789"};
    for (auto p : placeholders)
        if (lower == p)
            return true;
    return false;
}

std::optional<std::string> dmiName(const std::string& path)
{
    auto value = sf::readTrimmed(path);
    if (!value || isPlaceholderName(*value))
        return std::nullopt;
    return value;
}

} // namespace

std::optional<std::string> LinuxSystemProbe::machineModel()
{
    const std::string dmi = m_roots.sys + "/class/dmi/id/";
    const auto vendor = dmiName(dmi + "sys_vendor");
    auto product = dmiName(dmi + "product_name");
    // Lenovo keeps the marketing name in product_version and a type number in product_name.
    if (auto version = dmiName(dmi + "product_version"); vendor && *vendor == "LENOVO" && version)
        product = version;
    // Without a product the vendor alone is the answer, which is itself empty when both are
    // missing.
    if (!product)
        return vendor;
    // Avoids doubling the vendor: with vendor "Acme", the product "Acme Book 5" stays as it is and
    // "Book 5" becomes "Acme Book 5".
    if (!vendor || product->starts_with(*vendor))
        return product;
    return *vendor + " " + *product;
}

std::optional<std::string> LinuxSystemProbe::processorName()
{
    auto text = sf::read(m_roots.proc + "/cpuinfo");
    if (!text)
        return std::nullopt;
    const auto kv = keyValues(*text, ':');
    // x86 names the processor "model name"; ARM boards name the SoC in one of the others.
    for (const char* key : {"model name", "Hardware", "cpu model", "Model", "Processor", "cpu"}) {
        // The keys are tried in order of preference, and one that is present but blank falls
        // through to the next.
        auto it = kv.find(key);
        if (it != kv.end() && !it->second.empty())
            return it->second;
    }
    return std::nullopt;
}

std::string LinuxSystemProbe::osDisplayName()
{
    if (auto text = sf::read(m_roots.etc + "/os-release")) {
        const auto kv = keyValues(*text, '=');
        // An absent key and a blank value both come back as an empty string, so the fallbacks
        // below treat them alike.
        auto get = [&](std::string_view key) {
            auto it = kv.find(key);
            return it == kv.end() ? std::string() : unquote(it->second);
        };
        if (auto pretty = get("PRETTY_NAME"); !pretty.empty())
            return pretty;
        // Without a pretty name, NAME "Foo" and VERSION_ID "12" give "Foo 12". A version without a
        // name is not used, and the kernel's name below takes over.
        auto name = get("NAME");
        auto version = get("VERSION");
        if (version.empty())
            version = get("VERSION_ID");
        if (!name.empty())
            return version.empty() ? name : name + " " + version;
    }
    struct utsname u {};
    if (::uname(&u) == 0)
        return std::string(u.sysname) + " " + u.release;
    return "Linux";
}

BatteryStats LinuxSystemProbe::battery()
{
    BatteryStats result;
    bool onMains = false;
    const std::string base = m_roots.sys + "/class/power_supply";
    for (const auto& name : sf::list(base)) {
        const std::string dir = base + "/" + name;
        const auto type = sf::readTrimmed(dir + "/type").value_or("");
        if (type == "Mains" || type == "USB") {
            // One supply that is online is enough. The flag is applied after the loop because a
            // battery may be listed before its charger.
            onMains = onMains || sf::readInt(dir + "/online").value_or(0) == 1;
            continue;
        }
        // Batteries of mice and keyboards report the scope "Device".
        if (type != "Battery" || sf::readTrimmed(dir + "/scope").value_or("") == "Device")
            continue;
        // The kernel's own percentage is preferred, with 100 as its full value; otherwise the
        // energy and then the charge counters supply a ratio.
        int64_t current = 0;
        int64_t max = 100;
        if (auto capacity = sf::readInt(dir + "/capacity")) {
            current = *capacity;
        } else if (auto now = sf::readInt(dir + "/energy_now")) {
            current = *now;
            max = sf::readInt(dir + "/energy_full").value_or(100);
        } else if (auto charge = sf::readInt(dir + "/charge_now")) {
            current = *charge;
            max = sf::readInt(dir + "/charge_full").value_or(100);
        }
        // An energy of 30000000 out of 40000000 rounds to 75 percent. The test on max prevents a
        // division by zero.
        result.percent = max > 0 ? static_cast<int>(std::lround(static_cast<double>(current) / static_cast<double>(max) * 100.0))
                                 : static_cast<int>(current);
        result.charging = sf::readTrimmed(dir + "/status").value_or("") == "Charging";
        result.present = true;
    }
    // A battery on mains power counts as charging even when full.
    if (result.present && onMains)
        result.charging = true;
    return result;
}

} // namespace zelvo::platform
