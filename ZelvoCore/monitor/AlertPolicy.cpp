#include "monitor/AlertPolicy.h"

#include "monitor/HealthEvaluator.h"

#include <nlohmann/json.hpp>

#include <cstdint>

namespace zelvo::AlertPolicy {

namespace {

// The reference date of the stored form: 2001-01-01 00:00:00 UTC.
constexpr double kReferenceEpoch = 978'307'200.0;

// In floating point, so that times far apart cannot overflow the clock's integer ticks.
double secondsSince(Clock::time_point from, Clock::time_point now)
{
    return std::chrono::duration<double>(now.time_since_epoch()).count() - std::chrono::duration<double>(from.time_since_epoch()).count();
}

double toReference(Clock::time_point t)
{
    return std::chrono::duration<double>(t.time_since_epoch()).count() - kReferenceEpoch;
}

// A stored time beyond what the clock can hold is pinned to its end rather than overflowing it.
Clock::time_point fromReference(double seconds)
{
    const std::chrono::duration<double> sinceEpoch(seconds + kReferenceEpoch);
    if (sinceEpoch >= std::chrono::duration<double>(Clock::time_point::max().time_since_epoch()))
        return Clock::time_point::max();
    if (sinceEpoch <= std::chrono::duration<double>(Clock::time_point::min().time_since_epoch()))
        return Clock::time_point::min();
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(sinceEpoch));
}

} // namespace

std::string Memory::encode() const
{
    nlohmann::json j = nlohmann::json::object();
    if (diskAlertAt)
        j["diskAlertAt"] = toReference(*diskAlertAt);
    if (diskAlertFreeBytes)
        j["diskAlertFreeBytes"] = *diskAlertFreeBytes;
    if (thermalAlertAt)
        j["thermalAlertAt"] = toReference(*thermalAlertAt);
    return j.dump();
}

std::optional<Memory> Memory::decode(const std::string& json)
{
    const auto j = nlohmann::json::parse(json, nullptr, false);
    if (j.is_discarded() || !j.is_object())
        return std::nullopt;
    Memory m;
    for (const char* key : {"diskAlertAt", "thermalAlertAt"}) {
        if (!j.contains(key) || j[key].is_null())
            continue;
        if (!j[key].is_number())
            return std::nullopt;
        (std::string_view(key) == "diskAlertAt" ? m.diskAlertAt : m.thermalAlertAt) = fromReference(j[key].get<double>());
    }
    if (j.contains("diskAlertFreeBytes") && !j["diskAlertFreeBytes"].is_null()) {
        const auto& v = j["diskAlertFreeBytes"];
        // An integer beyond signed 64 bits is as undecodable as a wrong type.
        if (!v.is_number_integer() || (v.is_number_unsigned() && v.get<uint64_t>() > uint64_t(INT64_MAX)))
            return std::nullopt;
        m.diskAlertFreeBytes = v.get<int64_t>();
    }
    return m;
}

bool shouldAlertDisk(const DiskUsage& usage, const Memory& memory, Clock::time_point now)
{
    if (usage.totalBytes <= 0)
        return false;
    const bool critical = usage.freeBytes < HealthEvaluator::criticalFreeBytes || usage.usedPercent >= HealthEvaluator::criticalUsedPercent;
    if (!critical)
        return false;
    if (!memory.diskAlertAt)
        return true;
    if (secondsSince(*memory.diskAlertAt, now) >= cooldown)
        return true;
    // Within the cooldown only a disk that lost more than half of its remaining space is announced again.
    return memory.diskAlertFreeBytes && usage.freeBytes < *memory.diskAlertFreeBytes / 2;
}

bool shouldAlertThermal(ThermalState state, const Memory& memory, Clock::time_point now)
{
    if (state != ThermalState::critical)
        return false;
    if (!memory.thermalAlertAt)
        return true;
    return secondsSince(*memory.thermalAlertAt, now) >= cooldown;
}

} // namespace zelvo::AlertPolicy
