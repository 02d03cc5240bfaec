#pragma once

// The clean-log modal's texts: the count line and one card per entry. The log file may have been
// edited by hand, so every figure is kept within what can be shown.

#include "kit/KitValues.h"

#include "store/LogStore.h"

#include <cstdint>
#include <string>

namespace zelvo::app {

struct LogCard {
    std::string id;
    std::string tag;
    Kit::TagTone tagTone = Kit::TagTone::amber; // green or amber
    // A run that never reached its end (killed, or still going when the log was read): its figures
    // stop at the last save, so the card says so in the failure tone. Both empty otherwise.
    std::string stateTag;  // "未完成"
    std::string stateNote;
    std::string summary;
    std::string time;
    std::string released; // the size alone, for the styled figure
    std::string releasedTemplate; // "释放空间 {0}" in the interface language
    bool hasFailures = false;
    std::string failed;   // the count alone
    std::string failedTemplate; // "失败 {0} 项", singular where the language has one
    int detailCount = 0;
    std::string detailsLabel; // "查看明细（{0}）"; empty without details
    bool operator==(const LogCard&) const = default;
};

// Whole bytes within 0 ... the largest 64-bit count; not-a-number and below zero give 0.
int64_t shownBytes(double bytes);
// Milliseconds since 1970 within what the system clock can hold; not-a-number gives 0.
double shownTimeMs(double ms);

LogCard logCard(const CleanLogEntry& entry);
std::string logCountLine(size_t count);

} // namespace zelvo::app
