#pragma once

#include "model/ModelValues.h"
#include "support/Task.h"

#include "base/CancelToken.h"
#include "update/InstallKind.h"
#include "update/UpdateChecker.h"
#include "update/UpdateInstaller.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <string>

namespace zelvo::app {

class AppModel;

// The update check, its announcements, the download and the install.
class UpdateModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Reached through AppModel")

    Q_PROPERTY(bool hasUpdate READ hasUpdateResult NOTIFY updateChanged)
    Q_PROPERTY(bool updateChecking READ updateChecking NOTIFY updateCheckingChanged)
    Q_PROPERTY(zelvo::app::UpdatePhaseValue updatePhase READ updatePhase NOTIFY updatePhaseChanged)
    Q_PROPERTY(bool updaterOn READ updaterOn NOTIFY installKindChanged)
    Q_PROPERTY(bool notifyOnly READ notifyOnly NOTIFY installKindChanged)

public:
    explicit UpdateModel(AppModel& app, QObject* parent = nullptr);

    const std::optional<UpdateChecker::Result>& update() const { return m_update; }
    bool hasUpdateResult() const { return m_update.has_value(); }
    bool updateChecking() const { return m_updateChecking; }
    UpdatePhaseValue updatePhase() const { return m_updatePhase; }
    // How this copy was installed: the shell's answer, kept from the start of the update services.
    InstallKind installKind() const;
    // Whether there is an updater at all (no check in a sandbox, a build without one or without a
    // signing key).
    bool updaterOn() const { return installKind().updates != InstallKind::Updates::none; }
    // Whether new versions are only told of: the package manager (or the user) installs them.
    bool notifyOnly() const { return installKind().updates == InstallKind::Updates::notify; }
    // What an update of this copy downloads: the AppImage copies' package or the folder's; none
    // when the result offers none for this kind.
    struct PackageOffer {
        std::string link;
        std::string sha256;
    };
    std::optional<PackageOffer> packageOffer() const;

    std::optional<UpdateChecker::Result> availableUpdate() const;
    std::optional<UpdateChecker::Announcement> visibleAnnouncement() const;
    void startUpdateServices();
    void applyManifest(const UpdateChecker::Manifest& manifest, double checkedAtMs);
    // Publishes a check's result (none: as before any check) and the status item's badge for it.
    void publishResult(std::optional<UpdateChecker::Result> update);
    // Publishes the phase the download and install are in; every step of the flow goes through here.
    void publishPhase(UpdatePhaseValue phase);
    Task<> checkForUpdates(bool userInitiated);
    Task<> downloadUpdate();
    Q_INVOKABLE void cancelUpdateDownload();
    Task<> installUpdate();
    Q_INVOKABLE void openDownloadedPackage();
    void remindUpdateOnce();
    Q_INVOKABLE void downloadUpdateFromAssistant();
    void dismissAnnouncement(const std::string& id);
    Q_INVOKABLE void setAutoCheckUpdates(bool on);
    // The automatic check loop: a first look after `firstDelayMs`, then one every `intervalMs`. Runs
    // for the life of the model; a second call does nothing.
    void startUpdateLoop(int firstDelayMs = 8000, int intervalMs = 3600000);
    // Rebuilds the result's texts from the cached manifest in the new language.
    void refreshAfterLanguageChange();
    // Cancels the running check and download.
    void cancelAllWork();

signals:
    void updateChanged();
    void updateCheckingChanged();
    void updatePhaseChanged();
    void installKindChanged();

private:
    void setUpdateChecking(bool checking);
    void publishInstallKind(InstallKind kind);
    Task<> confirmInstallKind();
    void refreshAnnouncementBadge();
    void failUpdate(UpdateInstaller::Failure failure, const std::shared_ptr<UpdateInstaller::Download>& download);
    void openReleasePage();
    Task<> runUpdateLoop(int firstDelayMs, int intervalMs);

    AppModel& m_app;
    std::optional<UpdateChecker::Result> m_update;
    bool m_updateChecking = false;
    UpdatePhaseValue m_updatePhase;
    std::shared_ptr<UpdateInstaller::Download> m_updateDownload;
    std::optional<std::string> m_downloadedPackage;
    std::optional<std::string> m_stagedUpdate;
    // The kind the staged update was made for.
    UpdateInstaller::Target m_stagedTarget;
    std::optional<InstallKind> m_installKind;
    CancelTokenPtr m_updateCheckToken;
    bool m_updateLoopStarted = false;
};

// The phase an update failure leaves the flow in: `manual` with the version when the application
// folder cannot be written, else `failed` with the translated message.
UpdatePhaseValue updatePhaseForFailure(UpdateInstaller::Failure failure, const QString& version);

} // namespace zelvo::app
