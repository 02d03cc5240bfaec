/*
 * Converts three enums of the scan and clean records to fixed strings and back. One table per enum
 * serves both directions, so the string that toString gives for a value is the one its FromString
 * counterpart looks up. The rejection-reason table also supplies the list of all its cases.
 */
#include "records/CleanRecords.h"

namespace zelvo {

namespace {

// Row order matters: allPathRejectionReasons hands the cases out in this order, so a new reason
// takes the same place here as in the enum. Note that protectedData pairs with "protected", not
// with its own spelling.
constexpr EnumNames<PathRejectionReason, 6> kRejectionReasons{{
    {PathRejectionReason::unsafe, "unsafe"},
    {PathRejectionReason::permission, "permission"},
    {PathRejectionReason::inUse, "in-use"},
    {PathRejectionReason::signedAppResource, "signed-app-resource"},
    {PathRejectionReason::unknown, "unknown"},
    {PathRejectionReason::protectedData, "protected"},
}};

constexpr EnumNames<CleanScanSource, 2> kScanSources{{
    {CleanScanSource::deep, "deep"},
    {CleanScanSource::builtin, "builtin"},
}};

constexpr EnumNames<CategoryStatus, 3> kCategoryStatuses{{
    {CategoryStatus::pending, "pending"},
    {CategoryStatus::scanning, "scanning"},
    {CategoryStatus::done, "done"},
}};

} // namespace

std::string_view toString(PathRejectionReason reason) { return enumToString(kRejectionReasons, reason); }

std::optional<PathRejectionReason> pathRejectionReasonFromString(std::string_view text)
{
    return enumFromString(kRejectionReasons, text);
}

const std::vector<PathRejectionReason>& allPathRejectionReasons()
{
    // Filled from the table on the first call and then shared, so callers hold a reference to one
    // vector that lives until the program ends.
    static const std::vector<PathRejectionReason> all = [] {
        std::vector<PathRejectionReason> cases;
        for (const auto& entry : kRejectionReasons)
            cases.push_back(entry.first);
        return cases;
    }();
    return all;
}

std::string_view toString(CleanScanSource source) { return enumToString(kScanSources, source); }

std::optional<CleanScanSource> cleanScanSourceFromString(std::string_view text)
{
    return enumFromString(kScanSources, text);
}

std::string_view toString(CategoryStatus status) { return enumToString(kCategoryStatuses, status); }

std::optional<CategoryStatus> categoryStatusFromString(std::string_view text)
{
    return enumFromString(kCategoryStatuses, text);
}

} // namespace zelvo
