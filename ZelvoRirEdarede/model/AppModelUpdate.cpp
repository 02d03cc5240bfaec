// The update flow of the view-model: manifest checks, the reminder, download, verify, install.
#include "model/AppModel.h"
#include "model/ModelPoster.h"

#include "AppPaths.h"
#include "I18n.h"
#include "Leftovers.h"
#include "Version.h"

#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <set>

namespace zelvo::app {

namespace {

// Bounds the stored list of dismissed ids; dismissAnnouncement drops the oldest ones beyond it.
constexpr size_t keptDismissedIds = 100;

UpdateChecker::Clock::time_point fromMs(double ms)
{
    return UpdateChecker::Clock::time_point(
        std::chrono::duration_cast<UpdateChecker::Clock::duration>(std::chrono::duration<double, std::milli>(ms)));
}

std::string languageCode()
{
    return std::string(toString(I18n::language()));
}

} // namespace

// Only notWritable leads to the manual phase, which is also the only one that uses the version;
// the other failures become a failed phase with a text for the user.
UpdatePhaseValue updatePhaseForFailure(UpdateInstaller::Failure failure, const QString& version)
{
    using F = UpdateInstaller::Failure;
    switch (failure) {
    case F::notWritable:
        return UpdatePhaseValue::manual(version);
    case F::network:
        return UpdatePhaseValue::failed(QString::fromStdString(L("下载失败，请检查网络后重试")));
    case F::tooLarge:
    case F::checksum:
        return UpdatePhaseValue::failed(QString::fromStdString(L("安装包校验不通过，已停止安装。请稍后重试，或到官网下载。")));
    case F::mount:
    case F::badBundle:
    case F::version:
    case F::signature:
        return UpdatePhaseValue::failed(QString::fromStdString(L("安装包的签名或版本不符，已停止安装。请到官网下载。")));
    // These two share the general text below the switch, which also catches a value that matches
    // no case.
    case F::noPackage:
    case F::install:
        break;
    }
    return UpdatePhaseValue::failed(QString::fromStdString(L("安装失败，请到官网下载安装包手动安装")));
}

std::optional<UpdateChecker::Result> AppModel::availableUpdate() const
{
    if (m_update && m_update->hasUpdate)
        return m_update;
    return std::nullopt;
}

std::optional<UpdateChecker::Announcement> AppModel::visibleAnnouncement() const
{
    if (!m_update)
        return std::nullopt;
    // The first announcement not in this set wins, so the order in m_update decides: with a, b and
    // c listed and a dismissed, b is returned.
    const std::set<std::string> dismissed(m_settings.dismissedAnnouncements.begin(), m_settings.dismissedAnnouncements.end());
    for (const auto& announcement : m_update->announcements)
        if (!dismissed.contains(announcement.id))
            return announcement;
    return std::nullopt;
}

void AppModel::refreshAnnouncementBadge()
{
    // Only the visible announcement counts, so an urgent one listed behind a normal one lights the
    // badge once the normal one is dismissed.
    const auto visible = visibleAnnouncement();
    shell().setAnnouncementBadge(visible && visible->level == UpdateChecker::Announcement::Level::urgent);
}

void AppModel::startUpdateServices()
{
    UpdateInstaller::cleanDownloads();
    // The data folder is the user's alone; what a killed copy left behind (store temporaries,
    // unpack and staging folders of updates) goes.
    AppPaths::securePrivateData();
    const QString bundle = shell().appBundlePath();
    Leftovers::removeStale(Leftovers::current(
        bundle.isEmpty() ? std::nullopt : std::optional<std::filesystem::path>(bundle.toStdString())));
    // Publishes the last known result without waiting for the network. It carries the stored check
    // time, or 0 when there was none, so old data does not look freshly checked.
    if (const auto manifest = UpdateChecker::loadCache())
        applyManifest(*manifest, m_settings.lastUpdateCheckAt.value_or(0));
    // Capture mode still shows the cached result applied above, but starts no automatic checks.
    if (AppPaths::isCaptureMode())
        return;
    startUpdateLoop();
}

void AppModel::startUpdateLoop(int firstDelayMs, int intervalMs)
{
    // Keeps a second loop from running beside the first; a later call changes nothing, even with
    // other delays.
    if (m_updateLoopStarted)
        return;
    m_updateLoopStarted = true;
    runUpdateLoop(firstDelayMs, intervalMs);
}

Task<> AppModel::runUpdateLoop(int firstDelayMs, int intervalMs)
{
    // The model may be gone whenever a delay or a check resumes, so the guard is tested before
    // members are touched again.
    QPointer<AppModel> self(this);
    co_await delay{firstDelayMs};
    while (self) {
        // Both settings are read anew each round, so switching automatic checks on takes effect at
        // the next round without restarting the loop.
        if (m_settings.autoCheckUpdates && UpdateChecker::shouldAutoCheck(m_settings.lastUpdateCheckAt, nowMs()))
            co_await checkForUpdates(false);
        if (!self)
            break;
        co_await delay{intervalMs};
    }
}

void AppModel::applyManifest(const UpdateChecker::Manifest& manifest, double checkedAtMs)
{
    UpdateChecker::Result result =
        UpdateChecker::evaluate(manifest, appVersion(), languageCode(), std::chrono::system_clock::now());
    // Expiry is judged by the present time, but the published check time is the caller's, so a
    // cached manifest keeps its age.
    result.checkedAt = fromMs(checkedAtMs);
    if (!m_settings.autoCheckUpdates)
        result.announcements.clear();
    setUpdate(std::move(result));
    refreshAnnouncementBadge();
}

Task<> AppModel::checkForUpdates(bool userInitiated)
{
    // No suspension point lies between this test and setting the flag, so two calls on the main
    // thread cannot both pass. The second one ends silently, even when the user asked for it.
    if (m_updateChecking)
        co_return;
    QPointer<AppModel> self(this);
    setUpdateChecking(true);
    const CancelTokenPtr token = makeCancelToken();
    m_updateCheckToken = token;
    auto fetching = background([token] { return UpdateChecker::fetch(token); });
    auto fetched = co_await fetching;
    if (!self)
        co_return;
    m_updateCheckToken.reset();
    if (!fetched.ok()) {
        // The stored check time stays, so the automatic loop tries again an hour later.
        if (userInitiated)
            toast(L("检查更新失败，请检查网络后重试"), ToastKind::error);
        setUpdateChecking(false);
        co_return;
    }

    // One reading serves both the stored setting and the published result, so the two times agree.
    const double checkedAt = nowMs();
    updateSettings([checkedAt](AppSettings& s) { s.lastUpdateCheckAt = checkedAt; });
    // Has to be taken before applyManifest replaces m_update, or there would be nothing to compare
    // the new announcement with.
    const auto before = visibleAnnouncement();
    applyManifest(fetched.value(), checkedAt);
    if (userInitiated) {
        if (m_update && m_update->hasUpdate)
            toast(L("发现新版本 {0}", m_update->latestVersion), ToastKind::success);
        else
            toast(L("已是最新版本（{0}）", appVersion()), ToastKind::success);
    }
    const auto after = visibleAnnouncement();
    // Opens the bubble only for a different announcement: a before and a after does nothing, while
    // none before and a after opens it if the window is visible.
    if (after && (!before || before->id != after->id) && shell().mainWindowVisible())
        m_health.setAssistantBubble(true);
    remindUpdateOnce();
    setUpdateChecking(false);
}

void AppModel::remindUpdateOnce()
{
    // The stored version makes the reminder happen once per release: with 2.1 stored, an available
    // 2.1 is skipped and 2.2 reminds again.
    const auto available = availableUpdate();
    if (!available || m_settings.notifiedUpdateVersion == available->latestVersion)
        return;
    // While the window is hidden nothing is stored, so the reminder comes when it is shown.
    if (!shell().mainWindowVisible())
        return;
    const std::string version = available->latestVersion;
    updateSettings([version](AppSettings& s) { s.notifiedUpdateVersion = version; });
    m_health.setAssistantBubble(true);
}

void AppModel::openReleasePage()
{
    if (!m_update)
        return;
    // Only links on the allowed update hosts are ever opened.
    if (const auto link = UpdateChecker::safeURL(m_update->downloadURL))
        shell().openUrl(QString::fromStdString(*link));
}

Task<> AppModel::downloadUpdate()
{
    // The checksum is as necessary as an allowed package link; if either is missing, the release
    // page opens and nothing is downloaded.
    const bool downloadable = m_update && m_update->hasUpdate && m_update->sha256
        && UpdateChecker::safeURL(m_update->packageURL).has_value();
    if (!downloadable) {
        openReleasePage();
        co_return;
    }
    // A ready or failed phase is not held back here, so calling again after a failure starts a
    // fresh download.
    const UpdatePhaseKind phase = m_updatePhase.kind;
    if (phase == UpdatePhaseKind::downloading || phase == UpdatePhaseKind::verifying
        || phase == UpdatePhaseKind::installing)
        co_return;

    QPointer<AppModel> self(this);
    // Copied now, because a check that finishes during one of the awaits below can replace
    // m_update.
    const std::string version = m_update->latestVersion;
    const std::string link = *m_update->packageURL;
    const std::string sha256 = *m_update->sha256;
    // The pointer also identifies this run: comparing it with m_updateDownload after an await
    // shows whether the run was cancelled or replaced.
    auto download = std::make_shared<UpdateInstaller::Download>();
    m_updateDownload = download;
    setUpdatePhase(UpdatePhaseValue::downloading(0));

    // Reports of this download only, and only while it is still downloading: a late report never
    // overwrites idle, verifying, a failure or a newer download's progress.
    const ModelPoster post(this);
    // A report still waiting to be delivered does not keep the download alive; once it is gone,
    // lock() gives null and the report is dropped.
    const std::weak_ptr<UpdateInstaller::Download> weak = download;
    auto progress = [post, weak](double fraction) {
        post([weak, fraction](AppModel& model) {
            const auto mine = weak.lock();
            if (mine && model.m_updateDownload == mine && model.m_updatePhase.kind == UpdatePhaseKind::downloading)
                model.setUpdatePhase(UpdatePhaseValue::downloading(fraction));
        });
    };
    // Everything is captured by value, so the worker does not reach into the model from its own
    // thread.
    auto downloading = background([download, link, version, progress] { return download->run(link, version, progress); });
    auto received = co_await downloading;
    if (!self)
        co_return;
    if (!received.ok()) {
        failUpdate(received.error(), download);
        co_return;
    }
    // Cancelled (or replaced by a newer download) while the last bytes arrived: the user said stop.
    if (m_updateDownload != download)
        co_return;

    // Recorded before verification and kept if that fails: openDownloadedPackage opens this file,
    // and installUpdate chooses its failure phase by whether it is set.
    m_downloadedPackage = received.value().string();
    setUpdatePhase(UpdatePhaseValue::verifying());
    const QString bundle = shell().appBundlePath();
    if (bundle.isEmpty()) {
        // Nothing to install over: the user installs the package by hand.
        failUpdate(UpdateInstaller::Failure::notWritable, download);
        co_return;
    }
    const std::filesystem::path package = received.value();
    auto preparing = background([package, sha256, version, replacing = bundle.toStdString()] {
        return UpdateInstaller::prepare(package, sha256, version, replacing);
    });
    auto prepared = co_await preparing;
    if (!self)
        co_return;
    if (!prepared.ok()) {
        failUpdate(prepared.error(), download);
        co_return;
    }
    // A cancel while verifying still ends ready; a newer download owns the phase, though.
    if (m_updateDownload && m_updateDownload != download)
        co_return;
    // installUpdate needs both this path and the ready phase, so the path is stored before the
    // phase is announced.
    m_stagedUpdate = prepared.value().string();
    setUpdatePhase(UpdatePhaseValue::ready(QString::fromStdString(version)));
    m_updateDownload.reset();
}

void AppModel::failUpdate(UpdateInstaller::Failure failure, const std::shared_ptr<UpdateInstaller::Download>& download)
{
    // Cancelled (nothing running) or replaced by a newer download: the phase is not this run's.
    if (m_updateDownload != download)
        return;
    m_updateDownload.reset();
    setUpdatePhase(updatePhaseForFailure(failure, m_update ? QString::fromStdString(m_update->latestVersion) : QString()));
}

void AppModel::cancelUpdateDownload()
{
    // The member is emptied before cancel() is called, so a late progress report or download error
    // no longer matches it and leaves the idle phase alone.
    if (auto download = std::exchange(m_updateDownload, nullptr))
        download->cancel();
    setUpdatePhase(UpdatePhaseValue::idle());
}

Task<> AppModel::installUpdate()
{
    if (m_updatePhase.kind != UpdatePhaseKind::ready || !m_stagedUpdate)
        co_return;
    QPointer<AppModel> self(this);
    setUpdatePhase(UpdatePhaseValue::installing());
    const QString bundle = shell().appBundlePath();
    const std::string staged = *m_stagedUpdate;
    // Starts out as a failure, so an empty bundle path, for which no install runs, ends in the
    // failure branch. An empty optional means success.
    std::optional<UpdateInstaller::Failure> failure = UpdateInstaller::Failure::install;
    if (!bundle.isEmpty()) {
        auto installing = background([staged, replacing = bundle.toStdString()] {
            return UpdateInstaller::install(staged, replacing);
        });
        failure = co_await installing;
    }
    if (!self)
        co_return;
    if (!failure) {
        if (m_downloadedPackage) {
            // A package that cannot be deleted is no reason to hold back the relaunch, so the
            // error is dropped.
            std::error_code ignored;
            std::filesystem::remove(*m_downloadedPackage, ignored);
        }
        shell().relaunchAndQuit(bundle);
        co_return;
    }
    // With a downloaded package on record the user can still install it by hand, hence the manual
    // phase; without one only the failure text is left.
    if (!m_downloadedPackage)
        setUpdatePhase(UpdatePhaseValue::failed(QString::fromStdString(L("安装失败，请到官网下载安装包手动安装"))));
    else
        setUpdatePhase(UpdatePhaseValue::manual(m_update ? QString::fromStdString(m_update->latestVersion) : QString()));
}

void AppModel::openDownloadedPackage()
{
    std::error_code ec;
    // The error code overload does not throw on a file system error; the file then counts as
    // absent and the release page opens.
    if (m_downloadedPackage && std::filesystem::exists(*m_downloadedPackage, ec)) {
        shell().openUrl(QUrl::fromLocalFile(QString::fromStdString(*m_downloadedPackage)).toString());
        return;
    }
    openReleasePage();
}

void AppModel::downloadUpdateFromAssistant()
{
    // Closed explicitly because setRoute does so only when the page changes, and the user may
    // already be on the about page.
    m_health.setAssistantBubble(false);
    navigate(Route::about);
    downloadUpdate();
}

void AppModel::dismissAnnouncement(const std::string& id)
{
    updateSettings([&id](AppSettings& s) {
        s.dismissedAnnouncements.push_back(id);
        // New ids go to the back, so the front holds the oldest. At 101 entries, end minus 100 is
        // the second one and a single id goes; without the size test a shorter list would put that
        // iterator before its beginning.
        if (s.dismissedAnnouncements.size() > keptDismissedIds)
            s.dismissedAnnouncements.erase(s.dismissedAnnouncements.begin(),
                                           s.dismissedAnnouncements.end() - keptDismissedIds);
    });
    refreshAnnouncementBadge();
}

void AppModel::setAutoCheckUpdates(bool on)
{
    updateSettings([on](AppSettings& s) { s.autoCheckUpdates = on; });
    // Withdraws announcements already published instead of waiting for the next check. Switching
    // back on does not restore them; they return when a manifest is applied again.
    if (!on && m_update) {
        UpdateChecker::Result update = *m_update;
        update.announcements.clear();
        setUpdate(std::move(update));
    }
    refreshAnnouncementBadge();
}

} // namespace zelvo::app
