// The junk scan and the cleanup wizard's flow.
#include "model/CleanModel.h"

#include "model/AppModel.h"
#include "model/ModelPoster.h"
#include "model/ModelStore.h"

#include "apps/DesktopEntry.h"
#include "apps/UninstallEngine.h"
#include "base/CancelToken.h"
#include "junk/CleanEngine.h"
#include "platform/HomeLayout.h"
#include "platform/RunningApps.h"
#include "text/I18n.h"

#include <QPointer>

#include <algorithm>
#include <atomic>
#include <set>
#include <unordered_set>

namespace zelvo::app {

namespace {

// Runs junk scans and cleans on background threads and turns their progress and results into the
// state the cleanup wizard and the pages read. A run resets the wizard, takes a new number from
// m_wizardRun, starts the engine with a progress hook and then awaits the result. Progress and
// stage changes apply only while that number is still the latest, so an overtaken run can't
// disturb its successor. Model state is touched from the main thread, and the coroutines recheck
// that the model still exists after waiting on the engine. The last part finds applications whose
// caches are in use, asks them to quit and waits for them.
constexpr int quitPollMs = 250;
// With 250 ms between looks, 40 waits give applications about 10 seconds to quit before quitOwners
// gives up.
constexpr int quitPollLimit = 40;

// The rows both seeded progress values start with.
std::vector<CategoryProgress> seedRows()
{
    // Seeding the rows lets the wizard show its categories before the engine's first report
    // arrives.
    std::vector<CategoryProgress> rows;
    for (const char* id : {"app-cache", "system-log", "trash"})
        rows.emplace_back(id, CleanEngine::name(id));
    return rows;
}

bool anyAlive(const std::vector<std::shared_ptr<platform::ProcessHandle>>& handles)
{
    // One live process is enough for the whole owner to count as running; an empty list counts as
    // not running.
    for (const auto& h : handles)
        if (h->alive())
            return true;
    return false;
}

} // namespace

CleanModel::CleanModel(AppModel& app, QObject* parent) : QObject(parent), m_app(app) {}

// Call it on the main thread once the run has its number: it takes the pending hold out of the
// model, while the callback it returns is run by the engine's thread. The callback touches the
// model only through the poster.
template <class Progress>
auto CleanModel::progressHook(int64_t run, WizardStage stage, void (CleanModel::*publish)(std::optional<Progress>))
{
    const ModelPoster post(this);
    auto hold = takeRunHold();
    // Shared rather than captured by value, so that copies of the callback agree on whether the
    // hold was already used.
    auto held = std::make_shared<std::atomic_bool>(false);
    return [post, run, stage, publish, hold, held](const Progress& progress) {
        // The run and stage are compared when the posted function runs, not when the engine
        // reports. A report from run 3 that arrives after run 4 has begun is therefore dropped, as
        // is one that arrives after the stage has moved on.
        post([progress, run, stage, publish](CleanModel& model) {
            if (model.m_wizardRun == run && model.m_wizardStage == stage)
                (model.*publish)(progress);
        });
        // The exchange returns false just once, so only the first report waits. The post comes
        // before the wait; otherwise the wizard would have nothing from the engine to show while
        // the run is held.
        if (hold && !held->exchange(true))
            hold->wait();
    };
}

void CleanModel::prepareWizardScan(bool deep, bool asked)
{
    // The previous clean's result goes as soon as a new scan is prepared, not when the scan ends.
    setCleanResult(std::nullopt);
    setWizardOpen(true, asked);
    setWizardStage(WizardStage::scanning);
    setWizardDeep(deep);
    setScanProgress(ScanProgress{L("准备扫描"), 0, std::nullopt, 0, 0, seedRows()});
    setCleanProgress(std::nullopt);
    setWizardResult(std::nullopt);
    setWizardError({});
}

Task<std::optional<CleanScanResult>> CleanModel::scanClean(bool deep, bool asked)
{
    QPointer<CleanModel> self(this);
    prepareWizardScan(deep, asked);
    // From here on, reports and stage changes of earlier runs no longer match and leave the wizard
    // alone. There is no suspension between the reset above and this line, so nothing posted can
    // slip in between.
    const int64_t run = ++m_wizardRun;
    auto onProgress = progressHook(run, WizardStage::scanning, &CleanModel::setScanProgress);
    CleanEngine* engine = &m_app.cleanEngine();
    auto scanning = background([engine, deep, onProgress] { return engine->scan(deep, onProgress); });
    CleanScanResult result = co_await scanning;
    // The model may have been destroyed during the wait. The result is still handed to the caller,
    // but no member, m_app included, may be used past this point without the check.
    if (!self)
        co_return result;

    // A newer scan or clean owns the wizard now: an earlier scan it cancelled is dropped, one that
    // ran to its end still becomes the page's scan (the engine issued its paths).
    const bool current = run == m_wizardRun;
    // If run 3 ends uncancelled after run 4 began, its result is stored for the pages here, but
    // the wizard stays with run 4. A cancelled scan is stored only if it is still the current run.
    if (current || !result.cancelled) {
        setCleanScan(result);
        setLastScanAt(result.scannedAt);
    }
    // A current scan that was stopped also reaches the summary, with whatever result the engine
    // returned.
    if (current) {
        setCleanResult(std::nullopt);
        setWizardScan(result);
        setWizardStage(WizardStage::summary);
    }
    co_return result;
}

void CleanModel::openWizard(const CleanScanResult& scan, std::optional<std::vector<std::string>> targets)
{
    // Taking a new number without starting a run detaches any scan or clean still in progress: its
    // reports are dropped and its end no longer changes the stage set here.
    ++m_wizardRun;
    setWizardOpen(true);
    setWizardStage(WizardStage::summary);
    setWizardScan(scan);
    setWizardTargets(std::move(targets));
    setWizardResult(std::nullopt);
    setWizardError({});
}

// Paths come from the first source present: the argument, then the wizard's targets, then each
// item of the wizard's scan. Returns no value if nothing was started, and otherwise the engine's
// result, even if another run has taken over the wizard.
Task<std::optional<CleanExecuteResult>> CleanModel::clean(std::optional<std::vector<std::string>> targets)
{
    QPointer<CleanModel> self(this);
    std::vector<std::string> paths;
    // Presence decides, not content: an empty list passed in doesn't fall back to the wizard's
    // targets but ends in the error below.
    if (targets) {
        paths = std::move(*targets);
    } else if (m_wizardTargets) {
        paths = *m_wizardTargets;
    } else if (m_wizardScan) {
        for (const CleanCategory& category : m_wizardScan->categories)
            for (const CleanItem& item : category.items)
                paths.push_back(item.path);
    }
    // Must come before the seed is built, since that reads paths.front(). The stage is left as it
    // was, so the error appears on the step the user is on.
    if (paths.empty()) {
        setWizardError(L("没有选中任何可清理的项目"));
        co_return std::nullopt;
    }
    if (!m_app.allowOperation())
        co_return std::nullopt;

    const int64_t run = ++m_wizardRun;
    CleanProgress seed;
    seed.phase = L("准备清理");
    seed.detail = paths.front();
    seed.categoryId = "app-cache";
    seed.categoryName = L("应用缓存");
    seed.totalItems = static_cast<int64_t>(paths.size());
    seed.categories = seedRows();
    // Puts the wizard in the cleaning stage, which the progress hook requires before it lets a
    // report through.
    publishCleaning(std::move(seed));

    auto onProgress = progressHook(run, WizardStage::cleaning, &CleanModel::setCleanProgress);
    CleanEngine* engine = &m_app.cleanEngine();
    // The paths are moved into the worker here, so nothing below may read them; the seed took its
    // copy of the first path and the count earlier.
    auto cleaning = background([engine, paths = std::move(paths), onProgress] { return engine->execute(paths, onProgress); });
    CleanExecuteResult result = co_await cleaning;
    if (!self)
        co_return result;

    // What was removed is gone whichever run owns the wizard now.
    const bool current = run == m_wizardRun;
    if (current)
        setCleanResult(result);
    // Paths found already gone are dropped like removed ones. Paths in neither list stay in the
    // scan and can be offered again.
    pruneCleanScan(result.removed);
    pruneCleanScan(result.alreadyGone);
    if (current) {
        setWizardResult(result);
        setWizardStage(WizardStage::done);
    }
    // The engine stamped the last clean into the stored settings.
    m_app.reloadSettings();
    // Warnings are shown even if a newer run owns the wizard, because they concern work that was
    // really done.
    for (const std::string& warning : result.warnings)
        m_app.toast(warning, ToastKind::error);
    co_return result;
}

void CleanModel::publishCleaning(CleanProgress progress)
{
    setWizardOpen(true);
    setWizardStage(WizardStage::cleaning);
    setWizardResult(std::nullopt);
    setWizardError({});
    setCleanProgress(std::move(progress));
}

// Rebuilds the scan without the given paths, matched as exact strings, and keeps the totals in
// step. In a category with items of 10, 20 and 30 bytes, removing the second leaves 40 bytes and 2
// items. A category that loses its last item stays in the list with zero totals.
void CleanModel::pruneCleanScan(const std::vector<std::string>& removed)
{
    if (!m_cleanScan || removed.empty())
        return;
    const std::unordered_set<std::string> gone(removed.begin(), removed.end());
    // Edits a copy and stores it at the end, so views never see a half-updated scan.
    CleanScanResult scan = *m_cleanScan;
    scan.totalBytes = 0;
    scan.totalItems = 0;
    for (CleanCategory& category : scan.categories) {
        std::vector<CleanItem> kept;
        kept.reserve(category.items.size());
        for (CleanItem& item : category.items)
            if (!gone.contains(item.path))
                kept.push_back(std::move(item));
        // Moving items out doesn't shrink category.items, so its size is still the count from
        // before. A category that lost nothing keeps the totals it came with.
        if (kept.size() != category.items.size()) {
            category.totalBytes = 0;
            for (const CleanItem& item : kept)
                category.totalBytes += item.sizeBytes;
            category.itemCount = static_cast<int64_t>(kept.size());
        }
        category.items = std::move(kept);
        scan.totalBytes += category.totalBytes;
        scan.totalItems += category.itemCount;
    }
    setCleanScan(std::move(scan));
}

// Only asks the running task to stop. The stage changes later, when scanClean or clean resumes
// with the engine's result; in other stages this does nothing.
void CleanModel::cancelWizard()
{
    if (m_wizardStage == WizardStage::scanning)
        TaskRegistry::shared().cancel(TaskKind::scan);
    else if (m_wizardStage == WizardStage::cleaning)
        TaskRegistry::shared().cancel(TaskKind::execute);
}

void CleanModel::closeWizard()
{
    // A working wizard can't be closed, so a run in progress keeps its stage and progress; it has
    // to end or be cancelled first.
    if (m_wizardStage == WizardStage::scanning || m_wizardStage == WizardStage::cleaning)
        return;
    setWizardOpen(false);
    setWizardStage(WizardStage::idle);
    setScanProgress(std::nullopt);
    setCleanProgress(std::nullopt);
    setWizardResult(std::nullopt);
    setWizardTargets(std::nullopt);
}

namespace {

// The name the application's desktop entry gives it in the interface language; empty when it has
// no entry the menus would find.
std::string entryName(const std::string& appId)
{
    const auto entry = DesktopEntries::findById(HomeLayout::current(), appId + std::string(DesktopEntries::kEnding),
        DesktopEntries::interfaceLocale());
    return entry ? entry->name : std::string();
}

} // namespace

std::vector<RunningCacheOwner> CleanModel::runningCacheOwners(const std::optional<CleanScanResult>& scan) const
{
    // No scan gives an empty list.
    return scan ? runningCacheOwners(scan->inUseOwners) : std::vector<RunningCacheOwner>{};
}

std::vector<RunningCacheOwner> CleanModel::runningCacheOwners(const std::vector<InUseOwner>& inUse)
{
    // This program and the desktop's own parts (GNOME's and Plasma's shell and file manager) are
    // never asked to quit.
    static const std::set<std::string> excluded = {std::string(UninstallEngine::selfBundleId), "org.gnome.Shell",
                                                   "org.gnome.Nautilus", "org.kde.plasmashell", "org.kde.dolphin"};
    std::vector<RunningCacheOwner> owners;
    std::vector<platform::RunningApp> running;
    bool listed = false;
    for (const InUseOwner& owner : inUse) {
        if (excluded.contains(owner.bundleId))
            continue;
        // Processes are listed at most once, and only if some owner isn't excluded. The flag is
        // needed because an empty list is a valid answer that shouldn't be fetched again.
        if (!listed) {
            running = platform::RunningApps::current()->list();
            listed = true;
        }
        // An application can have several processes; they are all kept so that quitOwners can ask
        // each one. Owners with none left are skipped.
        std::vector<platform::RunningApp> apps;
        for (const platform::RunningApp& app : running)
            if (!app.terminated && app.appId == owner.bundleId)
                apps.push_back(app);
        if (apps.empty())
            continue;
        // Without a name from a desktop entry, the application id is shown instead.
        std::string name = entryName(owner.bundleId);
        if (name.empty())
            name = owner.bundleId;
        owners.push_back(RunningCacheOwner{owner.bundleId, std::move(name), owner.bytes, std::move(apps)});
    }
    return owners;
}

// Asks each process of the owners to quit, waits for them, and returns the names of the owners
// that still have one running. An empty result means all of them quit.
Task<std::vector<std::string>> CleanModel::quitOwners(std::vector<RunningCacheOwner> owners)
{
    // Handles keep naming the processes they were opened for, so a recycled process id is never
    // asked to quit.
    using Handles = std::vector<std::vector<std::shared_ptr<platform::ProcessHandle>>>;
    auto asking = background([owners] {
        const auto service = platform::RunningApps::current();
        Handles out;
        for (const RunningCacheOwner& owner : owners) {
            // Adds one entry per owner, even for an owner without processes, so that index i means
            // the same owner in handles, alive and owners.
            auto& mine = out.emplace_back();
            for (const platform::RunningApp& app : owner.apps) {
                mine.push_back(service->open(app));
                mine.back()->terminate();
            }
        }
        return out;
    });
    const Handles handles = co_await asking;
    const auto stillRunning = [handles] {
        std::vector<bool> out;
        for (const auto& owner : handles)
            out.push_back(anyAlive(owner));
        return out;
    };
    std::vector<bool> alive;
    for (int waits = 0;; ++waits) {
        auto looking = background(stillRunning);
        alive = co_await looking;
        // The check comes before the delay, so nothing is waited for if all have quit by the first
        // look. Otherwise there are up to 41 looks with 40 delays between them.
        if (std::find(alive.begin(), alive.end(), true) == alive.end() || waits == quitPollLimit)
            break;
        co_await delay{quitPollMs};
    }
    std::vector<std::string> names;
    for (size_t i = 0; i < owners.size(); ++i)
        if (alive[i])
            names.push_back(owners[i].name);
    co_return names;
}

void CleanModel::setWizardOpen(bool open, bool asked)
{
    // Set first, so a view that sees the wizard open knows who opened it.
    storeIfChanged(*this, m_wizardAsked, asked || !open, &CleanModel::wizardAskedChanged);
    storeIfChanged(*this, m_wizardOpen, open, &CleanModel::wizardOpenChanged);
}

void CleanModel::setWizardStage(WizardStage stage)
{
    storeIfChanged(*this, m_wizardStage, stage, &CleanModel::wizardStageChanged);
}

void CleanModel::setWizardDeep(bool deep)
{
    storeIfChanged(*this, m_wizardDeep, deep, &CleanModel::wizardDeepChanged);
}

void CleanModel::setScanProgress(std::optional<ScanProgress> progress)
{
    store(*this, m_scanProgress, std::move(progress), &CleanModel::scanProgressChanged);
}

void CleanModel::setCleanProgress(std::optional<CleanProgress> progress)
{
    store(*this, m_cleanProgress, std::move(progress), &CleanModel::cleanProgressChanged);
}

void CleanModel::setWizardScan(std::optional<CleanScanResult> scan)
{
    store(*this, m_wizardScan, std::move(scan), &CleanModel::wizardScanChanged);
}

void CleanModel::setWizardResult(std::optional<CleanExecuteResult> result)
{
    store(*this, m_wizardResult, std::move(result), &CleanModel::wizardResultChanged);
}

void CleanModel::setWizardTargets(std::optional<std::vector<std::string>> targets)
{
    store(*this, m_wizardTargets, std::move(targets), &CleanModel::wizardTargetsChanged);
}

void CleanModel::setWizardError(std::string error)
{
    storeIfChanged(*this, m_wizardError, std::move(error), &CleanModel::wizardErrorChanged);
}

void CleanModel::setCleanScan(std::optional<CleanScanResult> scan)
{
    // Kept apart from m_wizardScan, so openWizard can show another scan without replacing the one
    // the pages list.
    store(*this, m_cleanScan, std::move(scan), &CleanModel::cleanScanChanged);
}

void CleanModel::setCleanResult(std::optional<CleanExecuteResult> result)
{
    // Closing the wizard clears m_wizardResult but not this value, which lasts until the next
    // scan.
    store(*this, m_cleanResult, std::move(result), &CleanModel::cleanResultChanged);
}

void CleanModel::setLastScanAt(std::optional<std::chrono::system_clock::time_point> at)
{
    store(*this, m_lastScanAt, at, &CleanModel::lastScanAtChanged);
}

} // namespace zelvo::app
