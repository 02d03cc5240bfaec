// The uninstaller's flow: the application scan and the uninstall run.
#include "model/UninstallModel.h"

#include "model/AppModel.h"
#include "model/ModelPoster.h"
#include "model/ModelStore.h"

#include "apps/UninstallEngine.h"
#include "text/I18n.h"

#include <QPointer>

namespace zelvo::app {

UninstallModel::UninstallModel(AppModel& app, QObject* parent) : QObject(parent), m_app(app) {}

void UninstallModel::setUninstallScanning(bool scanning)
{
    storeIfChanged(*this, m_uninstallScanning, scanning, &UninstallModel::uninstallScanningChanged);
}

void UninstallModel::setUninstallProgress(std::optional<UninstallProgress> progress)
{
    store(*this, m_uninstallProgress, std::move(progress), &UninstallModel::uninstallProgressChanged);
}

Task<std::optional<UninstallScanResult>> UninstallModel::scanUninstall()
{
    QPointer<UninstallModel> self(this);
    // Several callers may scan at once; the flag stays on until the last of them ends.
    ++m_uninstallScansRunning;
    setUninstallScanning(true);
    setUninstallProgress(UninstallProgress{L("开始扫描"), 0, std::nullopt});
    const ModelPoster post(this);
    auto onProgress = [post](const UninstallProgress& progress) {
        post([progress](UninstallModel& model) {
            if (model.m_uninstallScanning)
                model.setUninstallProgress(progress);
        });
    };
    UninstallEngine* engine = &m_app.uninstallEngine();
    auto scanning = background([engine, onProgress, token = m_scanToken] { return engine->scan(onProgress, token); });
    UninstallScanResult result = co_await scanning;
    if (!self)
        co_return result;
    // A stopped scan shows nothing: the last finished one stays.
    if (!result.cancelled) {
        m_uninstallScan = result;
        emit uninstallScanChanged();
    }
    if (--m_uninstallScansRunning == 0) {
        setUninstallScanning(false);
        setUninstallProgress(std::nullopt);
    }
    if (result.cancelled)
        co_return std::nullopt;
    co_return result;
}

void UninstallModel::cancelScans()
{
    m_scanToken->cancel();
    m_scanToken = makeCancelToken();
}

Task<std::optional<UninstallResult>> UninstallModel::uninstall(std::vector<std::string> paths,
                                                               std::function<void(const UninstallProgress&)> onProgress)
{
    if (!m_app.allowOperation())
        co_return std::nullopt;
    QPointer<UninstallModel> self(this);
    // Every value reaches the caller on the main thread, in order, before the result does.
    const ModelPoster post(this);
    auto callback = std::make_shared<std::function<void(const UninstallProgress&)>>(std::move(onProgress));
    auto forward = [post, callback](const UninstallProgress& progress) {
        post([progress, callback](UninstallModel&) {
            if (*callback)
                (*callback)(progress);
        });
    };
    UninstallEngine* engine = &m_app.uninstallEngine();
    auto removing = background([engine, paths = std::move(paths), forward] { return engine->execute(paths, forward); });
    UninstallResult result = co_await removing;
    if (!self)
        co_return result;
    // A log that could not be written is never a silent success.
    for (const std::string& warning : result.warnings)
        m_app.toast(warning, ToastKind::error);
    co_return result;
}

} // namespace zelvo::app
