/*
 * Words the warnings about what deleting the chosen items will cost, and supplies category symbols
 * and size ordering. For the rebuild warning, items are filtered by needsConfirm, summed, sorted
 * by size and reduced to distinct names before the template is filled. For the trash warning,
 * trashEntryCount yields the number that trashWarning takes. Both warnings return nullopt when
 * there is nothing to warn about.
 */
#include "presenters/CleanItemRules.h"
#include "presenters/RichTemplate.h"

#include "junk/CleanRules.h"
#include "text/Format.h"
#include "text/I18n.h"

#include <algorithm>
#include <set>
#include <unordered_map>

namespace zelvo::app {

namespace {

// The last component of a path, ignoring trailing slashes.
std::string lastComponent(std::string_view path)
{
    // The size test keeps back() off an empty view. "/a/b//" shrinks to "/a/b" and yields "b".
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    const size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Items covered by the same rule share its display name, which lets rebuildWarning merge them into
// one entry.
std::string appNameFor(const CleanItem& item)
{
    if (const auto rule = CleanRules::ruleCovering(item.path))
        return rule->displayName();
    return lastComponent(item.path);
}

} // namespace

std::string categorySymbol(std::string_view categoryId)
{
    // Built once on first use. The keys are views of string literals, which live as long as the
    // program; a key made from a temporary string would dangle.
    static const std::unordered_map<std::string_view, std::string> symbols = {
        {"app-cache", "archivebox"},
        {"dev-tools", "chevron.left.forwardslash.chevron.right"},
        {"ai-tools", "sparkles"},
        {"browser", "globe"},
        {"system-log", "doc.text"},
        {"trash", "trash"},
    };
    const auto it = symbols.find(categoryId);
    return it != symbols.end() ? it->second : "archivebox";
}

std::vector<CleanItem> itemsNeedingConfirm(const std::vector<CleanItem>& items)
{
    std::vector<CleanItem> out;
    std::copy_if(items.begin(), items.end(), std::back_inserter(out), [](const CleanItem& i) { return i.needsConfirm; });
    return out;
}

void sortBySizeDescending(std::vector<CleanItem>& items)
{
    // The stable sort keeps items of equal size in their incoming order.
    std::stable_sort(items.begin(), items.end(),
                     [](const CleanItem& a, const CleanItem& b) { return a.sizeBytes > b.sizeBytes; });
}

std::optional<StyledText> rebuildWarning(const std::vector<CleanItem>& items)
{
    // Sorting happens on this filtered copy, so the caller's list keeps its order.
    std::vector<CleanItem> needing = itemsNeedingConfirm(items);
    if (needing.empty())
        return std::nullopt;
    int64_t total = 0;
    for (const CleanItem& item : needing)
        total += item.sizeBytes;
    sortBySizeDescending(needing);

    std::vector<std::string> names;
    // Sizes already descend, so a name takes the place of its largest item. Items of 3 GB for A, 2
    // GB for B and 1 GB for A give the names A, B.
    for (const CleanItem& item : needing) {
        std::string name = appNameFor(item);
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(std::move(name));
    }
    // Counts items, not distinct names: in that example the count is 3 and the total 6 GB.
    const auto count = static_cast<int64_t>(needing.size());
    return templateText(
        I18n::templateOf("其中 {0} 项（{1}）删除后需要重新下载或重新构建，下次使用时会慢一些：{2}", count),
        {boldText(std::to_string(count)), boldText(Format::bytes(static_cast<double>(total), 2)),
         styled(joinNames(names))});
}

int64_t trashEntryCount(const std::optional<CleanScanResult>& scan, const std::vector<std::string>& paths)
{
    if (!scan || paths.empty())
        return 0;
    // The set drops repeated paths and makes each lookup cheap. Paths must match exactly, and a
    // chosen path listed only in another category adds nothing.
    const std::set<std::string> chosen(paths.begin(), paths.end());
    int64_t count = 0;
    for (const CleanCategory& category : scan->categories)
        if (category.id == "trash")
            for (const CleanItem& item : category.items)
                count += chosen.contains(item.path) ? 1 : 0;
    return count;
}

std::optional<StyledText> trashWarning(int64_t trashEntries)
{
    if (trashEntries < 1)
        return std::nullopt;
    return templateText(I18n::templateOf("废纸篓中的 {0} 项将被永久删除，之后无法再从废纸篓恢复。", trashEntries),
                        {boldText(std::to_string(trashEntries))});
}

} // namespace zelvo::app
