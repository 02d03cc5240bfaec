#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace zelvo::app {

class CaptureRunner;

// Every check a full run prints, by group: the run's total stays the same whether a group ran
// or was skipped, and a skipped group still names each check it did not make.
struct PlannedGroup {
    const char* name;
    // Why its checks are skipped while the group is not part of this build.
    const char* unbuiltReason;
    std::vector<const char*> checks;
};

// The disclaimer checks (always run) and then the groups in script order.
const std::vector<const char*>& disclaimerChecks();
const std::vector<PlannedGroup>& plannedGroups();
const PlannedGroup* plannedGroup(const QString& name);
// Checks of a full run: the disclaimer checks and every group's but "video" (which makes none).
int plannedCheckCount();

// One skip line per planned check of a group that is not built, with the group's reason.
void skipUnbuiltGroup(CaptureRunner& runner, const QString& group);

} // namespace zelvo::app
