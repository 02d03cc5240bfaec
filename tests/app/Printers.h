/*
 * GoogleTest finds a printer by argument-dependent lookup, so each PrintTo stands in the namespace
 * of the type it prints: Ui for the view-model's enumerations, zelvo::app for Toast, zelvo for the
 * rest. The Ui overloads share one template that reads Qt's meta-object data; those in zelvo go
 * through toString. An overload moved to another namespace would no longer be found, and the
 * assertion would fall back to GoogleTest's default output.
 */
#pragma once

// How a failed assertion prints the view-model's enumerations and the records the tests compare:
// by name and by the fields that tell two apart, instead of the bytes GoogleTest prints otherwise.

#include "model/ModelValues.h"

#include "files/FileScanner.h"
#include "records/CleanRecords.h"
#include "records/UninstallRecords.h"
#include "store/LogStore.h"

#include <QMetaEnum>

#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <utility>

namespace zelvo::app {

namespace printing {

// Works only for enumerations registered with Qt's meta-object system, which fromType requires.
template <class E>
void printEnum(E value, std::ostream* os)
{
    // valueToKey returns null for a number that no enumerator has, and a null char pointer must
    // not be streamed. A value of 99 without an enumerator prints as "? (99)".
    const char* key = QMetaEnum::fromType<E>().valueToKey(static_cast<int>(value));
    *os << (key ? key : "?") << " (" << static_cast<int>(value) << ")";
}

} // namespace printing

namespace Ui {
inline void PrintTo(Route value, std::ostream* os) { printing::printEnum(value, os); }
inline void PrintTo(WizardStage value, std::ostream* os) { printing::printEnum(value, os); }
inline void PrintTo(ToastKind value, std::ostream* os) { printing::printEnum(value, os); }
inline void PrintTo(ThemeChoice value, std::ostream* os) { printing::printEnum(value, os); }
inline void PrintTo(UpdatePhaseKind value, std::ostream* os) { printing::printEnum(value, os); }

// A stage with whether the wizard runs a deep scan, as the flow tests record them.
inline void PrintTo(const std::pair<WizardStage, bool>& stage, std::ostream* os)
{
    // Lookup also considers the namespaces of a template's arguments, so a std::pair holding a
    // WizardStage leads here. The stage prints name and number first, then the mode, as in "Name
    // (2) deep".
    PrintTo(stage.first, os);
    *os << (stage.second ? " deep" : " quick");
}
} // namespace Ui

inline void PrintTo(const Toast& toast, std::ostream* os)
{
    *os << "Toast{" << toast.id << ", \"" << toast.text << "\", ";
    Ui::PrintTo(toast.kind, os);
    *os << "}";
}

} // namespace zelvo::app

namespace zelvo {

inline void PrintTo(FileKind value, std::ostream* os) { *os << toString(value); }
inline void PrintTo(AppKind value, std::ostream* os) { *os << toString(value); }
inline void PrintTo(LeftoverKind value, std::ostream* os) { *os << toString(value); }
inline void PrintTo(AppQuitStatus value, std::ostream* os) { *os << toString(value); }
inline void PrintTo(AppUninstallStatus value, std::ostream* os) { *os << toString(value); }
inline void PrintTo(LogKind value, std::ostream* os) { *os << toString(value); }

inline void PrintTo(const CleanScanResult& scan, std::ostream* os)
{
    // The cast drops what is finer than a millisecond: 1500900 µs prints as 1500 ms, so two
    // unequal scan times can look the same in a failure.
    const auto at = std::chrono::duration_cast<std::chrono::milliseconds>(scan.scannedAt.time_since_epoch()).count();
    *os << "CleanScanResult{at " << at << " ms, " << scan.categories.size() << " categories, " << scan.totalItems
        << " items, " << scan.totalBytes << " bytes" << (scan.cancelled ? ", cancelled" : "") << "}";
}

inline void PrintTo(const CleanExecuteResult& result, std::ostream* os)
{
    *os << "CleanExecuteResult{removed " << result.removedCount << ", failed " << result.failedCount << ", "
        << result.releasedBytes << " bytes, log \"" << result.logId << "\"" << (result.cancelled ? ", cancelled" : "")
        << "}";
}

inline void PrintTo(const ScanProgress& progress, std::ostream* os)
{
    *os << "ScanProgress{\"" << progress.phase << "\", " << progress.percent << "%, " << progress.foundItems
        << " items, " << progress.foundBytes << " bytes}";
}

inline void PrintTo(const FoundFile& file, std::ostream* os)
{
    *os << "FoundFile{" << file.path << ", " << file.sizeBytes << " bytes, " << toString(file.kind) << "}";
}

// Twelve characters of the id keep the line short, and a shorter id is printed whole. Groups that
// differ only later in the id, or in which files they hold, print alike.
inline void PrintTo(const DuplicateGroup& group, std::ostream* os)
{
    *os << "DuplicateGroup{" << group.id.substr(0, 12) << ", " << group.files.size() << " files}";
}

inline void PrintTo(const UninstallResult& result, std::ostream* os)
{
    *os << "UninstallResult{removed " << result.removed.size() << ", failed " << result.failedCount << ", "
        << result.apps.size() << " apps, " << result.quitFailures.size() << " not uninstalled}";
}

} // namespace zelvo
