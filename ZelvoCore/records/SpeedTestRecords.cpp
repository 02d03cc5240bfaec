/*
 * Maps speed-test phases to words and back; the parser compares its input with toString, so the
 * two directions share one spelling.
 */
#include "records/SpeedTestRecords.h"

namespace zelvo {

std::string_view toString(SpeedTestPhase phase)
{
    switch (phase) {
    case SpeedTestPhase::latency: return "latency";
    case SpeedTestPhase::download: return "download";
    case SpeedTestPhase::upload: return "upload";
    case SpeedTestPhase::done: return "done";
    case SpeedTestPhase::error: return "error";
    }
    return "error";
}

std::optional<SpeedTestPhase> speedTestPhaseFromString(std::string_view text)
{
    // A phase left out of this list would not parse, even with its word in toString.
    for (auto phase : {SpeedTestPhase::latency, SpeedTestPhase::download, SpeedTestPhase::upload,
                       SpeedTestPhase::done, SpeedTestPhase::error})
        if (toString(phase) == text)
            return phase;
    return std::nullopt;
}

} // namespace zelvo
