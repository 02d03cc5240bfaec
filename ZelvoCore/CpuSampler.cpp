/*
 * Takes a snapshot of the processor on each call: usage worked out from the change in tick
 * counters since the previous call, plus temperature, load averages, chip name, core count and
 * thermal state. The previous ticks, the smoothed average and the last temperature reading are
 * kept in the object under one lock, so callers of the shared instance also share one measuring
 * interval. The first call only sets the baseline and reports 0 for usage.
 */
#include "CpuSampler.h"

#include "Shell.h"
#include "SystemMetrics.h"
#include "platform/SystemProbe.h"

#include <cctype>
#include <cmath>
#include <regex>
#include <string>
#include <unistd.h>

namespace zelvo {

namespace {

// A failed reading is kept this long too, so a system without a sensor is not probed again at
// every sample.
constexpr auto kTemperatureTtl = std::chrono::seconds(20);
constexpr const char* kPowermetrics = "/usr/bin/powermetrics";

// The scale sets the decimals kept: roundTo(1.237, 100) is round(123.7) / 100, so 1.24.
double roundTo(double value, double scale) { return std::round(value * scale) / scale; }

} // namespace

CpuSampler& CpuSampler::shared()
{
    static CpuSampler instance;
    return instance;
}

CpuStats CpuSampler::sample()
{
    auto probe = platform::SystemProbe::current();
    CpuStats stats;
    std::tie(stats.usagePercent, stats.perCore) = cpuUsage();
    std::tie(stats.temperatureC, stats.temperatureSource) = readTemperature();
    // An unknown load becomes three zeros, so the list has three entries either way.
    const auto load = probe->loadAverage().value_or(std::array<double, 3>{0, 0, 0});
    for (double v : load)
        stats.loadAverage.push_back(roundTo(v, 100));
    stats.model = SystemMetrics::info().chip;
    stats.coreCount = probe->activeProcessorCount();
    stats.thermalState = probe->thermalState();
    return stats;
}

ThermalState CpuSampler::thermalState() { return platform::SystemProbe::current()->thermalState(); }

std::pair<int, std::vector<int>> CpuSampler::cpuUsage()
{
    const auto raw = platform::SystemProbe::current()->cpuTicks();
    if (!raw)
        return {0, {}};
    std::vector<Tick> ticks;
    ticks.reserve(raw->size());
    for (const auto& t : *raw)
        ticks.push_back({t.busy, t.total});

    std::lock_guard lock(m_lock);
    // Without a baseline, or with another number of processors, old and new counters cannot be
    // paired. The new ticks become the baseline and m_smoothed stays as it was.
    if (!m_last || m_last->size() != ticks.size()) {
        m_last = std::move(ticks);
        return {0, std::vector<int>(m_last->size(), 0)};
    }
    std::vector<int> perCore;
    perCore.reserve(ticks.size());
    double sum = 0;
    for (size_t i = 0; i < ticks.size(); ++i) {
        const auto& prev = (*m_last)[i];
        int percent = 0;
        // Counters that went back were reset (a processor taken offline and back); this sample
        // reads 0 for it rather than a difference across the reset.
        const bool reset = ticks[i].total < prev.total || ticks[i].busy < prev.busy;
        // Equal totals would divide by zero, so that processor stays at 0. Busy going from 100 to
        // 130 while total goes from 1000 to 1200 gives 30 / 200, so 15 percent.
        if (ticks[i].total != prev.total && !reset) {
            const uint64_t busy = ticks[i].busy - prev.busy;
            const uint64_t total = ticks[i].total - prev.total;
            const double p = std::round(static_cast<double>(busy) / static_cast<double>(total) * 100.0);
            percent = static_cast<int>(std::clamp(p, 0.0, 100.0));
        }
        perCore.push_back(percent);
        sum += percent;
    }
    m_last = std::move(ticks);
    double average = perCore.empty() ? 0 : sum / static_cast<double>(perCore.size());
    // smoothing is the weight of the previous average: were it 0.25, a 40 after a 20 would give
    // 35. The unrounded result is kept, so rounding errors do not build up from call to call.
    if (m_smoothed)
        average = average * (1 - smoothing) + *m_smoothed * smoothing;
    m_smoothed = average;
    return {static_cast<int>(std::round(average)), std::move(perCore)};
}

std::pair<std::optional<double>, TemperatureSource> CpuSampler::readTemperature()
{
    const auto now = std::chrono::steady_clock::now();
    {
        // The lock is let go before the slow part, because cpuUsage needs the same one. Two
        // callers may therefore probe at once, and the later result stays.
        std::lock_guard lock(m_lock);
        if (m_tempProbe && now - m_tempProbe->at < kTemperatureTtl)
            return {m_tempProbe->value, m_tempProbe->source};
    }
    std::optional<double> value;
    // The power-metrics tool exists only on some systems and needs root; it is never run through sudo.
    if (::geteuid() == 0 && ::access(kPowermetrics, X_OK) == 0) {
        const auto result = Shell::run(kPowermetrics, {"-n", "1", "-i", "200", "--samplers", "smc"}, 6);
        value = parsePowermetricsTemperature(result.stdout);
    }
    if (!value) {
        if (auto sensor = platform::SystemProbe::current()->sensorTemperature())
            value = roundTo(*sensor, 10);
    }
    const auto source = value ? TemperatureSource::powermetrics : TemperatureSource::unavailable;
    std::lock_guard lock(m_lock);
    // The time is taken anew after the probe, so a slow reading does not use up part of its own
    // lifetime.
    m_tempProbe = TempProbe{std::chrono::steady_clock::now(), value, source};
    return {value, source};
}

// Tries the patterns in order, so a CPU reading wins over a GPU one, and moves on when a match
// holds no usable number. "CPU die temperature: 48.27 C" matches up to the 7, leaves "48.27" after
// the colon and gives 48.3.
std::optional<double> CpuSampler::parsePowermetricsTemperature(std::string_view output)
{
    static const std::regex patterns[] = {
        std::regex(R"(CPU die temperature:\s*([\d.]+))", std::regex::icase),
        std::regex(R"(CPU\s*\d*\s*die temperature:\s*([\d.]+))", std::regex::icase),
        std::regex(R"(GPU die temperature:\s*([\d.]+))", std::regex::icase),
    };
    const std::string text(output);
    for (const auto& re : patterns) {
        std::smatch m;
        if (!std::regex_search(text, m, re))
            continue;
        const std::string matched = m.str(0);
        std::string piece = matched.substr(matched.rfind(':') + 1);
        const auto b = piece.find_first_not_of(" \t");
        if (b == std::string::npos)
            continue;
        piece = piece.substr(b);
        // Only blanks are trimmed: a number after a line break is not this line's reading.
        if (!std::isdigit(static_cast<unsigned char>(piece[0])) && piece[0] != '.')
            continue;
        char* end = nullptr;
        const double v = std::strtod(piece.c_str(), &end);
        // The pattern accepts any run of digits and dots. For "1.2.3" the conversion stops at the
        // second dot, and a lone "." converts nothing; both are refused.
        if (end == piece.c_str() || *end != '\0' || !std::isfinite(v))
            continue;
        return roundTo(v, 10);
    }
    return std::nullopt;
}

} // namespace zelvo
