// The update flow: manifest checks, the reminder, download, verify, install.
#include "model/UpdateModel.h"

#include "model/AppModel.h"
#include "model/ModelPoster.h"
#include "model/ModelStore.h"

#include "store/AppPaths.h"
#include "text/I18n.h"
#include "update/Leftovers.h"
#include "update/Version.h"

#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <set>

namespace zelvo::app {

namespace {

constexpr size_t keptDismissedIds = 100;

// The cast is explicit because a fractional duration does not convert to whole clock ticks by
// itself: 1500.0 becomes the point 1.5 seconds after the epoch.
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

UpdateModel::UpdateModel(AppModel& app, QObject* parent) : QObject(parent), m_app(app) {}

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
    // These two share the general message after the switch, which also keeps a return for a value
    // without a case.
    case F::noPackage:
    case F::install:
        break;
    }
    return UpdatePhaseValue::failed(QString::fromStdString(L("安装失败，请到官网下载安装包手动安装")));
}

std::optional<UpdateChecker::Result> UpdateModel::availableUpdate() const
{
    // A check that found nothing newer leaves m_update set too, so its presence alone does not
    // mean an update.
    if (m_update && m_update->hasUpdate)
        return m_update;
    return std::nullopt;
}

std::optional<UpdateChecker::Announcement> UpdateModel::visibleAnnouncement() const
{
    if (!m_update)
        return std::nullopt;
    const auto& ids = m_app.settings().dismissedAnnouncements;
    const std::set<std::string> dismissed(ids.begin(), ids.end());
    // The result's own order decides: the first announcement not dismissed is shown, and
    // dismissing it brings up the next.
    for (const auto& announcement : m_update->announcements)
        if (!dismissed.contains(announcement.id))
            return announcement;
    return std::nullopt;
}

void UpdateModel::refreshAnnouncementBadge()
{
    const auto visible = visibleAnnouncement();
    // Looks at the visible announcement alone, so an urgent one waiting behind an ordinary one
    // raises no badge yet.
    m_app.shell().setAnnouncementBadge(visible && visible->level == UpdateChecker::Announcement::Level::urgent);
}

InstallKind UpdateModel::installKind() const
{
    // The shell is asked only until the first publishInstallKind; from then on the stored kind
    // answers.
    return m_installKind ? *m_installKind : m_app.shell().installKind();
}

void UpdateModel::publishInstallKind(InstallKind kind)
{
    // An empty optional equals no kind, so the first publish is signalled whatever the kind.
    if (m_installKind == kind)
        return;
    m_installKind = std::move(kind);
    emit installKindChanged();
}

std::optional<UpdateModel::PackageOffer> UpdateModel::packageOffer() const
{
    if (!m_update)
        return std::nullopt;
    const bool appImage = installKind().target.kind == UpdateInstaller::Target::Kind::appImage;
    const auto& link = appImage ? m_update->appImagePackageURL : m_update->packageURL;
    const auto& sha256 = appImage ? m_update->appImageSHA256 : m_update->sha256;
    // The checksum is what prepare checks the file against, so a link without one is no offer, and
    // downloadUpdate turns to the release page.
    if (!sha256 || !UpdateChecker::safeURL(link))
        return std::nullopt;
    return PackageOffer{*link, *sha256};
}

// The package databases are read off the main thread: a copy one of them lists is only told of
// new versions.
Task<> UpdateModel::confirmInstallKind()
{
    // The model may be destroyed while the worker reads, so the task holds a guarded pointer and
    // gives the worker a copy of the kind.
    QPointer<UpdateModel> self(this);
    auto asking = background([kind = installKind()] { return InstallKind::confirmed(kind); });
    const InstallKind kind = co_await asking;
    if (self)
        publishInstallKind(kind);
}

void UpdateModel::startUpdateServices()
{
    UpdateInstaller::cleanDownloads();
    // The data folder is the user's alone; what a killed copy left behind (store temporaries,
    // unpack and staging folders of updates) goes.
    AppPaths::securePrivateData();
    const InstallKind kind = m_app.shell().installKind();
    publishInstallKind(kind);
    const auto& target = kind.target.path;
    Leftovers::removeStale(Leftovers::current(target.empty() ? std::nullopt : std::optional(target)));
    // Without an updater nothing is looked for, not even in what an earlier copy fetched.
    if (kind.updates == InstallKind::Updates::none)
        return;
    // The cached manifest gives the views a result before any network check. With no stored check
    // time, the result is dated to the epoch.
    if (const auto manifest = UpdateChecker::loadCache())
        applyManifest(*manifest, m_app.settings().lastUpdateCheckAt.value_or(0));
    // In capture mode the cached result is still published, but neither the confirmation nor the
    // check loop starts.
    if (AppPaths::isCaptureMode())
        return;
    // Only a copy that would replace itself needs confirming. The answer is not awaited, so the
    // loop starts meanwhile, and downloadUpdate confirms again for itself.
    if (kind.updates == InstallKind::Updates::replace)
        confirmInstallKind();
    startUpdateLoop();
}

