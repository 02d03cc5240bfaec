#pragma once

// Small pure rules over junk-scan items that the system-clean page and the cleanup wizard share.

#include "presenters/StyledText.h"

#include "records/CleanRecords.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo::app {

// The symbol name of a junk category ("archivebox" for an unknown id; exact, case-sensitive).
std::string categorySymbol(std::string_view categoryId);

// The items whose deletion forces a rebuild or a re-download, in their order.
std::vector<CleanItem> itemsNeedingConfirm(const std::vector<CleanItem>& items);

// Largest first; items of equal size keep their order.
void sortBySizeDescending(std::vector<CleanItem>& items);

// The warning that names the chosen items needing a rebuild or re-download; none when no item does.
std::optional<StyledText> rebuildWarning(const std::vector<CleanItem>& items);

// How many of `paths` are entries of the Trash in `scan` (its "trash" category).
int64_t trashEntryCount(const std::optional<CleanScanResult>& scan, const std::vector<std::string>& paths);
// The line that names what leaves the Trash for good, with its count; none without Trash entries.
// A clean deletes them outright: nothing can bring them back from the Trash afterwards.
std::optional<StyledText> trashWarning(int64_t trashEntries);

} // namespace zelvo::app
