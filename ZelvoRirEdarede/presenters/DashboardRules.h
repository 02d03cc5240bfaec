#pragma once

// The dashboard's texts: the heading, the status strip's disk, memory, CPU and battery figures,
// and the two summary cards.

#include "kit/KitValues.h"

#include "monitor/SystemMetrics.h"
#include "records/CleanRecords.h"
#include "records/HardwareRecords.h"
#include "records/UninstallRecords.h"

#include <chrono>
#include <optional>
#include <string>

namespace zelvo::app {

std::string dashboardSubtitle(const std::optional<std::chrono::system_clock::time_point>& lastScanAt,
                              std::chrono::system_clock::time_point now);
// "processor · system" of the snapshot, or of the machine's identity before the first snapshot;
// an unknown processor is left out.
std::string dashboardFooter(const std::optional<HardwareStatus>& hardware, const SystemMetrics::Info& machine);

// ---- status strip ----
// The CPU load rating: under 40 excellent, under 75 normal, else high.
std::string cpuLoadText(int usagePercent);

struct StripTexts {
    double diskFraction = 0;
    std::string diskTitle;
    std::string diskFree;
    std::string diskTotal;
    std::string diskNote;    // empty: no third line
    std::string diskTooltip; // empty: no tooltip
    std::string memoryPercent;
    std::string memoryUsed;
    std::string cpu;
    std::string battery;
    bool operator==(const StripTexts&) const = default;
};
// The longer capacity text of the disk block; empty without a snapshot.
std::string diskCapacityLine(const std::optional<DiskUsage>& disk);
StripTexts stripTexts(const std::optional<HardwareStatus>& hardware);

// ---- summary cards ----
struct CleanCardTexts {
    std::string value;
    std::string unit;
    std::string tag;
    Kit::TagTone tagTone = Kit::TagTone::neutral; // green or neutral
    std::string itemsText;
    bool canClean = false; // something to free
    bool operator==(const CleanCardTexts&) const = default;
};
CleanCardTexts cleanCardTexts(const std::optional<CleanScanResult>& scan);

struct UninstallCardTexts {
    std::string leftovers;
    std::string idle;
    std::string apps;
    std::string tag;
    Kit::TagTone tagTone = Kit::TagTone::neutral; // rose or neutral
    std::string removeLeftovers;
    bool operator==(const UninstallCardTexts&) const = default;
};
UninstallCardTexts uninstallCardTexts(const std::optional<UninstallScanResult>& scan);

} // namespace zelvo::app