void UpdateModel::startUpdateLoop(int firstDelayMs, int intervalMs)
{
    if (m_updateLoopStarted)
        return;
    m_updateLoopStarted = true;
    runUpdateLoop(firstDelayMs, intervalMs);
}

Task<> UpdateModel::runUpdateLoop(int firstDelayMs, int intervalMs)
{
    QPointer<UpdateModel> self(this);
    co_await delay{firstDelayMs};
    while (self) {
        // The settings are read anew in each round, so switching automatic checks on or off takes
        // effect at the next look without restarting the loop.
        if (m_app.settings().autoCheckUpdates && UpdateChecker::shouldAutoCheck(m_app.settings().lastUpdateCheckAt, nowMs()))
            co_await checkForUpdates(false);
        if (!self)
            break;
        // Counted from the end of a check: one that takes 20 seconds moves the next look back by
        // as much.
        co_await delay{intervalMs};
    }
}

void UpdateModel::applyManifest(const UpdateChecker::Manifest& manifest, double checkedAtMs)
{
    UpdateChecker::Result result =
        UpdateChecker::evaluate(manifest, appVersion(), languageCode(), std::chrono::system_clock::now());
    result.checkedAt = fromMs(checkedAtMs);
    // Without automatic checks no announcements are shown, yet the rest of the result stays, so a
    // check the user asks for can still report a new version.
    if (!m_app.settings().autoCheckUpdates)
        result.announcements.clear();
    publishResult(std::move(result));
}

void UpdateModel::publishResult(std::optional<UpdateChecker::Result> update)
{
    store(*this, m_update, std::move(update), &UpdateModel::updateChanged);
    // Comes after the store, because the badge is worked out from m_update.
    refreshAnnouncementBadge();
}

void UpdateModel::publishPhase(UpdatePhaseValue phase)
{
    storeIfChanged(*this, m_updatePhase, std::move(phase), &UpdateModel::updatePhaseChanged);
}

void UpdateModel::setUpdateChecking(bool checking)
{
    storeIfChanged(*this, m_updateChecking, checking, &UpdateModel::updateCheckingChanged);
}

Task<> UpdateModel::checkForUpdates(bool userInitiated)
{
    // One check at a time: a second call, by the user or the loop, ends here without a message.
    // The flag is lowered on both the failing and the succeeding path below.
    if (m_updateChecking || !updaterOn())
        co_return;
    QPointer<UpdateModel> self(this);
    setUpdateChecking(true);
    const CancelTokenPtr token = makeCancelToken();
    // Kept in the member so that cancelAllWork can reach the fetch while this task waits.
    m_updateCheckToken = token;
    auto fetching = background([token] { return UpdateChecker::fetch(token); });
    auto fetched = co_await fetching;
    if (!self)
        co_return;
    m_updateCheckToken.reset();
    if (!fetched.ok()) {
        // The stored check time stays, so the automatic loop tries again an hour later.
        if (userInitiated)
            m_app.toast(L("检查更新失败，请检查网络后重试"), ToastKind::error);
        setUpdateChecking(false);
        co_return;
    }

    const double checkedAt = nowMs();
    m_app.updateSettings([checkedAt](AppSettings& s) { s.lastUpdateCheckAt = checkedAt; });
    // Must be taken before applyManifest replaces m_update; afterwards the old announcement could
    // no longer be told from a new one.
    const auto before = visibleAnnouncement();
    applyManifest(fetched.value(), checkedAt);
    if (userInitiated) {
        if (m_update && m_update->hasUpdate)
            m_app.toast(L("发现新版本 {0}", m_update->latestVersion), ToastKind::success);
        else
            m_app.toast(L("已是最新版本（{0}）", appVersion()), ToastKind::success);
    }
    const auto after = visibleAnnouncement();
    // The bubble appears only for a change: the same id before and after leaves it alone, while
    // none before and one now raises it, if the main window is visible.
    if (after && (!before || before->id != after->id) && m_app.shell().mainWindowVisible())
        m_app.health().setAssistantBubble(true);
    remindUpdateOnce();
    setUpdateChecking(false);
}

void UpdateModel::remindUpdateOnce()
{
    const auto available = availableUpdate();
    // One reminder per version: once 2.1 is stored, further checks finding 2.1 stop here, and 2.2
    // passes again.
    if (!available || m_app.settings().notifiedUpdateVersion == available->latestVersion)
        return;
    // While the window is hidden nothing is stored, so the reminder comes when it is shown.
    if (!m_app.shell().mainWindowVisible())
        return;
    const std::string version = available->latestVersion;
    m_app.updateSettings([version](AppSettings& s) { s.notifiedUpdateVersion = version; });
    m_app.health().setAssistantBubble(true);
}

