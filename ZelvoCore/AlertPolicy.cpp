/*
 * Decides whether a disk or thermal warning is due, given a memory of the last one, and turns that
 * memory into JSON text and back. The two decisions only read the memory passed to them, so
 * storing the time of an announced alert is up to the caller. Times travel as seconds from the
 * 2001 reference date in the stored form and as clock time points everywhere else.
 */
#include "AlertPolicy.h"

#include "HealthEvaluator.h"

#include <nlohmann/json.hpp>

namespace zelvo::AlertPolicy {

namespace {

// The reference date of the stored form: 2001-01-01 00:00:00 UTC.
constexpr double kReferenceEpoch = 978'307'200.0;

double secondsSince(Clock::time_point from, Clock::time_point now)
{
    return std::chrono::duration<double>(now - from).count();
}

double toReference(Clock::time_point t)
{
    // A time point 978,307,260 seconds after the clock's epoch is stored as 60; one before the
    // reference date becomes negative.
    return std::chrono::duration<double>(t.time_since_epoch()).count() - kReferenceEpoch;
}

Clock::time_point fromReference(double seconds)
{
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds + kReferenceEpoch)));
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
    // With exceptions switched off, malformed text yields a discarded value, which the next test
    // turns into an empty result.
    const auto j = nlohmann::json::parse(json, nullptr, false);
    if (j.is_discarded() || !j.is_object())
        return std::nullopt;
    Memory m;
    for (const char* key : {"diskAlertAt", "thermalAlertAt"}) {
        // A missing or null key leaves its field unset, while a value of the wrong type rejects
        // the whole memory.
        if (!j.contains(key) || j[key].is_null())
            continue;
        if (!j[key].is_number())
            return std::nullopt;
        (std::string_view(key) == "diskAlertAt" ? m.diskAlertAt : m.thermalAlertAt) = fromReference(j[key].get<double>());
    }
    if (j.contains("diskAlertFreeBytes") && !j["diskAlertFreeBytes"].is_null()) {
        const auto& v = j["diskAlertFreeBytes"];
        if (!v.is_number_integer())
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
    // If the clock was set back the difference is negative and counts as within the cooldown.
    // There, 1000 remembered bytes allow a new alert at 499 free but not at 500.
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
