/*
 * Turns hardware snapshots and scan results into the finished texts, tones and flags of the
 * dashboard. The functions keep no state: each works from its arguments and the language that L
 * and Lp translate into, so stored results have to be built again after a language change.
 * stripTexts gathers the whole status strip and calls cpuLoadText and diskCapacityLine for parts
 * of it. A missing record is accepted wherever the parameter is optional, so callers need no
 * separate case for it.
 */
#include "presenters/DashboardRules.h"

#include "text/Format.h"
#include "text/I18n.h"

#include <QString>

#include <algorithm>

namespace zelvo::app {

std::string dashboardSubtitle(const std::optional<std::chrono::system_clock::time_point>& lastScanAt,
                              std::chrono::system_clock::time_point now)
{
    return L("最近一次深度检测：{0} · 核心模块运行平稳", Format::relativeTime(lastScanAt, now));
}

std::string dashboardFooter(const std::optional<HardwareStatus>& hardware, const SystemMetrics::Info& machine)
{
    // Shown as the system names them: processor and system names are not translated.
    const std::string& chip = hardware ? hardware->chip : machine.chip;
    const std::string& system = hardware ? hardware->osVersion : machine.osVersion;
    // With one part missing the other stands alone, without a stray separator. With both missing
    // the result is empty.
    if (chip.empty() || system.empty())
        return chip + system;
    return chip + " · " + system;
}

std::string cpuLoadText(int usagePercent)
{
    // The limits belong to the higher band: 39 is still the best rating, 40 is the middle one and
    // 75 already the high one.
    if (usagePercent < 40)
        return L("优良");
    if (usagePercent < 75)
        return L("正常");
    return L("偏高");
}

std::string diskCapacityLine(const std::optional<DiskUsage>& disk)
{
    if (!disk)
        return {};
    const std::string free = Format::diskBytes(disk->freeBytes, 1);
    const std::string total = Format::diskBytes(disk->totalBytes, 0);
    // Figures from statfs have no purgeable share to report, so this wording leaves out the
    // purgeable and strictly free amounts.
    if (disk->capacitySource == DiskCapacitySource::statfs)
        return L("{0} 可用 / {1} 总共（严格空闲口径，未计入系统可清除空间）", free, total);
    return L("{0} 可用 / {1} 总共 · 含约 {2} 系统可清除空间 · 立即空闲 {3}", free, total,
             Format::diskBytes(disk->purgeableBytes, 1), Format::diskBytes(disk->strictFreeBytes, 1));
}

StripTexts stripTexts(const std::optional<HardwareStatus>& hardware)
{
    StripTexts t;
    const std::optional<DiskUsage> disk = hardware ? std::optional(hardware->disk) : std::nullopt;
    // Clamped before dividing, so a reading of 104 gives 1.0 and 63 gives 0.63. Dividing by 100.0
    // keeps the fraction, which integer division would drop.
    t.diskFraction = disk ? std::clamp(disk->usedPercent, 0, 100) / 100.0 : 0.0;
    // Upper case is made through QString because the text is UTF-8, which byte-by-byte conversion
    // could not handle.
    t.diskTitle = QString::fromStdString(L("{0} 存储空间", (disk ? *disk : DiskUsage::empty()).displayName()))
                      .toUpper()
                      .toStdString();
    const Format::SplitSize free = Format::splitDiskBytes(disk ? disk->freeBytes : 0, 1);
    t.diskFree = L("{0} {1} 可用", free.value, free.unit);
    t.diskTotal = "/ " + Format::diskBytes(disk ? disk->totalBytes : 0, 0);
    // A purgeable amount takes precedence over the source of the figures. With neither case the
    // note stays empty, although the tooltip still has its text.
    if (disk && disk->purgeableBytes > 0)
        t.diskNote = L("含约 {0} 系统可清除空间 · 立即空闲 {1}", Format::diskBytes(disk->purgeableBytes, 1),
                       Format::diskBytes(disk->strictFreeBytes, 1));
    else if (disk && disk->capacitySource == DiskCapacitySource::statfs)
        t.diskNote = L("严格空闲口径（未计入系统可清除空间）");
    t.diskTooltip = diskCapacityLine(disk);

    const int memoryPercent = hardware ? hardware->memory.usedPercent : 0;
    const int64_t memoryUsed = hardware ? hardware->memory.usedBytes : 0;
    t.memoryPercent = std::to_string(memoryPercent) + "%";
    t.memoryUsed = "(" + Format::bytes(static_cast<double>(memoryUsed), 1) + ")";
    // Without a snapshot the load counts as 0, which shows as 0% with the best rating. The battery
    // below gets a waiting text instead.
    const int cpu = hardware ? hardware->cpu.usagePercent : 0;
    t.cpu = std::to_string(cpu) + "% " + cpuLoadText(cpu);
    if (!hardware)
        t.battery = L("检测中");
    else
        t.battery = hardware->battery.present ? std::to_string(hardware->battery.percent) + "%" : L("无电池");
    return t;
}

CleanCardTexts cleanCardTexts(const std::optional<CleanScanResult>& scan)
{
    CleanCardTexts t;
    const int64_t bytes = scan ? scan->totalBytes : 0;
    const int64_t items = scan ? scan->totalItems : 0;
    const Format::SplitSize split = Format::splitBytes(bytes, 2);
    t.value = split.value;
    t.unit = split.unit;
    // Bytes decide, not items: a scan with 3 items and 0 bytes leaves the card neutral with
    // nothing to clean. No scan gives the same texts as an empty one.
    t.canClean = bytes > 0;
    t.tag = t.canClean ? L("建议优化") : L("状态良好");
    t.tagTone = t.canClean ? Kit::TagTone::green : Kit::TagTone::neutral;
    t.itemsText = Lp("包含应用缓存、系统运行日志以及废纸篓残留，共 {0} 项。", items);
    return t;
}

UninstallCardTexts uninstallCardTexts(const std::optional<UninstallScanResult>& scan)
{
    UninstallCardTexts t;
    const auto orphans = static_cast<int64_t>(scan ? scan->orphans.size() : 0);
    const auto apps = static_cast<int64_t>(scan ? scan->apps.size() : 0);
    const auto idle = scan ? static_cast<int64_t>(std::count_if(scan->apps.begin(), scan->apps.end(),
                                                                [](const InstalledApp& a) { return a.idle; }))
                           : int64_t{0};
    const int64_t orphanBytes = scan ? scan->orphanBytes : 0;
    t.leftovers = Lp("{0} 个残留", orphans);
    t.idle = Lp("/ {0} 个长期闲置", idle);
    t.apps = Lp("彻底清除已卸载软件的遗留缓存及支持库，本机已安装 {0} 个应用。", apps);
    // The number of orphans decides tag and tone, so leftovers of 0 bytes still count as found.
    t.tag = orphans != 0 ? L("发现残留") : L("干净");
    t.tagTone = orphans != 0 ? Kit::TagTone::rose : Kit::TagTone::neutral;
    t.removeLeftovers = L("清除残留（{0}）", Format::bytes(static_cast<double>(orphanBytes), 1));
    return t;
}

} // namespace zelvo::app
