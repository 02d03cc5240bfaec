#pragma once

// What the assistant shows by state: the avatar's attention dot, the bubble's header, cards and
// report section. Colours are palette names ("rose", "mint", ...); an empty name means none.

#include "monitor/HealthCheck.h"
#include "update/UpdateChecker.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace zelvo::app {

using AnnouncementLevel = UpdateChecker::Announcement::Level;

struct AttentionInputs {
    bool alertActive = false;
    std::optional<HealthSeverity> reportSeverity; // none: no report yet
    bool updateAvailable = false;
    std::optional<AnnouncementLevel> announcementLevel; // none: no visible announcement
};
// The avatar's dot: "rose", "amber", "sky" or "" (no dot).
std::string attentionDotColor(const AttentionInputs& in);

std::string severityColor(HealthSeverity severity);
std::string announcementAccent(AnnouncementLevel level);
std::string announcementSymbol(AnnouncementLevel level);

struct BubbleHeader {
    std::string symbol;
    std::string color;
    std::string title;
    bool operator==(const BubbleHeader&) const = default;
};
BubbleHeader bubbleHeader(bool checking, const std::optional<HealthReport>& report);

// The findings the bubble lists: the first four, in the report's order.
std::vector<HealthFinding> shownFindings(const HealthReport& report);
// "去清理" is offered when the disk finding asks for attention or worse.
bool offersCleanButton(const HealthReport& report);
std::string checkedAtText(const HealthReport& report, std::chrono::system_clock::time_point now);

struct AnnouncementCard {
    std::string id;
    std::string accent;
    std::string symbol;
    std::string title; // empty when the language has none
    std::string body;  // empty: no body line
    std::optional<std::string> link; // only a link that passed the update hosts' check
    bool operator==(const AnnouncementCard&) const = default;
};
AnnouncementCard announcementCard(const UpdateChecker::Announcement& announcement, const std::string& language);

struct UpdateCard {
    std::string title;
    std::string notes; // empty: no notes line
    std::string mainButton;
    bool operator==(const UpdateCard&) const = default;
};
// `notifyOnly`: the package manager installs new versions, so the button leads to About, where the
// line says so.
UpdateCard updateCard(const UpdateChecker::Result& update, bool notifyOnly = false);

// "前往下载" without a package link, "下载并安装" with one.
std::string downloadButtonLabel(const UpdateChecker::Result& update);

} // namespace zelvo::app
