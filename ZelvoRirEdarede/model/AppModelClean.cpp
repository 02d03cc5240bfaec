// The junk scan and the cleanup wizard's flow.
#include "model/AppModel.h"

namespace zelvo::app {

// The coroutines here finish without awaiting anything. Those with an optional result yield an
// empty one, so a caller has to tell that apart from a result that is present but lists nothing.
Task<std::optional<CleanScanResult>> AppModel::scanClean(bool) { co_return std::nullopt; }
Task<std::optional<CleanExecuteResult>> AppModel::clean(std::optional<std::vector<std::string>>) { co_return std::nullopt; }
void AppModel::openWizard(const CleanScanResult&, std::optional<std::vector<std::string>>) {}
void AppModel::cancelWizard() {}
void AppModel::closeWizard() {}
std::vector<RunningCacheOwner> AppModel::runningCacheOwners(const std::optional<CleanScanResult>&) const { return {}; }
Task<std::vector<std::string>> AppModel::quitOwners(std::vector<RunningCacheOwner>) { co_return std::vector<std::string>{}; }

} // namespace zelvo::app
