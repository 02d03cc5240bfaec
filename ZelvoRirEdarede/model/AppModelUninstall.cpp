// The uninstaller's flow: the application scan and the uninstall run.
#include "model/AppModel.h"

namespace zelvo::app {

Task<std::optional<UninstallScanResult>> AppModel::scanUninstall() { co_return std::nullopt; }
Task<std::optional<UninstallResult>> AppModel::uninstall(std::vector<std::string>, std::function<void(const UninstallProgress&)>)
{
    co_return std::nullopt;
}

} // namespace zelvo::app
