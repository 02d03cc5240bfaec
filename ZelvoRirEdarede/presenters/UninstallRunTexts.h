#pragma once

// The texts of an uninstall run: the progress overlay while it runs and the result card after it.

#include "presenters/RichTemplate.h"
#include "presenters/StyledText.h"

#include "records/UninstallRecords.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace zelvo::app {

// How many failures the result card lists.
inline constexpr size_t kResultCardFailureRows = 10;

struct ResultCardTexts {
    struct AppLine {
        std::string appPath;
        AppUninstallStatus status = AppUninstallStatus::failed;
        std::string badge;
        std::string name;
        std::string explanation;
    };
    struct FailureRow {
        std::string shortPath;
        std::string path;
        std::string reason;
    };

    bool allDone = true; // no path failed: green shield
    std::string summary; // "{status}: freed {1}, processed {2} paths"
    std::string failedTail; // ", {n} failed" or empty
    std::vector<AppLine> apps;
    std::string failureHeading; // empty without failures
    std::string failureNote;    // "(only the first n are listed below)" or empty
    std::vector<FailureRow> failures;
    // What the applications' rules found that is not theirs (the user's own, another's), kept.
    std::string keptHeading; // empty when nothing was kept
    std::vector<FailureRow> kept;
    // Where what stayed is found again: empty when nothing of an application stayed.
    std::string rescanHint;
};

std::string statusWord(const UninstallResult& result);
std::string quitOutcomeText(const AppUninstallOutcome& outcome);
std::string partialOutcomeText(const AppUninstallOutcome& outcome);
ResultCardTexts resultCardTexts(const UninstallResult& result);

struct OverlayTexts {
    struct Recent {
        bool ok = false;
        std::string shortPath;
    };
    std::string phase;
    std::string detail;
    double fraction = 0; // 0...1
    StyledText processed; // the done count in bold
    std::string freed;   // empty unless at least one byte
    std::string failed;  // empty unless at least one failure
    std::vector<Recent> recent;
};

OverlayTexts overlayTexts(const UninstallProgress& progress);
// The value an uninstall run starts its overlay with.
UninstallProgress preparingProgress();

} // namespace zelvo::app
