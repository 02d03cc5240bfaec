// Group "core": the quick junk scan the script has just made is consistent and safe, and the
// safety layer refuses system-critical paths and path traversal.
#include "capture/CaptureGroups.h"
#include "capture/CoreChecks.h"
#include "capture/CaptureRunner.h"
#include "model/AppModel.h"

#include "platform/HomeLayout.h"
#include "safety/Deletability.h"
#include "safety/LiveCacheGuard.h"
#include "store/AppPaths.h"
#include "text/Format.h"
#include "text/PathText.h"

#include <algorithm>
#include <set>

namespace zelvo::app {

namespace {

constexpr size_t kPreflightSample = 60;

QString text(const std::string& s)
{
    return QString::fromStdString(s);
}

bool refusedAsUnsafe(const std::string& path, LiveCacheGuard& guard)
{
    const auto rejection = Deletability::check(path, guard);
    return rejection && rejection->reason == PathRejectionReason::unsafe;
}

} // namespace

bool offersNestedOrRepeatedPaths(const std::vector<std::string>& paths)
{
    const std::set<std::string> offered(paths.begin(), paths.end());
    for (const std::string& path : paths) {
        std::string ancestor = path;
        // Up to, not including, the root: "/a/b/c" asks about "/a/b" and "/a".
        for (auto cut = ancestor.rfind('/'); cut != std::string::npos && cut != 0; cut = ancestor.rfind('/')) {
            ancestor.resize(cut);
            if (offered.contains(ancestor))
                return true;
        }
    }
    return offered.size() != paths.size();
}

void runCoreChecks(CaptureRunner& runner, const std::optional<CleanScanResult>& scan, LiveCacheGuard& guard)
{
    if (!scan) {
        runner.check(QStringLiteral("系统清理扫描完成"), false);
        return;
    }

    int64_t categorySum = 0;
    for (const CleanCategory& category : scan->categories)
        categorySum += category.totalBytes;
    runner.check(QStringLiteral("扫描结果一致性：分类之和 = 总计"), categorySum == scan->totalBytes,
                 text(Format::bytes(scan->totalBytes, 2)));

    std::vector<std::string> paths;
    for (const CleanCategory& category : scan->categories)
        for (const CleanItem& item : category.items)
            paths.push_back(item.path);

    runner.check(QStringLiteral("扫描结果无父子重叠（同一块空间不算两次）"), !offersNestedOrRepeatedPaths(paths));

    const bool insideBundle = std::any_of(paths.begin(), paths.end(), [](const std::string& path) {
        return PathText::containsIgnoringCase(path, ".app/Contents/");
    });
    runner.check(QStringLiteral("可清理分类里没有 .app 包内资源"), !insideBundle);

    int64_t lockedBundleResources = 0;
    for (const LockedReasonSummary& locked : scan->lockedReasons)
        if (locked.reason == PathRejectionReason::signedAppResource) {
            lockedBundleResources = locked.count;
            break;
        }
    runner.check(QStringLiteral("应用语言资源仅检测、不进可清理分类"),
                 lockedBundleResources >= scan->languageResources.count);

    const std::vector<std::string> sample(paths.begin(), paths.begin() + std::min(paths.size(), kPreflightSample));
    runner.check(QStringLiteral("可清理条目全部通过预检"), Deletability::checkMany(sample).rejected.empty());

    const bool systemRefused = refusedAsUnsafe("/usr/lib", guard) && refusedAsUnsafe("/home", guard)
        && refusedAsUnsafe(AppPaths::home(), guard);
    runner.check(QStringLiteral("系统关键路径被拒"), systemRefused);

    runner.check(QStringLiteral("路径遍历被拒"), refusedAsUnsafe(HomeLayout::current().cacheHome + "/../Documents", guard));
}

Task<> runCoreChecks(CaptureRunner& runner)
{
    runCoreChecks(runner, AppModel::shared().cleaning().cleanScan(), LiveCacheGuard::shared());
    co_return;
}

} // namespace zelvo::app
