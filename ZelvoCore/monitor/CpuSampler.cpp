/*
 * Builds processor readings from the system probe. Load is a difference: cpuUsage compares the
 * tick counters with those stored by the call before, so everyone calling the same instance shares
 * one baseline. readTemperature instead reuses its last result for a while. Both protect their
 * stored state with the same mutex and query the probe without holding it.
 */
#include "monitor/CpuSampler.h"

#include "monitor/SystemMetrics.h"
#include "platform/SystemProbe.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace zelvo {

namespace {

constexpr auto kTemperatureTtl = std::chrono::seconds(20);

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
    // A failed read returns before the stored counters and the smoothed value are touched, so the
    // next good read spans the gap.
    const auto raw = platform::SystemProbe::current()->cpuTicks();
    if (!raw)
        return {0, {}};
    std::vector<Tick> ticks;
    ticks.reserve(raw->size());
    for (const auto& t : *raw)
        ticks.push_back({t.busy, t.total});

    std::lock_guard lock(m_lock);
    // Processors are matched by index, so a first call or a changed count only stores a new
    // baseline and reports zeros. The size comes from m_last because ticks has been moved from.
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
        // An unchanged total would divide by zero. Otherwise 30 busy ticks out of 120 new ones
        // give 25 percent.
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
    // The earlier value weighs 0.6: after 50, a new average of 100 gives 100 * 0.4 + 50 * 0.6 =
    // 70. It is stored unrounded so that rounding errors do not build up.
    if (m_smoothed)
        average = average * (1 - smoothing) + *m_smoothed * smoothing;
    m_smoothed = average;
    return {static_cast<int>(std::round(average)), std::move(perCore)};
}

std::pair<std::optional<double>, TemperatureSource> CpuSampler::readTemperature()
{
    const auto now = std::chrono::steady_clock::now();
    {
        std::lock_guard lock(m_lock);
        // The lock ends with this block, so two threads finding an old value may both read the
        // sensor; the later one to finish is kept.
        if (m_tempProbe && now - m_tempProbe->at < kTemperatureTtl)
            return {m_tempProbe->value, m_tempProbe->source};
    }
    // The kernel's sensors; no tool is run for it, least of all as root.
    std::optional<double> value;
    if (auto sensor = platform::SystemProbe::current()->sensorTemperature())
        value = roundTo(*sensor, 10);
    const auto source = value ? TemperatureSource::powermetrics : TemperatureSource::unavailable;
    std::lock_guard lock(m_lock);
    // A missing reading is stored too, so an absent sensor is not asked again until the time runs
    // out. The age counts from the end of the read.
    m_tempProbe = TempProbe{std::chrono::steady_clock::now(), value, source};
    return {value, source};
}

} // namespace zelvo
