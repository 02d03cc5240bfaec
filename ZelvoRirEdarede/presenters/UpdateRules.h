#pragma once

// The update flow as About and settings show it: the status line and buttons of the update
// actions, the version rows, and the application's own version.

#include "model/ModelValues.h"
#include "presenters/PageValues.h"

#include "update/UpdateChecker.h"

#include <chrono>
#include <optional>
#include <string>

namespace zelvo::app {

// The version this build carries (the project version, compiled in).
std::string appVersion();

// The whole percent of a download fraction, truncated toward zero and kept within 0...100.
int downloadPercent(double fraction);

using StatusLook = Pages::StatusLook;

struct UpdateStatusLine {
    StatusLook look = StatusLook::none;
    std::string text;
    std::string color; // palette name; "text72" is the text colour at 72 %
    double fraction = 0; // progress only, within 0...1
    bool operator==(const UpdateStatusLine&) const = default;
};
UpdateStatusLine updateStatusLine(const UpdatePhaseValue& phase);
// A copy the package manager (or the user) updates: the line that tells of a newer version; none
// without one.
UpdateStatusLine notifyStatusLine(const std::optional<UpdateChecker::Result>& update);

enum class PhaseAction { none, cancel, install, openPackage, download };

struct PhaseButton {
    PhaseAction action = PhaseAction::none;
    std::string label;
    std::string symbol;
    std::string kind; // "primary", "ghost"
    bool operator==(const PhaseButton&) const = default;
};
PhaseButton phaseButton(const UpdatePhaseValue& phase, const std::optional<UpdateChecker::Result>& update);
// "检查更新" is disabled while a check runs and while a download, verification or install runs.
bool checkButtonEnabled(bool checking, const UpdatePhaseValue& phase);

struct ColoredText {
    std::string text;
    std::string color;
    bool operator==(const ColoredText&) const = default;
};
// About's "最新版本" value.
ColoredText latestVersionValue(bool checking, const std::optional<UpdateChecker::Result>& update);
// Settings' line under "当前版本"; `notifyOnly`: the package manager installs new versions.
ColoredText settingsVersionStatus(bool checking, const std::optional<UpdateChecker::Result>& update,
                                  bool notifyOnly = false);
// "上次检查：…"; empty without a result.
std::string lastCheckText(const std::optional<UpdateChecker::Result>& update, std::chrono::system_clock::time_point now);

} // namespace zelvo::app
