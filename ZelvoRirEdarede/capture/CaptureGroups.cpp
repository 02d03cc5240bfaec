#include "capture/CaptureGroups.h"

namespace zelvo::app {

const std::vector<CaptureStep>& captureSteps()
{
    static const std::vector<CaptureStep> steps = {
        // "core" joins once the view-model's quick scan exists: it checks that scan.
    };
    return steps;
}

} // namespace zelvo::app