void UpdateModel::openReleasePage()
{
    if (!m_update)
        return;
    // Only links on the allowed update hosts are ever opened.
    if (const auto link = UpdateChecker::safeURL(m_update->downloadURL))
        m_app.shell().openUrl(QString::fromStdString(*link));
}

Task<> UpdateModel::downloadUpdate()
{
    // A copy the package manager or the user updates is only told of the new version.
    if (!updaterOn() || notifyOnly())
        co_return;
    const auto offer = packageOffer();
    // With no newer version or no package offered for this kind of copy, the user is sent to the
    // release page and the phase stays as it was.
    if (!m_update || !m_update->hasUpdate || !offer) {
        openReleasePage();
        co_return;
    }
    // In the other phases, ready and failed among them, a call starts a fresh download.
    const UpdatePhaseKind phase = m_updatePhase.kind;
    if (phase == UpdatePhaseKind::downloading || phase == UpdatePhaseKind::verifying
        || phase == UpdatePhaseKind::installing)
        co_return;

    QPointer<UpdateModel> self(this);
    const std::string version = m_update->latestVersion;
    // This object is also the run's identity. After each wait the task compares it with
    // m_updateDownload: null there means cancelled, another object means a newer run has taken
    // over.
    auto download = std::make_shared<UpdateInstaller::Download>();
    m_updateDownload = download;
    // Published before the confirmation is awaited, so that a second call meanwhile sees a running
    // download and ends.
    publishPhase(UpdatePhaseValue::downloading(0));

    // Before a byte is downloaded: the copy may still be replaced (nothing of another user's in it,
    // no package database listing it since the start).
    auto asking = background([kind = installKind()] { return InstallKind::confirmed(kind); });
    const InstallKind kind = co_await asking;
    if (!self)
        co_return;
    if (m_updateDownload != download)
        co_return; // cancelled meanwhile
    // The confirmed kind no longer allows replacing, so nothing is downloaded. Publishing it also
    // updates updaterOn and notifyOnly for the views.
    if (kind.updates != InstallKind::Updates::replace) {
        m_updateDownload.reset();
        publishInstallKind(kind);
        publishPhase(UpdatePhaseValue::idle());
        co_return;
    }
    const UpdateInstaller::Target target = kind.target;

    // Reports of this download only, and only while it is still downloading: a late report never
    // overwrites idle, verifying, a failure or a newer download's progress.
    const ModelPoster post(this);
    // Weak, so a report still queued does not keep a finished download alive.
    const std::weak_ptr<UpdateInstaller::Download> weak = download;
    auto progress = [post, weak](double fraction) {
        post([weak, fraction](UpdateModel& model) {
            const auto mine = weak.lock();
            if (mine && model.m_updateDownload == mine && model.m_updatePhase.kind == UpdatePhaseKind::downloading)
                model.publishPhase(UpdatePhaseValue::downloading(fraction));
        });
    };
    // The worker holds its own reference, as a cancel or a newer run drops the one in
    // m_updateDownload while run is still working.
    auto downloading = background([download, link = offer->link, version, progress] {
        return download->run(link, version, progress);
    });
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

    // Kept for installUpdate, which deletes the file after a successful install, and for
    // openDownloadedPackage.
    m_downloadedPackage = received.value().string();
    publishPhase(UpdatePhaseValue::verifying());
    const std::filesystem::path package = received.value();
    // The target is the one just confirmed, not the stored kind, which may have been read at the
    // start.
    auto preparing = background([package, sha256 = offer->sha256, version, target] {
        return UpdateInstaller::prepare(package, sha256, version, target);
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
    // The staged path and its target are set together, before ready is published, because
    // installUpdate relies on both once it sees that phase.
    m_stagedUpdate = prepared.value().string();
    m_stagedTarget = target;
    publishPhase(UpdatePhaseValue::ready(QString::fromStdString(version)));
    m_updateDownload.reset();
}

void UpdateModel::failUpdate(UpdateInstaller::Failure failure, const std::shared_ptr<UpdateInstaller::Download>& download)
{
    // Cancelled (nothing running) or replaced by a newer download: the phase is not this run's.
    if (m_updateDownload != download)
        return;
    // Cleared first, so that whoever reacts to the new phase finds no download running.
    m_updateDownload.reset();
    publishPhase(updatePhaseForFailure(failure, m_update ? QString::fromStdString(m_update->latestVersion) : QString()));
}

void UpdateModel::cancelUpdateDownload()
{
    // The member is emptied before cancel is called. When the stopped run then returns with a
    // failure, failUpdate finds a pointer that is not its own and leaves the idle phase alone.
    if (auto download = std::exchange(m_updateDownload, nullptr))
        download->cancel();
    publishPhase(UpdatePhaseValue::idle());
}

Task<> UpdateModel::installUpdate()
{
    // Leaving ready on the next step is also what turns away a second call while the install runs.
    if (m_updatePhase.kind != UpdatePhaseKind::ready || !m_stagedUpdate)
        co_return;
    QPointer<UpdateModel> self(this);
    publishPhase(UpdatePhaseValue::installing());
    // Copies, since the members may change or vanish with the model while the worker installs.
    const UpdateInstaller::Target target = m_stagedTarget;
    const std::string staged = *m_stagedUpdate;
    // Preset to a failure, so an empty target path skips the installer and goes straight to the
    // failure handling; otherwise the installer's answer replaces it, where empty means success.
    std::optional<UpdateInstaller::Failure> failure = UpdateInstaller::Failure::install;
    if (!target.path.empty()) {
        auto installing = background([staged, target] { return UpdateInstaller::install(staged, target); });
        failure = co_await installing;
    }
    if (!self)
        co_return;
    if (!failure) {
        if (m_downloadedPackage) {
            // Given an error code, remove does not throw, so a package that cannot be deleted does
            // not hold up the relaunch.
            std::error_code ignored;
            std::filesystem::remove(*m_downloadedPackage, ignored);
        }
        m_app.shell().relaunchAndQuit(QString::fromStdString(target.path.string()));
        co_return;
    }
    // With a package on disk the phase becomes manual, and openDownloadedPackage can open that
    // file; without one only the failure message is left.
    if (!m_downloadedPackage)
        publishPhase(UpdatePhaseValue::failed(QString::fromStdString(L("安装失败，请到官网下载安装包手动安装"))));
    else
        publishPhase(UpdatePhaseValue::manual(m_update ? QString::fromStdString(m_update->latestVersion) : QString()));
}

void UpdateModel::openDownloadedPackage()
{
    // With the error code, exists does not throw: a path that cannot be examined counts as
    // missing, and the release page opens instead.
    std::error_code ec;
    if (m_downloadedPackage && std::filesystem::exists(*m_downloadedPackage, ec)) {
        m_app.shell().openUrl(QUrl::fromLocalFile(QString::fromStdString(*m_downloadedPackage)).toString());
        return;
    }
    openReleasePage();
}

void UpdateModel::downloadUpdateFromAssistant()
{
    m_app.health().setAssistantBubble(false);
    m_app.navigate(Route::about);
    // A copy only told of new versions shows there how to get it.
    if (!notifyOnly())
        downloadUpdate();
}

void UpdateModel::dismissAnnouncement(const std::string& id)
{
    m_app.updateSettings([&id](AppSettings& s) {
        s.dismissedAnnouncements.push_back(id);
        // Drops the oldest ids, which stand at the front. With 101 stored, end minus 100 is the
        // second entry, so exactly one goes.
        if (s.dismissedAnnouncements.size() > keptDismissedIds)
            s.dismissedAnnouncements.erase(s.dismissedAnnouncements.begin(),
                                           s.dismissedAnnouncements.end() - keptDismissedIds);
    });
    // The dismissed one no longer counts, and the next in line may be urgent.
    refreshAnnouncementBadge();
}

void UpdateModel::setAutoCheckUpdates(bool on)
{
    m_app.updateSettings([on](AppSettings& s) { s.autoCheckUpdates = on; });
    // Switching off clears the announcements already on show at once, through a changed copy so
    // that the change is signalled; publishResult then refreshes the badge. Switching on brings
    // them back only when a manifest is next applied.
    if (!on && m_update) {
        UpdateChecker::Result update = *m_update;
        update.announcements.clear();
        publishResult(std::move(update));
        return;
    }
    refreshAnnouncementBadge();
}

void UpdateModel::refreshAfterLanguageChange()
{
    if (const auto manifest = UpdateChecker::loadCache()) {
        // Keeps the time of the last check, since a change of language is not a new one. The count
        // below turns it back into the milliseconds that applyManifest expects.
        const auto checkedAt = m_update ? m_update->checkedAt : std::chrono::system_clock::now();
        applyManifest(*manifest, std::chrono::duration<double, std::milli>(checkedAt.time_since_epoch()).count());
    }
}

void UpdateModel::cancelAllWork()
{
    // Only asks the work to stop: both members stay set, and the waiting tasks clear them when
    // they resume. Unlike cancelUpdateDownload, this publishes no phase.
    if (m_updateCheckToken)
        m_updateCheckToken->cancel();
    if (m_updateDownload)
        m_updateDownload->cancel();
}

} // namespace zelvo::app
